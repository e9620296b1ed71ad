#pragma once

// The two option-page classes the add-in registers. The add-in offers no
// options page to the mail client, so neither is ever shown; the lite page
// answers the mail client's page interface without doing anything.

#include "com/object.h"
#include "mailclient/object_model.h"

struct IPropPage : IDispatch {
  static constexpr IID iid = {0xAFE5731B, 0xEF69, 0x4C2E, {0xBD, 0x48, 0x88, 0x8D, 0xD9, 0x2B, 0x6C, 0xB0}};

 protected:
  ~IPropPage() = default;
};

struct ILitePage : IDispatch {
  static constexpr IID iid = {0x3D43B6D2, 0x281E, 0x4954, {0xB4, 0x05, 0x27, 0x96, 0x6B, 0x18, 0x8B, 0xD3}};

 protected:
  ~ILitePage() = default;
};

class CPropPage final : public qm::com::Object<IPropPage> {
 public:
  CPropPage();
  ~CPropPage() override;
  QM_COM_NO_LATE_BINDING
};

class CLitePage final : public qm::com::Object<ILitePage, PropertyPage> {
 public:
  CLitePage();
  ~CLitePage() override;
  QM_COM_NO_LATE_BINDING

  // E_POINTER for a null argument, otherwise E_NOTIMPL.
  HRESULT GetPageInfo(BSTR* helpFile, LONG* helpContext) override;
  HRESULT get_Dirty(VARIANT_BOOL* dirty) override;
  HRESULT Apply() override;
};
