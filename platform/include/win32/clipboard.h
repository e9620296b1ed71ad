#pragma once

// The clipboard, held in memory for the whole process.
//
// A thread opens the clipboard, then reads or replaces its contents, then
// closes it; while it is open no other thread can open it. Data handed to
// SetClipboardData belongs to the clipboard from then on: global memory
// blocks (global_memory.h) are freed when the clipboard is emptied or the
// format is set again. A CF_BITMAP handle is kept as given and never freed.
// No format is synthesised from another (CF_TEXT gives no Unicode text).

#include "win32/global_memory.h"
#include "win32/types.h"

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_BITMAP = 2;
constexpr UINT CF_DIB = 8;

// FALSE with ERROR_ACCESS_DENIED while another thread has it open; opening
// it again on the thread that holds it succeeds. The owner window is kept
// for nothing but symmetry.
BOOL OpenClipboard(HWND owner);
// The next four need the clipboard open on the calling thread, else they
// fail with ERROR_CLIPBOARD_NOT_OPEN.
BOOL CloseClipboard();
BOOL EmptyClipboard();
// Returns `data`, or null on failure (a null handle is refused with
// ERROR_INVALID_PARAMETER: delayed rendering is not offered).
HANDLE SetClipboardData(UINT format, HANDLE data);
HANDLE GetClipboardData(UINT format);
// The format after `format` in the order the formats were set (0 asks for
// the first); 0 after the last, with ERROR_SUCCESS.
UINT EnumClipboardFormats(UINT format);

// Needs no open clipboard.
BOOL IsClipboardFormatAvailable(UINT format);

// Registered formats are numbered from 0xC000; a name registered again
// (compared without case) gives the same number. 0 for an empty name.
UINT RegisterClipboardFormatA(LPCSTR name);
// Copies a registered format's name, cut to maxCount - 1 bytes and
// terminated, and returns its length; 0 for formats that are not registered.
int GetClipboardFormatNameA(UINT format, LPSTR name, int maxCount);
