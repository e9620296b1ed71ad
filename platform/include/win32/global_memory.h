#pragma once

// Global memory blocks: movable blocks reached through a handle, as the
// clipboard takes them. Every handle is checked; a handle that was never
// returned by GlobalAlloc, or was freed, gives ERROR_INVALID_HANDLE.

#include "win32/types.h"

using HGLOBAL = HANDLE;

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GMEM_SHARE = 0x2000;
constexpr UINT GMEM_DDESHARE = GMEM_SHARE;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// A block of `bytes` bytes (zeroed with GMEM_ZEROINIT); null on failure. The
// handle is never the block's address, also for GMEM_FIXED: use GlobalLock.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// The block's address, and one more lock.
LPVOID GlobalLock(HGLOBAL memory);
// One lock less; FALSE with ERROR_SUCCESS when no lock is left, as on Windows.
BOOL GlobalUnlock(HGLOBAL memory);
// The size asked for at allocation; 0 with ERROR_INVALID_HANDLE for a bad handle.
SIZE_T GlobalSize(HGLOBAL memory);
// Null on success; the handle itself on failure.
HGLOBAL GlobalFree(HGLOBAL memory);
