#pragma once

// IUnknown: reference counting and interface queries by interface id.
//
// Every interface of this subset is a struct of pure virtual functions with
// its id as the static member `iid`, so `__uuidof`-style lookups are
// `Interface::iid` and a smart pointer can query by type.

#include "com/hresult.h"
#include "win32/guid.h"

using LCID = DWORD;
using DISPID = LONG;
using MEMBERID = DISPID;
using OLECHAR = WCHAR;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;

struct IUnknown {
  static constexpr IID iid = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0, 0, 0, 0, 0, 0x46}};

  virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;

inline constexpr IID IID_IUnknown = IUnknown::iid;
inline constexpr IID IID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

template <class T>
constexpr const IID& uuid_of() {
  return T::iid;
}
