/*
 * Tests render_log_record, which fills a layout taken from the language library with a
 * log_record's fields and an id number. SetUp installs the library's string function and points
 * the language index at language_, so changing language_ inside a test switches the table.
 * TearDown clears both globals again. The tests cover the full English layout, the name given for
 * each sync type, code page 936 output, and layouts that cannot take the record.
 */
#include <gtest/gtest.h>

#include <string>

#include "exported_cells.h"
#include "language_library.h"
#include "sync_log_text.h"

namespace {

using qm::ui::log_record;
using qm::ui::render_log_record;

class SyncLogTextTest : public testing::Test {
 protected:
  void SetUp() override {
    __GetLanguageString = qm::test::LoadGetString();
    // The global holds the address of language_, so a later assignment to language_ takes effect
    // without setting the global again.
    __LanguageIndex = &language_;
    ASSERT_NE(__GetLanguageString, nullptr);
  }
  void TearDown() override {
    __GetLanguageString = nullptr;
    __LanguageIndex = nullptr;
  }

  // Each counter gets its own value so that every line shows its source. The fifth counter of each
  // side, 99, appears nowhere in the expected text.
  static log_record Sample() {
    log_record r{};
    r.account = 1860471;
    r.sync_type = 201;
    r.result = 0xBC05;
    // Only elements 0, 1, 3, 4 and 5 appear in the FinishedTime line; the others are not printed.
    r.finish_time = {2026, 12, 3, 9, 14, 5, 30, 500};
    r.contacts.local = {1, 2, 3, 4, 99};
    r.contacts.server = {5, 6, 7, 8, 99};
    r.calendar.local = {9, 10, 11, 12, 99};
    r.calendar.server = {13, 14, 15, 16, 99};
    r.tasks.local = {17, 18, 19, 20, 99};
    r.tasks.server = {21, 22, 23, 24, 99};
    return r;
  }

  // Language 1 gives the English layout shown in the first test.
  int language_ = 1;
};

TEST_F(SyncLogTextTest, FillsTheLayoutInItsOrder) {
  // The id argument 2 becomes LogId:[2].
  const std::string text = render_log_record(Sample(), 2);
  const std::string expected =
      "LogId:[2] --- QM:1860471 (Slow sync)\r\n"
      "FinishedTime: 2026/12/9 14:5\r\n"
      "Result: 0000bc05\r\n"
      "\r\n"
      "Contacts:\r\n"
      "--Local--                  --Server--\r\n"
      "---Add:1                        ---Add:5\r\n"
      "---Mod:2                        ---Mod:6\r\n"
      "---Del:3                        ---Del:7\r\n"
      "---Fail:4                        ---Fail:8\r\n"
      "\r\n"
      "Calendar:\r\n"
      "--Local--                  --Server--\r\n"
      "---Add:9                        ---Add:13\r\n"
      "---Mod:10                        ---Mod:14\r\n"
      "---Del:11                        ---Del:15\r\n"
      "---Fail:12                        ---Fail:16\r\n"
      "\r\n"
      "Task:\r\n"
      "--Local--                  --Server--\r\n"
      "---Add:17                        ---Add:21\r\n"
      "---Mod:18                        ---Mod:22\r\n"
      "---Del:19                        ---Del:23\r\n"
      "---Fail:20                        ---Fail:24\r\n"
      "\r\n"
      "----------------------------------------------------------\r\n";
  EXPECT_EQ(text, expected);
}

TEST_F(SyncLogTextTest, NamesEverySyncType) {
  struct Case {
    int type;
    const char* name;
  };
  // Types 200 to 205 have names; any other value, even 206 or -1, is printed as unknown with its
  // number.
  const Case cases[] = {{200, "(Two-way sync)"},
                        {201, "(Slow sync)"},
                        {202, "(Refresh sync from client only)"},
                        {203, "(One-way sync from client only)"},
                        {204, "(Refresh sync from server only)"},
                        {205, "(One-way sync from server only)"},
                        {207, "(Unknow portocol:[207])"},
                        {206, "(Unknow portocol:[206])"},
                        {-1, "(Unknow portocol:[-1])"}};
  for (const Case& c : cases) {
    log_record r = Sample();
    r.sync_type = c.type;
    EXPECT_NE(render_log_record(r, 1).find(c.name), std::string::npos) << c.type;
  }
}

TEST_F(SyncLogTextTest, ChineseLayoutInCodePage936) {
  language_ = 0;
  const std::string text = render_log_record(Sample(), 1);
  // The rendered bytes are code page 936, so they are turned into UTF-8 before being compared with
  // the literal.
  const std::string shown = qm::test::Utf8FromGbk(text.c_str());
  EXPECT_EQ(shown.rfind("LogId:[1] --- QM:1860471 (双向慢同步)\r\n完成时间: 2026年12月9日 14时5分\r\n同步结果: 0000bc05\r\n", 0), 0u)
      << shown;
}

// Only row 143 gets a short format with four slots; every other row is empty.
const char* ShortLayout(int, int row) { return row == 143 ? "LogId:[%d] %s %s %s\r\n" : ""; }
const char* NoLayout(int, int) { return nullptr; }

TEST_F(SyncLogTextTest, ALayoutThatDoesNotTakeTheRecordGivesNoText) {
  __GetLanguageString = &ShortLayout;
  // A short layout, a null row and a null string function all give an empty string.
  EXPECT_EQ(render_log_record(Sample(), 1), "");
  __GetLanguageString = &NoLayout;
  EXPECT_EQ(render_log_record(Sample(), 1), "");
  __GetLanguageString = nullptr;
  EXPECT_EQ(render_log_record(Sample(), 1), "");
}

}  // namespace
