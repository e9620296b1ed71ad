#pragma once

// Code-page conversion between multi-byte text and UTF-16, on iconv.
// CP_ACP is the process's ANSI code page: 936 (GBK) unless the environment
// variable QM_ACP names another number (for example 1252 or 65001).

#include "win32/types.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_GBK = 936;
constexpr UINT CP_UTF8 = 65001;

constexpr DWORD MB_ERR_INVALID_CHARS = 0x08;

// The code page CP_ACP stands for in this process.
UINT GetACP();

// As on Windows: cbMultiByte / cchWideChar of -1 means "zero-terminated,
// and the terminator is converted too"; a destination size of 0 asks for
// the size needed. Returns the number of units written (or needed), 0 on
// failure with GetLastError set (ERROR_INSUFFICIENT_BUFFER,
// ERROR_INVALID_PARAMETER, ERROR_NO_UNICODE_TRANSLATION).
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int cbMultiByte,
                        LPWSTR wideChar, int cchWideChar);

// Characters the target code page cannot hold become the default character
// "?" (or lpDefaultChar when given); *lpUsedDefaultChar reports it.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideChar, int cchWideChar,
                        LPSTR multiByte, int cbMultiByte, LPCSTR lpDefaultChar,
                        LPBOOL lpUsedDefaultChar);

constexpr LONG ERROR_NO_UNICODE_TRANSLATION = 1113;
