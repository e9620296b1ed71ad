#pragma once

// Loading shared libraries by path (dlopen / dlsym).

#include "win32/types.h"

HMODULE LoadLibraryA(LPCSTR fileName);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
BOOL FreeLibrary(HMODULE module);

// The path of the file that holds `module`; a null module names the running
// program. Returns the length copied (without the terminator), truncating to
// size - 1 and setting ERROR_INSUFFICIENT_BUFFER when it does not fit.
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);

// The module that contains the given address (the product uses it to find
// its own file, as a DLL would with its instance handle).
HMODULE GetModuleHandleFromAddress(const void* address);
