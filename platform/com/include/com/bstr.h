#pragma once

// BSTR: a UTF-16 text with its byte length stored in the four bytes before
// the first character and a terminating zero after the last. A null BSTR is
// the empty text.

#include "com/unknown.h"

using BSTR = OLECHAR*;

BSTR SysAllocString(LPCOLESTR text);
// `length` characters from `text` (null: uninitialised, zero-filled).
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
void SysFreeString(BSTR text);
// Characters, not counting the terminator; 0 for null.
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);
// Replaces *text with a copy of `source`; FALSE when memory runs out.
INT SysReAllocString(BSTR* text, LPCOLESTR source);

namespace qm::com {
// The number of BSTRs allocated and not yet freed in this process; tests use
// it to prove that a path frees every text it allocates.
long LiveStrings();
}  // namespace qm::com
