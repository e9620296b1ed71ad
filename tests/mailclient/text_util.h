/*
 * Converts between UTF-16 and UTF-8 for the tests, and maps COM values to types gtest can print.
 * Each conversion asks the converter for the output length first, then fills a buffer of exactly
 * that size.
 */
#pragma once

#include <string>
#include <string_view>

#include "com/com_ptr.h"
#include "win32/codepage.h"

namespace qm::test {

inline std::string Utf8(std::u16string_view text) {
  // Empty input returns at once, so no conversion call is made with zero length.
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

inline std::u16string Wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::u16string out(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

// Values in a form gtest prints.
inline std::string Show(const CComBSTR& text) { return Utf8(text.view()); }
// These overloads let CHECK_VALUE compare any property type through Show, and BSTRs print as
// UTF-8.
inline double Show(double value) { return value; }
inline long Show(LONG value) { return value; }
inline int Show(VARIANT_BOOL value) { return value; }

}  // namespace qm::test
