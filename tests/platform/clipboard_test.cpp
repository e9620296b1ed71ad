#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "win32/clipboard.h"

namespace {

HGLOBAL Text(const std::string& text) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, text.size() + 1);
  auto* p = static_cast<char*>(GlobalLock(memory));
  std::memcpy(p, text.c_str(), text.size() + 1);
  GlobalUnlock(memory);
  return memory;
}

HGLOBAL Block(size_t size) { return GlobalAlloc(GHND, size); }

class ClipboardTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_TRUE(CloseClipboard());
  }
};

TEST_F(ClipboardTest, TextSavedAndPutBackAsTheAddInDoesAtConnection) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  ASSERT_TRUE(SetClipboardData(CF_TEXT, Text("user's text")));
  ASSERT_TRUE(CloseClipboard());

  // Save: copy CF_TEXT into a private buffer.
  std::string saved;
  ASSERT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE data = GetClipboardData(CF_TEXT);
  ASSERT_NE(data, nullptr);
  saved = static_cast<const char*>(GlobalLock(data));
  GlobalUnlock(data);
  CloseClipboard();

  // Something else takes the clipboard meanwhile.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  SetClipboardData(CF_BITMAP, reinterpret_cast<HANDLE>(0x265));
  CloseClipboard();
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));

  // Put back.
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  ASSERT_TRUE(SetClipboardData(CF_TEXT, Text(saved)));
  ASSERT_TRUE(CloseClipboard());

  ASSERT_TRUE(OpenClipboard(nullptr));
  data = GetClipboardData(CF_TEXT);
  ASSERT_NE(data, nullptr);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(data)), "user's text");
  EXPECT_EQ(GlobalSize(data), std::strlen("user's text") + 1);
  GlobalUnlock(data);
  EXPECT_EQ(GetClipboardData(CF_BITMAP), nullptr);
  CloseClipboard();
}

TEST_F(ClipboardTest, RegisteredFormatsHaveStableNumbersAndReadableNames) {
  const UINT face = RegisterClipboardFormatA("Toolbar Button Face");
  const UINT mask = RegisterClipboardFormatA("Toolbar Button Mask");
  EXPECT_GE(face, 0xC000u);
  EXPECT_GE(mask, 0xC000u);
  EXPECT_NE(face, mask);
  EXPECT_EQ(RegisterClipboardFormatA("TOOLBAR BUTTON FACE"), face);
  EXPECT_EQ(RegisterClipboardFormatA(""), 0u);

  char name[101];
  EXPECT_EQ(GetClipboardFormatNameA(face, name, sizeof name), 19);
  EXPECT_STREQ(name, "Toolbar Button Face");
  char short_name[8];
  EXPECT_EQ(GetClipboardFormatNameA(mask, short_name, sizeof short_name), 7);
  EXPECT_STREQ(short_name, "Toolbar");
  EXPECT_EQ(GetClipboardFormatNameA(CF_TEXT, name, sizeof name), 0);
  EXPECT_EQ(GetClipboardFormatNameA(0xFFFF, name, sizeof name), 0);
}

TEST_F(ClipboardTest, FormatsEnumerateInTheOrderTheyWereSetWithTheirSizes) {
  const UINT face = RegisterClipboardFormatA("Toolbar Button Face");
  const UINT mask = RegisterClipboardFormatA("Toolbar Button Mask");
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  SetClipboardData(CF_DIB, Block(40 + 1024 + 256));
  SetClipboardData(face, Block(40 + 1024 + 256));
  SetClipboardData(mask, Block(40 + 8 + 64));

  // The add-in's search: registered formats (above 17) whose name reads.
  std::vector<std::pair<std::string, SIZE_T>> found;
  std::vector<UINT> order;
  for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format)) {
    order.push_back(format);
    char name[101];
    if (format > 17 && GetClipboardFormatNameA(format, name, 100) > 0)
      found.emplace_back(name, GlobalSize(GetClipboardData(format)));
  }
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  CloseClipboard();

  EXPECT_EQ(order, (std::vector<UINT>{CF_DIB, face, mask}));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].first, "Toolbar Button Face");
  EXPECT_EQ(found[0].second, 1320u);
  EXPECT_EQ(found[1].first, "Toolbar Button Mask");
  EXPECT_EQ(found[1].second, 112u);
}

