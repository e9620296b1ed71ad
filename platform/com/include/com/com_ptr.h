#pragma once

// Owning wrappers: an interface pointer released when the wrapper ends, a
// BSTR freed when it ends, a VARIANT cleared when it ends. They keep early
// returns and exceptions from leaking references.

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "com/bstr.h"
#include "com/dispatch.h"

template <class T>
class CComPtr {
 public:
  CComPtr() = default;
  CComPtr(std::nullptr_t) {}
  CComPtr(T* p) : p(p) {
    if (p) p->AddRef();
  }
  CComPtr(const CComPtr& other) : CComPtr(other.p) {}
  CComPtr(CComPtr&& other) noexcept : p(std::exchange(other.p, nullptr)) {}
  ~CComPtr() { Release(); }

  CComPtr& operator=(T* other) {
    if (other) other->AddRef();
    Release();
    p = other;
    return *this;
  }
  CComPtr& operator=(const CComPtr& other) { return *this = other.p; }
  CComPtr& operator=(CComPtr&& other) noexcept {
    if (this != std::addressof(other)) {
      Release();
      p = std::exchange(other.p, nullptr);
    }
    return *this;
  }

  operator T*() const { return p; }
  T* operator->() const { return p; }
  T& operator*() const { return *p; }
  // For out parameters: the wrapper must be empty.
  T** operator&() {
    Release();
    return &p;
  }
  explicit operator bool() const { return p != nullptr; }

  void Release() {
    if (T* old = std::exchange(p, nullptr)) old->Release();
  }
  void Attach(T* other) {
    Release();
    p = other;
  }
  T* Detach() { return std::exchange(p, nullptr); }
  HRESULT CopyTo(T** out) const {
    if (!out) return E_POINTER;
    *out = p;
    if (p) p->AddRef();
    return S_OK;
  }
  template <class Q>
  HRESULT QueryInterface(Q** out) const {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!p) return E_POINTER;
    return p->QueryInterface(Q::iid, reinterpret_cast<void**>(out));
  }

  T* p = nullptr;
};

// A pointer obtained by querying another object for T; empty when the
// object does not have T.
template <class T>
class CComQIPtr : public CComPtr<T> {
 public:
  CComQIPtr() = default;
  CComQIPtr(T* p) : CComPtr<T>(p) {}
  template <class U>
  explicit CComQIPtr(U* other) {
    if (other) other->QueryInterface(T::iid, reinterpret_cast<void**>(&this->p));
  }
  template <class U>
  explicit CComQIPtr(const CComPtr<U>& other) : CComQIPtr(other.p) {}
};

class CComBSTR {
 public:
  CComBSTR() = default;
  CComBSTR(std::nullptr_t) {}
  CComBSTR(LPCOLESTR text) : m_str(text ? SysAllocString(text) : nullptr) {}
  CComBSTR(std::u16string_view text)
      : m_str(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  CComBSTR(const std::u16string& text) : CComBSTR(std::u16string_view(text)) {}
  CComBSTR(const CComBSTR& other) : CComBSTR(other.view()) {
    if (!other.m_str) Empty();
  }
  CComBSTR(CComBSTR&& other) noexcept : m_str(std::exchange(other.m_str, nullptr)) {}
  ~CComBSTR() { Empty(); }
  CComBSTR& operator=(const CComBSTR& other) {
    if (this != std::addressof(other)) {
      CComBSTR copy(other);
      std::swap(m_str, copy.m_str);
    }
    return *this;
  }
  CComBSTR& operator=(CComBSTR&& other) noexcept {
    std::swap(m_str, other.m_str);
    return *this;
  }

  operator BSTR() const { return m_str; }
  BSTR* operator&() {
    Empty();
    return &m_str;
  }
  UINT Length() const { return SysStringLen(m_str); }
  std::u16string_view view() const { return m_str ? std::u16string_view(m_str, Length()) : std::u16string_view(); }
  std::u16string str() const { return std::u16string(view()); }
  void Empty() {
    SysFreeString(m_str);
    m_str = nullptr;
  }
  void Attach(BSTR text) {
    Empty();
    m_str = text;
  }
  BSTR Detach() { return std::exchange(m_str, nullptr); }
  BSTR Copy() const { return m_str ? SysAllocStringLen(m_str, Length()) : nullptr; }
  bool operator==(const CComBSTR& other) const { return view() == other.view(); }
  bool operator==(std::u16string_view other) const { return view() == other; }

  BSTR m_str = nullptr;
};

class CComVariant : public VARIANT {
 public:
  CComVariant() { VariantInit(this); }
  CComVariant(const VARIANT& other) {
    VariantInit(this);
    VariantCopy(this, &other);
  }
  CComVariant(const CComVariant& other) : CComVariant(static_cast<const VARIANT&>(other)) {}
  CComVariant(LONG value) {
    VariantInit(this);
    vt = VT_I4;
    lVal = value;
  }
  // A 16-bit integer (VT_I2): the form in which "true" is passed as -1.
  CComVariant(SHORT value) {
    VariantInit(this);
    vt = VT_I2;
    iVal = value;
  }
  CComVariant(bool value) {
    VariantInit(this);
    vt = VT_BOOL;
    boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  }
  CComVariant(double value, VARTYPE type = VT_R8) {
    VariantInit(this);
    vt = type == VT_DATE ? VT_DATE : VT_R8;
    dblVal = value;
  }
  CComVariant(LPCOLESTR text) {
    VariantInit(this);
    vt = VT_BSTR;
    bstrVal = SysAllocString(text);
  }
  CComVariant(std::u16string_view text) {
    VariantInit(this);
    vt = VT_BSTR;
    bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  }
  CComVariant(IDispatch* object) {
    VariantInit(this);
    vt = VT_DISPATCH;
    pdispVal = object;
    if (object) object->AddRef();
  }
  ~CComVariant() { VariantClear(this); }
  CComVariant& operator=(const CComVariant& other) {
    if (this != &other) VariantCopy(this, &other);
    return *this;
  }
  HRESULT Clear() { return VariantClear(this); }

  // An omitted optional argument.
  static CComVariant Omitted() {
    CComVariant v;
    v.vt = VT_ERROR;
    v.scode = DISP_E_PARAMNOTFOUND;
    return v;
  }
};
