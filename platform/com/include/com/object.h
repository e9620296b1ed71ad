#pragma once

// The shared implementation of IUnknown for the objects of this platform
// layer: an atomic reference count that deletes the object at zero and
// QueryInterface over the listed interfaces (and IUnknown and IDispatch
// where one of them derives from it). A count of live objects lets tests
// prove that every object was released.

#include <atomic>
#include <tuple>
#include <type_traits>

#include "com/dispatch.h"

namespace qm::com {

void ObjectCreated();
void ObjectDestroyed();
// Objects of this layer alive in this process.
long LiveObjects();

template <class... Interfaces>
class Object : public Interfaces... {
  using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;

 public:
  Object() { ObjectCreated(); }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() { ObjectDestroyed(); }

  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    IUnknown* found = Find(riid);
    if (!found) return E_NOINTERFACE;
    found->AddRef();
    *out = found;
    return S_OK;
  }
  ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG Release() override {
    const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

  IUnknown* GetUnknown() { return static_cast<IUnknown*>(static_cast<First*>(this)); }

 protected:
  // Further ids the object answers (an event interface a sink implements).
  virtual IUnknown* FindMore(REFIID) { return nullptr; }

 private:
  IUnknown* Find(REFIID riid) {
    if (riid == IID_IUnknown) return GetUnknown();
    IUnknown* found = nullptr;
    ((found = found ? found : Match<Interfaces>(riid)), ...);
    if (!found && riid == IID_IDispatch) ((found = found ? found : AsDispatch<Interfaces>()), ...);
    return found ? found : FindMore(riid);
  }
  template <class I>
  IUnknown* Match(REFIID riid) {
    return riid == I::iid ? static_cast<IUnknown*>(static_cast<I*>(this)) : nullptr;
  }
  template <class I>
  IUnknown* AsDispatch() {
    if constexpr (std::is_base_of_v<IDispatch, I>)
      return static_cast<IDispatch*>(static_cast<I*>(this));
    else
      return nullptr;
  }

  std::atomic<ULONG> refs_{0};
};

// The IDispatch members an object without late binding answers with: no
// type information, no names, no members.
#define QM_COM_NO_LATE_BINDING                                                              \
  HRESULT GetTypeInfoCount(UINT* count) override {                                          \
    if (!count) return E_POINTER;                                                           \
    *count = 0;                                                                             \
    return S_OK;                                                                            \
  }                                                                                         \
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }               \
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {                  \
    return DISP_E_UNKNOWNNAME;                                                              \
  }                                                                                         \
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { \
    return DISP_E_MEMBERNOTFOUND;                                                           \
  }

}  // namespace qm::com
