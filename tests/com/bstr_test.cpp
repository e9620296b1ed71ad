/*
 * Checks the text-string allocation functions and the CComBSTR owner: the length prefix, the
 * terminator, embedded nulls, null handling and reallocation. LiveStrings must return to its
 * starting count once every string is freed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "com/com_ptr.h"

namespace {

TEST(Bstr, KeepsLengthPrefixAndTerminatorForEveryKindOfText) {
  // The cases cover empty text, non-ASCII text, an embedded null ("a\0b", length 3, which the
  // length-taking allocation keeps whole) and a 5000-character string.
  const std::u16string cases[] = {u"", u"MAPI", u"李明 Acme", std::u16string(u"a\0b", 3),
                                  std::u16string(5000, u'x')};
  const long before = qm::com::LiveStrings();
  for (const std::u16string& text : cases) {
    BSTR b = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), text.size());
    EXPECT_EQ(SysStringByteLen(b), text.size() * 2);
    std::uint32_t prefix = 0;
    // The 4 bytes before the returned pointer hold the byte length, for example 8 for "MAPI".
    std::memcpy(&prefix, reinterpret_cast<char*>(b) - 4, 4);
    EXPECT_EQ(prefix, text.size() * 2) << "the byte length sits before the text";
    EXPECT_EQ(std::u16string(b, SysStringLen(b)), text);
    EXPECT_EQ(b[text.size()], 0) << "terminated";
    SysFreeString(b);
  }
  EXPECT_EQ(qm::com::LiveStrings(), before);
}

TEST(Bstr, NullIsTheEmptyTextAndFreeingItIsHarmless) {
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  SysFreeString(nullptr);
  // A null source with a length still allocates that many characters, and the first one is checked
  // to be 0.
  BSTR zeroed = SysAllocStringLen(nullptr, 3);
  ASSERT_NE(zeroed, nullptr);
  EXPECT_EQ(SysStringLen(zeroed), 3u);
  EXPECT_EQ(zeroed[0], 0);
  SysFreeString(zeroed);
}

TEST(Bstr, AllocStringStopsAtTheTerminatorAndReallocReplaces) {
  BSTR b = SysAllocString(u"Save");
  EXPECT_EQ(SysStringLen(b), 4u);
  ASSERT_TRUE(SysReAllocString(&b, u"Delete"));
  EXPECT_EQ(std::u16string(b), u"Delete");
  ASSERT_TRUE(SysReAllocString(&b, nullptr));
  EXPECT_EQ(b, nullptr);
}

TEST(Bstr, OwningWrapperFreesOnEveryPath) {
  const long before = qm::com::LiveStrings();
  {
    CComBSTR a(u"第一");
    CComBSTR copy = a;
    CComBSTR moved = std::move(copy);
    EXPECT_EQ(moved, a);
    // Moving leaves the source empty. Detach hands the text to the caller, who must free it, and
    // leaves the wrapper empty.
    EXPECT_EQ(copy.m_str, nullptr);
    CComBSTR out;
    *&out = SysAllocString(u"x");
    *&out = SysAllocString(u"y");  // taking the address again frees the old text
    EXPECT_EQ(out.view(), u"y");
    BSTR detached = a.Detach();
    SysFreeString(detached);
    EXPECT_EQ(a.Length(), 0u);
  }
  EXPECT_EQ(qm::com::LiveStrings(), before);
}

}  // namespace
