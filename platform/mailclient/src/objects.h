#pragma once

// The implementation objects of the object model and how they create each
// other. Every object holds its application, so events and the profile stay
// reachable while any object is alive.

#include <string>

#include "com/connection_point_impl.h"
#include "com/object.h"
#include "mailclient/object_model.h"
#include "profile_store.h"

namespace qm::mailclient {

class Application final : public qm::com::Object<_Application, IConnectionPointContainer> {
 public:
  Application();
  ~Application() override;
  QM_COM_NO_LATE_BINDING

  HRESULT get_Version(BSTR* value) override;
  HRESULT get_Name(BSTR* value) override;
  HRESULT raw_GetNamespace(BSTR type, _NameSpace** result) override;
  HRESULT raw_ActiveExplorer(_Explorer** result) override;
  HRESULT raw_CreateItem(LONG type, IDispatch** item) override;

  HRESULT EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override;

  int Fire(DISPID member, VARIANT* arguments, UINT count) { return events_.Fire(member, arguments, count); }
  int SinkCount() const { return static_cast<int>(events_.SinkCount()); }
  void SetExplorer(_Explorer* explorer);

 private:
  qm::com::ConnectionPoint events_{this, DIID_ApplicationEvents};
  std::mutex mutex_;
  CComPtr<_Explorer> explorer_;
};

// The default folder of an item type, and the item type of a folder.
LONG FolderOfKind(LONG kind);
// -1 for a folder id this profile does not have.
LONG KindOfFolder(LONG folder);

HRESULT NewStoredItem(Application* app, const StoredItem& stored, IDispatch** item);
HRESULT NewUnsavedItem(Application* app, LONG kind, LONG folder, IDispatch** item);
HRESULT NewNameSpace(Application* app, _NameSpace** result);
HRESULT NewFolder(Application* app, LONG folder, MAPIFolder** result);
HRESULT NewItems(Application* app, LONG folder, _Items** result);

// A BSTR copy of `text` into *out (E_POINTER for a null out).
HRESULT ReturnText(std::u16string_view text, BSTR* out);

}  // namespace qm::mailclient
