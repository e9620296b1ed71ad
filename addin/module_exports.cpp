// The exports of qm_sync_ouladin.so: the four entry points of an in-process
// COM server.

#include "addin.h"
#include "addin_state.h"
#include "com/class_factory_impl.h"
#include "com_registration.h"
#include "module_count.h"
#include "property_pages.h"
#include "win32/module.h"

namespace {

// Returns the handle of whichever module contains this function's code, which is this module
// itself.
HMODULE own_module() { return GetModuleHandleFromAddress(reinterpret_cast<const void*>(&own_module)); }

std::string module_path() {
  char path[4096] = {};
  const DWORD length = GetModuleFileNameA(own_module(), path, sizeof path);
  // A length equal to the buffer size means the path was cut short, so it is treated like a
  // failure and DllRegisterServer returns SELFREG_E_CLASS.
  return length > 0 && length < sizeof path ? std::string(path, length) : std::string();
}

// The module keeps its own handle when it is loaded.
const bool remembered = [] {
  // Runs during static initialisation, before any export is called.
  addin().module_instance = own_module();
  return true;
}();

template <class T>
HRESULT factory_for(REFIID riid, void** object) {
  // A new factory for each request, counted in the module's count.
  CComPtr<IClassFactory> factory(new qm::com::ClassFactory<T>(addin_module_count()));
  return factory->QueryInterface(riid, object);
}

}  // namespace

QM_COM_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (clsid == CLSID_Addin) return factory_for<CAddin>(riid, object);
  if (clsid == CLSID_PropPage) return factory_for<CPropPage>(riid, object);
  if (clsid == CLSID_LitePage) return factory_for<CLitePage>(riid, object);
  return CLASS_E_CLASSNOTAVAILABLE;
}

QM_COM_EXPORT HRESULT DllCanUnloadNow() { return addin_module_count().CanUnloadNow(); }

QM_COM_EXPORT HRESULT DllRegisterServer() {
  const std::string path = module_path();
  if (path.empty()) return SELFREG_E_CLASS;
  return register_addin_server(path);
}

QM_COM_EXPORT HRESULT DllUnregisterServer() { return unregister_addin_server(); }
