// A small in-process server for the tests of the server exports: one class
// whose objects answer ITestValue, made through its class factory.

#include "com/class_factory_impl.h"
#include "com/com_ptr.h"
#include "../test_objects.h"

namespace {

qm::com::ModuleCount module;

// {5B0E5C8E-1D2A-4F43-8C55-0A9E7D6B2C01}
constexpr CLSID kTestClass = {0x5B0E5C8E, 0x1D2A, 0x4F43, {0x8C, 0x55, 0x0A, 0x9E, 0x7D, 0x6B, 0x2C, 0x01}};

// Each object holds the module while it lives.
class ModuleObject : public qm::test::Counter {
 public:
  ModuleObject() { module.Lock(); }
  ~ModuleObject() override { module.Unlock(); }
};

}  // namespace

QM_COM_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (clsid != kTestClass) return CLASS_E_CLASSNOTAVAILABLE;
  CComPtr<IClassFactory> factory(new qm::com::ClassFactory<ModuleObject>(module));
  return factory->QueryInterface(riid, object);
}

QM_COM_EXPORT HRESULT DllCanUnloadNow() { return module.CanUnloadNow(); }
