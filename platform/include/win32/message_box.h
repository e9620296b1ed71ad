#pragma once

// Message boxes. The box itself is drawn by a handler the host installs (the
// mail-client host and the user-interface library put up a Qt dialog; tests
// install a recorder that answers as scripted). With no handler installed the
// caption and text go to standard error and the box answers with its default
// button, so a program without a screen never blocks on a question.

#include <functional>
#include <string>

#include "win32/types.h"

// Buttons (MB_TYPEMASK).
constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x0002;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_TYPEMASK = 0x000F;

// Icons (MB_ICONMASK).
constexpr UINT MB_ICONERROR = 0x0010;
constexpr UINT MB_ICONHAND = MB_ICONERROR;
constexpr UINT MB_ICONSTOP = MB_ICONERROR;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONWARNING = 0x0030;
constexpr UINT MB_ICONEXCLAMATION = MB_ICONWARNING;
constexpr UINT MB_ICONINFORMATION = 0x0040;
constexpr UINT MB_ICONASTERISK = MB_ICONINFORMATION;
constexpr UINT MB_ICONMASK = 0x00F0;

// Default button (MB_DEFMASK): the first unless another is named.
constexpr UINT MB_DEFBUTTON1 = 0x0000;
constexpr UINT MB_DEFBUTTON2 = 0x0100;
constexpr UINT MB_DEFBUTTON3 = 0x0200;
constexpr UINT MB_DEFMASK = 0x0F00;

// Modality.
constexpr UINT MB_APPLMODAL = 0x0000;
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr UINT MB_TASKMODAL = 0x2000;

// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Shows a modal box and returns the button chosen; 0 when the box could not
// be shown (an unknown button set gives ERROR_INVALID_PARAMETER). A null
// caption shows the system's caption "Error". MessageBoxA texts are in the
// ANSI code page (CP_ACP).
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

namespace qm::platform {

struct MessageBoxRequest {
  HWND owner = nullptr;
  std::u16string text;
  std::u16string caption;      // "Error" when the caller passed none
  bool caption_given = false;  // false when the caller passed no caption
  UINT type = MB_OK;           // the MB_* flags as passed
};

// Returns the button the user chose (IDOK ...), or 0 when no box was shown.
using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;

// Installs `handler` for the whole process and returns the one it replaces;
// an empty handler restores the default (standard error, default button).
// The handler runs on the calling thread, outside any lock of the layer.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// The answer of the default button of a box of `type`: the button named by
// MB_DEFBUTTONn, or the first when the set has no such button. 0 for an
// unknown button set.
int DefaultMessageBoxAnswer(UINT type);

}  // namespace qm::platform
