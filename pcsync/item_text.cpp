#include "item_text.h"

#include <algorithm>

#include "win32/codepage.h"

namespace qm::pcsync {
namespace {

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// One conversion through UTF-16. Every multi-byte code page here takes at
// least one byte per UTF-16 unit, and no code page needs more than three
// bytes for one unit (a replaced character gets at most three), so one pass
// with buffers of those sizes is enough.
std::u16string to_wide(UINT code_page, std::string_view text) {
  std::u16string wide(text.size(), u'\0');
  if (text.empty()) return wide;
  int n = MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()),
                              wide.data(), static_cast<int>(wide.size()));
  wide.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return wide;
}

std::string from_wide(UINT code_page, std::u16string_view wide) {
  std::string text(wide.size() * 3, '\0');
  if (wide.empty()) return text;
  int n = WideCharToMultiByte(code_page, 0, wide.data(), static_cast<int>(wide.size()),
                              text.data(), static_cast<int>(text.size()), nullptr, nullptr);
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

}  // namespace

std::string ansi_from_wide(std::u16string_view wide) {
  if (std::all_of(wide.begin(), wide.end(), [](char16_t c) { return c < 0x80; }))
    return std::string(wide.begin(), wide.end());
  return from_wide(CP_ACP, wide);
}

std::u16string wide_from_ansi(std::string_view ansi) {
  if (is_ascii(ansi)) return std::u16string(ansi.begin(), ansi.end());
  return to_wide(CP_ACP, ansi);
}

std::string wire_from_ansi(std::string_view ansi) {
  if (is_ascii(ansi)) return std::string(ansi);
  return from_wide(CP_UTF8, to_wide(CP_GBK, ansi));
}

std::string gbk_from_wire(std::string_view utf8) {
  if (is_ascii(utf8)) return std::string(utf8);
  return from_wide(CP_GBK, to_wide(CP_UTF8, utf8));
}

}  // namespace qm::pcsync
