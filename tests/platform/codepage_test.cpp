#include <gtest/gtest.h>

#include <string>

#include "win32/codepage.h"

namespace {

std::u16string ToWide(UINT cp, const std::string& s) {
  int n = MultiByteToWideChar(cp, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::u16string w(static_cast<size_t>(n), u'\0');
  if (n > 0) MultiByteToWideChar(cp, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string ToMulti(UINT cp, const std::u16string& w, BOOL* usedDefault = nullptr) {
  int n = WideCharToMultiByte(cp, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr,
                              usedDefault);
  std::string s(static_cast<size_t>(n), '\0');
  if (n > 0)
    WideCharToMultiByte(cp, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                        usedDefault);
  return s;
}

// "中文联系人" in GBK and in UTF-8.
const std::string kGbk = "\xD6\xD0\xCE\xC4\xC1\xAA\xCF\xB5\xC8\xCB";
const std::string kUtf8 = "\xE4\xB8\xAD\xE6\x96\x87\xE8\x81\x94\xE7\xB3\xBB\xE4\xBA\xBA";
const std::u16string kWide = u"\u4E2D\u6587\u8054\u7CFB\u4EBA";

TEST(CodePage, AnsiCodePageIsGbkByDefault) { EXPECT_EQ(GetACP(), 936u); }

TEST(CodePage, ChineseRoundTripsThroughGbkUtf8AndUtf16) {
  EXPECT_EQ(ToWide(CP_GBK, kGbk), kWide);
  EXPECT_EQ(ToWide(CP_ACP, kGbk), kWide);
  EXPECT_EQ(ToWide(CP_UTF8, kUtf8), kWide);
  EXPECT_EQ(ToMulti(CP_UTF8, kWide), kUtf8);
  EXPECT_EQ(ToMulti(CP_GBK, kWide), kGbk);
  EXPECT_EQ(ToMulti(CP_GBK, ToWide(CP_UTF8, kUtf8)), kGbk);
  EXPECT_EQ(ToMulti(CP_UTF8, ToWide(CP_GBK, kGbk)), kUtf8);
}

TEST(CodePage, UnmappableCharactersBecomeQuestionMarks) {
  // Hangul and an emoji (a surrogate pair) have no place in GBK.
  const std::u16string w = u"a\uD55C\U0001F600b";
  BOOL usedDefault = FALSE;
  EXPECT_EQ(ToMulti(CP_GBK, w, &usedDefault), "a??b");
  EXPECT_TRUE(usedDefault);
  usedDefault = TRUE;
  EXPECT_EQ(ToMulti(CP_GBK, u"plain", &usedDefault), "plain");
  EXPECT_FALSE(usedDefault);
}

TEST(CodePage, TerminatedInputConvertsTheTerminator) {
  int n = MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0);
  EXPECT_EQ(n, 4);
  char16_t buf[4];
  ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, buf, 4), 4);
  EXPECT_EQ(buf[3], u'\0');
  char out[8];
  EXPECT_EQ(WideCharToMultiByte(CP_GBK, 0, kWide.c_str(), -1, out, sizeof out, nullptr, nullptr), 0)
      << "10 GBK bytes plus the terminator do not fit in 8";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(CodePage, InvalidInputIsReplacedOrRefused) {
  const std::string bad = "a\xFF" "b";
  EXPECT_EQ(ToWide(CP_UTF8, bad), u"a\uFFFDb");
  char16_t buf[8];
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bad.data(), 3, buf, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(CodePage, BadArgumentsFail) {
  char16_t buf[4];
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, nullptr, 3, buf, 4), 0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "x", 0, buf, 4), 0);
  EXPECT_EQ(MultiByteToWideChar(12345, 0, "x", 1, buf, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
