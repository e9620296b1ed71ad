/*
 * Converts between UTF-16 and byte strings with the Windows conversion calls. to_ansi and
 * from_ansi use code page 936, and from_utf8 uses UTF-8. Each conversion first asks for the
 * required size, then converts into a buffer of exactly that size.
 */
#include "setup_texts.h"

#include "win32/codepage.h"

namespace qm::setup {

namespace {
constexpr UINT kChineseCodePage = 936;
}

std::string to_ansi(std::u16string_view text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(kChineseCodePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, nullptr);
  // A size of zero or less, which the call returns on failure, gives an empty string instead of a
  // negative length.
  std::string bytes(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (size > 0)
    WideCharToMultiByte(kChineseCodePage, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                        nullptr, nullptr);
  return bytes;
}

namespace {
std::u16string widen(UINT code_page, std::string_view text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  // Same rule as to_ansi: a failed size query leaves the result empty.
  std::u16string wide(static_cast<size_t>(size > 0 ? size : 0), u'\0');
  if (size > 0) MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}
}  // namespace

std::u16string from_ansi(std::string_view text) { return widen(kChineseCodePage, text); }
std::u16string from_utf8(std::string_view text) { return widen(CP_UTF8, text); }

}  // namespace qm::setup
