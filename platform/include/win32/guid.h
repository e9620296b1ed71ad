#pragma once

// Globally unique identifiers.

#include <cstring>

#include "win32/types.h"

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
static_assert(sizeof(GUID) == 16);

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }

// A new random identifier (RFC 4122 version 4, from the kernel's random
// source). S_OK, E_INVALIDARG for a null pointer, E_FAIL when no random
// bytes can be had.
HRESULT CoCreateGuid(GUID* guid);
