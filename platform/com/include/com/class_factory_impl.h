#pragma once

// A class factory for an object type of a server module, and the count of
// the module's live objects and server locks behind DllCanUnloadNow.

#include <atomic>
#include <new>

#include "com/class_factory.h"
#include "com/object.h"

namespace qm::com {

class ModuleCount {
 public:
  void Lock() { count_.fetch_add(1); }
  void Unlock() { count_.fetch_sub(1); }
  long Count() const { return count_.load(); }
  // S_OK when no object and no lock is alive, otherwise S_FALSE.
  HRESULT CanUnloadNow() const { return count_.load() == 0 ? S_OK : S_FALSE; }

 private:
  std::atomic<long> count_{0};
};

// Creates T (default-constructed, reference count 0) for CreateInstance.
// Aggregation is not supported.
template <class T>
class ClassFactory : public Object<IClassFactory> {
 public:
  explicit ClassFactory(ModuleCount& module) : module_(module) {}

  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    T* created = new (std::nothrow) T();
    if (!created) return E_OUTOFMEMORY;
    created->AddRef();
    const HRESULT hr = created->QueryInterface(riid, object);
    created->Release();
    return hr;
  }
  HRESULT LockServer(BOOL lock) override {
    if (lock)
      module_.Lock();
    else
      module_.Unlock();
    return S_OK;
  }

 private:
  ModuleCount& module_;
};

}  // namespace qm::com
