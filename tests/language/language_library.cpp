#include "language_library.h"

#include <gtest/gtest.h>

#include <string>

#include "temp_dir.h"
#include "win32/codepage.h"
#include "win32/module.h"

namespace qm::test {

std::filesystem::path LanguageLibraryPath() { return BinDir() / "qm_sync_language.so"; }

GetStringFunction LoadGetString() {
  static HMODULE library = LoadLibraryA(LanguageLibraryPath().c_str());
  EXPECT_NE(library, nullptr) << LanguageLibraryPath();
  if (!library) return nullptr;
  auto get_string = reinterpret_cast<GetStringFunction>(GetProcAddress(library, "GetString"));
  EXPECT_NE(get_string, nullptr);
  return get_string;
}

std::string Utf8FromGbk(const char* gbk) {
  int wide_len = MultiByteToWideChar(CP_GBK, MB_ERR_INVALID_CHARS, gbk, -1, nullptr, 0);
  EXPECT_GT(wide_len, 0) << "not code page 936: " << gbk;
  if (wide_len <= 0) return {};
  std::u16string wide(static_cast<size_t>(wide_len), u'\0');
  MultiByteToWideChar(CP_GBK, MB_ERR_INVALID_CHARS, gbk, -1, wide.data(), wide_len);
  int utf8_len = WideCharToMultiByte(CP_UTF8, 0, wide.data(), -1, nullptr, 0, nullptr, nullptr);
  EXPECT_GT(utf8_len, 0);
  if (utf8_len <= 0) return {};
  std::string utf8(static_cast<size_t>(utf8_len), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), -1, utf8.data(), utf8_len, nullptr, nullptr);
  utf8.pop_back();  // the converted terminator
  return utf8;
}

}  // namespace qm::test
