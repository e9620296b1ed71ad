#include "win32/message_box.h"

#include <cstdio>
#include <mutex>
#include <span>
#include <string>
#include <utility>

#include "win32/codepage.h"

namespace {

std::mutex g_mutex;
qm::platform::MessageBoxHandler g_handler;

// The buttons of a box, left to right; empty for an unknown set.
std::span<const int> Buttons(UINT type) {
  static constexpr int kOk[] = {IDOK};
  static constexpr int kOkCancel[] = {IDOK, IDCANCEL};
  static constexpr int kAbortRetryIgnore[] = {IDABORT, IDRETRY, IDIGNORE};
  static constexpr int kYesNo[] = {IDYES, IDNO};
  switch (type & MB_TYPEMASK) {
    case MB_OK: return kOk;
    case MB_OKCANCEL: return kOkCancel;
    case MB_ABORTRETRYIGNORE: return kAbortRetryIgnore;
    case MB_YESNO: return kYesNo;
    default: return {};
  }
}

std::u16string WideFromAnsi(LPCSTR text) {
  if (!text || !*text) return {};
  int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (n <= 1) return {};
  std::u16string wide(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), n);
  wide.resize(static_cast<size_t>(n - 1));
  return wide;
}

std::u16string WideCopy(LPCWSTR text) {
  if (!text) return {};
  return std::u16string(text);
}

std::string Utf8FromWide(const std::u16string& wide) {
  if (wide.empty()) return {};
  const int units = static_cast<int>(wide.size());
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, out.data(), n, nullptr, nullptr);
  return out;
}

int DefaultHandler(const qm::platform::MessageBoxRequest& request) {
  const int answer = qm::platform::DefaultMessageBoxAnswer(request.type);
  std::fprintf(stderr, "[message box] %s: %s\n", Utf8FromWide(request.caption).c_str(),
               Utf8FromWide(request.text).c_str());
  std::fflush(stderr);
  return answer;
}

int Show(HWND owner, std::u16string text, const std::u16string* caption, UINT type) {
  if (qm::platform::DefaultMessageBoxAnswer(type) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  qm::platform::MessageBoxRequest request;
  request.owner = owner;
  request.text = std::move(text);
  request.caption_given = caption != nullptr;
  request.caption = caption ? *caption : std::u16string(u"Error");
  request.type = type;

  qm::platform::MessageBoxHandler handler;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    handler = g_handler;
  }
  return handler ? handler(request) : DefaultHandler(request);
}

}  // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  std::u16string wide_caption;
  if (caption) wide_caption = WideFromAnsi(caption);
  return Show(owner, WideFromAnsi(text), caption ? &wide_caption : nullptr, type);
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  std::u16string wide_caption;
  if (caption) wide_caption = WideCopy(caption);
  return Show(owner, WideCopy(text), caption ? &wide_caption : nullptr, type);
}

namespace qm::platform {

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return std::exchange(g_handler, std::move(handler));
}

int DefaultMessageBoxAnswer(UINT type) {
  const std::span<const int> buttons = Buttons(type);
  if (buttons.empty()) return 0;
  const size_t wanted = (type & MB_DEFMASK) >> 8;
  return wanted < buttons.size() ? buttons[wanted] : buttons[0];
}

}  // namespace qm::platform
