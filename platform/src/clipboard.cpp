#include "win32/clipboard.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr UINT kFirstRegisteredFormat = 0xC000;
constexpr UINT kLastRegisteredFormat = 0xFFFF;

struct Clipboard {
  std::optional<std::thread::id> opener;
  std::vector<std::pair<UINT, HANDLE>> items;  // in the order they were set
  std::vector<std::string> registered;         // index i is format 0xC000 + i
};

std::mutex g_mutex;
Clipboard g_clipboard;

bool OpenHere() { return g_clipboard.opener == std::this_thread::get_id(); }

void Release(UINT format, HANDLE data) {
  if (format != CF_BITMAP) GlobalFree(data);
}

bool SameNameIgnoringCase(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

BOOL OpenClipboard(HWND /*owner*/) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_clipboard.opener && !OpenHere()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  g_clipboard.opener = std::this_thread::get_id();
  return TRUE;
}

BOOL CloseClipboard() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!OpenHere()) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  g_clipboard.opener.reset();
  return TRUE;
}

BOOL EmptyClipboard() {
  std::vector<std::pair<UINT, HANDLE>> old;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!OpenHere()) {
      SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
      return FALSE;
    }
    old.swap(g_clipboard.items);
  }
  for (auto& [format, data] : old) Release(format, data);
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  if (format == 0 || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HANDLE replaced = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!OpenHere()) {
      SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
      return nullptr;
    }
    auto& items = g_clipboard.items;
    auto it =
        std::find_if(items.begin(), items.end(), [format](const auto& item) { return item.first == format; });
    if (it != items.end()) {
      if (it->second != data) replaced = it->second;
      it->second = data;
    } else {
      items.emplace_back(format, data);
    }
  }
  if (replaced) Release(format, replaced);
  return data;
}

HANDLE GetClipboardData(UINT format) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!OpenHere()) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  for (const auto& [f, data] : g_clipboard.items)
    if (f == format) return data;
  return nullptr;
}

UINT EnumClipboardFormats(UINT format) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!OpenHere()) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return 0;
  }
  const auto& items = g_clipboard.items;
  size_t next = 0;
  if (format != 0) {
    auto it =
        std::find_if(items.begin(), items.end(), [format](const auto& item) { return item.first == format; });
    next = it == items.end() ? items.size() : static_cast<size_t>(it - items.begin()) + 1;
  }
  if (next >= items.size()) {
    SetLastError(ERROR_SUCCESS);
    return 0;
  }
  return items[next].first;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (const auto& item : g_clipboard.items)
    if (item.first == format) return TRUE;
  return FALSE;
}

UINT RegisterClipboardFormatA(LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  auto& registered = g_clipboard.registered;
  for (size_t i = 0; i < registered.size(); ++i)
    if (SameNameIgnoringCase(registered[i], name)) return kFirstRegisteredFormat + static_cast<UINT>(i);
  if (registered.size() > kLastRegisteredFormat - kFirstRegisteredFormat) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  registered.emplace_back(name);
  return kFirstRegisteredFormat + static_cast<UINT>(registered.size() - 1);
}

int GetClipboardFormatNameA(UINT format, LPSTR name, int maxCount) {
  if (!name || maxCount <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  const auto& registered = g_clipboard.registered;
  if (format < kFirstRegisteredFormat || format - kFirstRegisteredFormat >= registered.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string& text = registered[format - kFirstRegisteredFormat];
  const size_t n = std::min(text.size(), static_cast<size_t>(maxCount - 1));
  std::memcpy(name, text.data(), n);
  name[n] = '\0';
  return static_cast<int>(n);
}
