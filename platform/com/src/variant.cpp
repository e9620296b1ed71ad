#include "com/variant.h"

#include "com/dispatch.h"

void VariantInit(VARIANT* value) {
  if (!value) return;
  value->vt = VT_EMPTY;
  value->wReserved1 = value->wReserved2 = value->wReserved3 = 0;
  value->dblVal = 0;
}

HRESULT VariantClear(VARIANT* value) {
  if (!value) return E_INVALIDARG;
  switch (value->vt) {
    case VT_BSTR:
      SysFreeString(value->bstrVal);
      break;
    case VT_DISPATCH:
      if (value->pdispVal) value->pdispVal->Release();
      break;
    case VT_UNKNOWN:
      if (value->punkVal) value->punkVal->Release();
      break;
    default:
      break;
  }
  VariantInit(value);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* target, const VARIANT* source) {
  if (!target || !source) return E_INVALIDARG;
  if (target == source) return S_OK;
  VARIANT copy = *source;
  switch (source->vt) {
    case VT_BSTR:
      if (source->bstrVal) {
        copy.bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
        if (!copy.bstrVal) return E_OUTOFMEMORY;
      }
      break;
    case VT_DISPATCH:
      if (copy.pdispVal) copy.pdispVal->AddRef();
      break;
    case VT_UNKNOWN:
      if (copy.punkVal) copy.punkVal->AddRef();
      break;
    default:
      break;
  }
  VariantClear(target);
  *target = copy;
  return S_OK;
}

bool VariantToLong(const VARIANT& v, LONG* out) {
  switch (v.vt) {
    case VT_I2:
      *out = v.iVal;
      return true;
    case VT_BOOL:
      *out = v.boolVal;
      return true;
    case VT_I4:
    case VT_INT:
      *out = v.lVal;
      return true;
    case VT_UI4:
      *out = static_cast<LONG>(v.ulVal);
      return true;
    case VT_I4 | VT_BYREF:
      if (!v.plVal) return false;
      *out = *v.plVal;
      return true;
    case VT_BOOL | VT_BYREF:
      if (!v.pboolVal) return false;
      *out = *v.pboolVal;
      return true;
    case VT_VARIANT | VT_BYREF:
      return v.pvarVal && VariantToLong(*v.pvarVal, out);
    default:
      return false;
  }
}