TEST_F(ClipboardTest, DataBelongsToTheClipboardOnceSet) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  HGLOBAL first = Text("one");
  HGLOBAL second = Text("two");
  SetClipboardData(CF_TEXT, first);
  SetClipboardData(CF_TEXT, second);  // frees the first
  EXPECT_EQ(GlobalSize(first), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GetClipboardData(CF_TEXT), second);
  EmptyClipboard();  // frees the second
  EXPECT_EQ(GlobalFree(second), second);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_EQ(SetClipboardData(CF_TEXT, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  CloseClipboard();
}

TEST_F(ClipboardTest, OnlyTheThreadThatOpenedItMayUseIt) {
  EXPECT_FALSE(EmptyClipboard());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));
  HGLOBAL refused = Text("x");
  EXPECT_EQ(SetClipboardData(CF_TEXT, refused), nullptr);
  GlobalFree(refused);
  EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
  EXPECT_EQ(EnumClipboardFormats(0), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));
  EXPECT_FALSE(CloseClipboard());

  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_TRUE(OpenClipboard(nullptr));  // again on the same thread
  BOOL other_opened = TRUE;
  DWORD other_error = 0;
  std::thread([&] {
    other_opened = OpenClipboard(nullptr);
    other_error = GetLastError();
  }).join();
  EXPECT_FALSE(other_opened);
  EXPECT_EQ(other_error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  ASSERT_TRUE(CloseClipboard());

  std::thread([&] {
    other_opened = OpenClipboard(nullptr);
    if (other_opened) CloseClipboard();
  }).join();
  EXPECT_TRUE(other_opened);
}

TEST_F(ClipboardTest, ThreadsTakingTurnsEachReadBackTheirOwnText) {
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &mismatches] {
      for (int i = 0; i < 200; ++i) {
        while (!OpenClipboard(nullptr)) std::this_thread::yield();
        const std::string text = std::to_string(t) + ":" + std::to_string(i);
        EmptyClipboard();
        SetClipboardData(CF_TEXT, Text(text));
        HANDLE data = GetClipboardData(CF_TEXT);
        if (!data || text != static_cast<const char*>(GlobalLock(data))) ++mismatches;
        GlobalUnlock(data);
        CloseClipboard();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

TEST(GlobalMemory, BlocksAreZeroedSizedLockedAndFreedThroughCheckedHandles) {
  HGLOBAL memory = GlobalAlloc(GHND, 16);
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(GlobalSize(memory), 16u);
  auto* p = static_cast<unsigned char*>(GlobalLock(memory));
  ASSERT_NE(p, nullptr);
  EXPECT_NE(static_cast<void*>(p), memory);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], 0);
  EXPECT_EQ(GlobalLock(memory), p);   // the block does not move
  EXPECT_TRUE(GlobalUnlock(memory));  // one lock left
  EXPECT_FALSE(GlobalUnlock(memory));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));

  EXPECT_EQ(GlobalFree(memory), nullptr);
  EXPECT_EQ(GlobalFree(memory), memory);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GlobalLock(memory), nullptr);
  int not_a_block = 0;
  EXPECT_EQ(GlobalSize(&not_a_block), 0u);
  EXPECT_EQ(GlobalFree(nullptr), nullptr);

  HGLOBAL empty = GlobalAlloc(GMEM_FIXED, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(GlobalSize(empty), 0u);
  EXPECT_NE(GlobalLock(empty), nullptr);
  GlobalFree(empty);
}

}  // namespace
