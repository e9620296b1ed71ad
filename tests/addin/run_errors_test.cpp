/*
 * Checks how a run's error code becomes a message or an error report. error_text_for picks the
 * language-table text or marks the code for a report. show_run_error either shows that text in an
 * uncaptioned box or opens the report window, and make_error_report builds the report itself. The
 * fixture binds the test UI library with language 1, so expected texts are rows of that table, and
 * reports made here are released with free_error_report.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "addin_state.h"
#include "addin_test_support.h"
#include "host_recorders.h"
#include "library_bridge.h"
#include "mailclient/mailclient.h"
#include "pc_sync_kinds.h"
#include "pc_sync_mail_stores.h"
#include "qm_text_field.h"
#include "run_errors.h"
#include "ui_recorder/test_ui_library.h"
#include "item_text.h"
#include "windows_version.h"

namespace {

using qm::test::Text;

class RunErrorsTest : public testing::Test {
 protected:
  void SetUp() override {
    reset_bindings();
    qm::test::InstallOptions(qm::test::TestUiLibrary().string());
    ASSERT_TRUE(bind_libraries());
    addin().language_index = 1;
  }
  qm::test::MessageBoxRecorder boxes_;
};

// The zero-terminated texts of a payload.
std::vector<std::string> Texts(const error_report& report) {
  std::vector<std::string> texts;
  std::string current;
  for (int i = 0; i < report.payload_length; ++i) {
    if (report.payload[i] == '\0') {
      texts.push_back(current);
      current.clear();
    } else {
      current += report.payload[i];
    }
  }
  // Text after the last zero is dropped; the run's report below ends with a zero, so nothing is
  // lost there.
  return texts;
}

TEST_F(RunErrorsTest, EachCategoryOfCodeGivesItsMessageOrTheReport) {
  struct Case {
    std::uint32_t code;
    bool report;
    int row;  // 0: no text
  };
  // Each code with its expected result: a text row, a report, or, for row 0 without a report,
  // nothing at all. For example, 0x01000C01 gives the same row 77 as 0x0C01, while 0x01000007 asks
  // for a report.
  const Case cases[] = {
      {0xF3010000, false, 86},  // account empty
      {0xF3020000, false, 87},  {0xF3030000, false, 88}, {0xF3040000, false, 89},
      {0xF1050000, false, 90},  {0xF3060000, false, 91}, {0xF1080000, false, 92},
      {0xF30A0000, false, 46},  {0xF30B0000, false, 94}, {0xF30C0000, false, 95},
      {0xF3090000, false, 0},   // another run is under way: nothing
      {0xC012, false, 67},      // engine detail 18
      {0x0001, false, 52},      {0x000F, false, 66},       {0x0010, false, 46},
      {0x0011, false, 51},      {0x001B, false, 76},       {0x0C01, false, 77},
      {0x0C09, false, 85},      {0x0555, false, 51},
      {0xAC01, false, 77},      // a protocol failure of the connection is told, not reported
      {0xBC02, false, 78},      {0xAC06, false, 82},
      {0xA010, true, 0},        {0xB01A, true, 0},        {0xBC08, true, 0},
      {0x01000007, true, 0},    {0x01000C01, false, 77},
  };
  for (const Case& c : cases) {
    // The code in hex names the failing case.
    SCOPED_TRACE(testing::Message() << std::hex << c.code);
    const run_error_text result = error_text_for(c.code);
    EXPECT_EQ(result.report, c.report);
    EXPECT_EQ(result.text, c.row == 0 ? std::string() : Text(1, c.row));
  }
  EXPECT_EQ(error_text_for(0xF3010000).text, "Account Illegal");
  EXPECT_EQ(error_text_for(0xC012).text, "Account is empty");
}

TEST_F(RunErrorsTest, AMessageIsShownWithoutCaptionAndAReportOpensTheReportWindow) {
  qm::test::TestUi ui;
  ui.Clear();
  show_run_error(nullptr, 0xF3010000);
  // 0xF3090000 shows nothing, so the two calls leave one box.
  show_run_error(nullptr, 0xF3090000);
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].text, u"Account Illegal");
  EXPECT_FALSE(boxes_.Boxes()[0].caption_given);
  EXPECT_TRUE(ui.Calls().empty());

  // A report code shows no box; instead it opens window 5 of the library with the report as data.
  show_run_error(nullptr, 0xA010);
  EXPECT_EQ(ui.Calls(), std::vector<std::string>{"SetQumoWindow 5 1 data"});
  EXPECT_EQ(boxes_.Boxes().size(), 1u);
  // A report with no run: NOUID, the code in decimal, then the code's bytes low first (0x10, 0xA0)
  // and the system version, as the recorder renders them.
  const std::string expected = "NOUID|" + std::to_string(0xA010u) + "|\x10\xA0\\0\\0" + windows_version() + "\\0\\0";
  EXPECT_EQ(ui.Report(), expected);
}

TEST_F(RunErrorsTest, AReportWithoutARunHoldsTheCodeAndTheSystem) {
  error_report report = make_error_report(nullptr, 0x01020304);
  ASSERT_NE(report.user, nullptr);
  EXPECT_STREQ(report.user, "NOUID");
  const std::string system = windows_version();
  ASSERT_FALSE(system.empty());
  // Payload layout: 4 code bytes, the system text, then two zero bytes. 0x01020304 is stored low
  // byte first, as 04 03 02 01.
  ASSERT_EQ(report.payload_length, static_cast<int>(4 + system.size() + 2));
  EXPECT_EQ(std::string(report.payload, 4), std::string("\x04\x03\x02\x01", 4));
  EXPECT_EQ(std::string(report.payload + 4, system.size()), system);
  EXPECT_EQ(std::string(report.payload + 4 + system.size(), 2), std::string("\0\0", 2));
  EXPECT_EQ(report.result_code, 0x01020304);
  free_error_report(report);
}

TEST_F(RunErrorsTest, AReportOfARunHoldsItsAccountStoresSystemAndMailClient) {
  CComPtr<_Application> application = qm::mailclient::CreateApplication();
  pc_sync_general run(application.p, nullptr, addin_run_ui(), pc_sync_mail_stores());
  run.set_trace(nullptr);
  account_settings account{};
  copy_text_field(account.user, "10000001");
  copy_text_field(account.password, "secret1");
  copy_text_field(account.address, "http://127.0.0.1:9/sync");
  copy_text_field(account.device_id, "0123abcd");
  copy_text_field(account.contacts_database, "people");
  copy_text_field(account.calendar_database, "days");
  copy_text_field(account.tasks_database, "todo");
  // The mode appears in the report as the decimal text 201.
  account.sync_mode = 201;
  // No store enabled: the run is prepared and then refused, which is enough
  // for a report.
  ASSERT_EQ(run.start(account), PC_SYNC_NO_STORE);

  // With a run, the user is the run's account rather than NOUID. The payload holds ten
  // zero-terminated texts in this order: account, device id, address, mode, the contacts change
  // file, the three database names, the system version and the mail client's version.
  error_report report = make_error_report(&run, 0xB01A);
  EXPECT_STREQ(report.user, "10000001");
  const std::string change_file = run.registration(PC_SYNC_CONTACTS).change_file_path;
  ASSERT_FALSE(change_file.empty());
  const CComBSTR version = application->GetVersion();
  ASSERT_GT(version.Length(), 0u);
  const std::vector<std::string> expected = {"10000001", "0123abcd", "http://127.0.0.1:9/sync", "201",
                                             change_file, "people", "days", "todo", windows_version(),
                                             qm::pcsync::ansi_from_wide(version.view())};
  EXPECT_EQ(Texts(report), expected);
  EXPECT_EQ(report.payload[report.payload_length - 1], '\0');
  EXPECT_EQ(report.result_code, 0xB01A);
  free_error_report(report);
}

}  // namespace
