#pragma once

// VARIANT: the automation value with the types the product passes: empty,
// 16-bit integers and booleans (VARIANT_TRUE is -1), 32-bit integers,
// doubles, automation dates, BSTRs, interface pointers, error codes (an
// omitted optional argument is the error DISP_E_PARAMNOTFOUND) and
// by-reference booleans.

#include "com/bstr.h"

struct IDispatch;

using VARTYPE = USHORT;
using VARIANT_BOOL = SHORT;
using DATE = double;

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R8 = 5,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_UI4 = 19,
  VT_INT = 22,
  VT_BYREF = 0x4000,
};

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONG lVal;
    SHORT iVal;
    ULONG ulVal;
    INT intVal;
    VARIANT_BOOL boolVal;
    double dblVal;
    DATE date;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    SCODE scode;
    VARIANT_BOOL* pboolVal;
    LONG* plVal;
    BSTR* pbstrVal;
    VARIANT* pvarVal;
  };
};
using VARIANTARG = VARIANT;
using LPVARIANT = VARIANT*;

void VariantInit(VARIANT* value);
// Frees what the value owns (a BSTR, a reference) and leaves it empty.
// By-reference values own nothing.
HRESULT VariantClear(VARIANT* value);
// Clears `target`, then copies `source` into it (a new BSTR, a new reference).
HRESULT VariantCopy(VARIANT* target, const VARIANT* source);

// An omitted optional argument.
inline VARIANT VariantOmitted() {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ERROR;
  v.scode = DISP_E_PARAMNOTFOUND;
  return v;
}
inline bool IsOmitted(const VARIANT& v) { return v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND; }

// Reads an integer argument given as any integer or boolean type, directly or
// by reference. False for other types (and omitted arguments).
bool VariantToLong(const VARIANT& v, LONG* out);
