// The error report dialog: which reports it takes, the request its Send
// writes, and reports delivered to a real qm_sync_service on loopback.

#include "error_report_form.h"

#include <dirent.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "loopback_http_server.h"
#include "service_process.h"
#include "socket_base.h"
#include "temp_dir.h"
#include "window_test_fixture.h"

namespace qm::ui {
namespace {

using namespace std::chrono_literals;
using qm::service::test::run_service_command;
using qm::service::test::ServiceProcess;
using qm::test::HttpReply;
using qm::test::LoopbackHttpServer;

// A report as the add-in builds one after a run: zero-terminated texts.
using namespace std::string_literals;
// The s suffix makes the joined literal a std::string that keeps its zero bytes, so size() counts
// every terminator, the one after "200" included. The literal is split before "200" so that "\0"
// and "200" are not read as a single octal escape.
const std::string kPayload = "10000001\0device\0http://127.0.0.1/sync\0" "200\0"s;

// The report only points into the caller's strings, so user and payload must outlive it. The
// length is the payload's byte count with its zero bytes. The default code is used by tests that
// never look at the code.
error_report MakeReport(const char* user, const std::string& payload, std::int32_t code = 0xA010) {
  return error_report{const_cast<char*>(user), const_cast<char*>(payload.data()),
                      static_cast<std::int32_t>(payload.size()), code};
}

// Each entry in /proc/self/task is one thread of this process; "." and ".." are skipped by their
// leading dot. Returns 0 when the directory cannot be opened.
int ThreadCount() {
  int count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
    closedir(tasks);
  }
  return count;
}

// Each test builds a fresh TForm5 after UseLanguage(1). TypeNote sends real key clicks to Memo1,
// so any limit the editor sets on typed input applies. ClickSend clicks Button2 the way a user
// would.
class ErrorReportFormTest : public qm::test::UiTest {
 protected:
  void SetUp() override {
    UseLanguage(1);
    form_ = std::make_unique<TForm5>();
  }
  void TypeNote(const QString& text) {
    auto* memo = form_->findChild<QPlainTextEdit*>("Memo1");
    memo->setFocus();
    QTest::keyClicks(memo, text);
  }
  void ClickSend() { QTest::mouseClick(form_->findChild<QPushButton*>("Button2"), Qt::LeftButton); }

  std::unique_ptr<TForm5> form_;
};

// The form is shown before each prepare, so a rejected report must both return false and hide the
// form. The null-data case has a nonzero length (10), so only the null pointer can cause the
// rejection.
TEST_F(ErrorReportFormTest, ReportsWithoutUserOrDataAreNotShown) {
  const std::string empty;
  struct Case {
    const char* name;
    error_report report;
    bool null_report;
  } cases[] = {
      {"null report", {}, true},
      {"null user", MakeReport(nullptr, kPayload), false},
      {"empty user", MakeReport("", kPayload), false},
      {"length 0", MakeReport("10000001", empty), false},
      {"null data", error_report{const_cast<char*>("10000001"), nullptr, 10, 1}, false},
  };
  for (Case& c : cases) {
    form_->show();
    EXPECT_FALSE(form_->prepare(c.null_report ? nullptr : &c.report)) << c.name;
    EXPECT_FALSE(form_->isVisible()) << c.name;
  }
}

// The second prepare comes after a note was typed, so it checks that prepare clears the note. The
// code is printed as 0x and eight lowercase hex digits: 0xB01A becomes 0x0000b01a.
TEST_F(ErrorReportFormTest, ShowsTheCodeAndEmptiesTheNote) {
  error_report report = MakeReport("10000001", kPayload, 0xB01A);
  ASSERT_TRUE(form_->prepare(&report));
  TypeNote("old note");
  ASSERT_TRUE(form_->prepare(&report));
  EXPECT_EQ(form_->findChild<QPlainTextEdit*>("Memo1")->toPlainText(), "");
  const QString text = form_->findChild<QLabel*>("Label1")->text();
  EXPECT_TRUE(text.contains(QStringLiteral("错误代码: 0x0000b01a"))) << text.toStdString();
  EXPECT_EQ(form_->windowTitle(), "Report this error to us");
}

// Typing 500 a's and then 20 b's keeps only 12 b's, which makes 512 characters. insertPlainText
// sends no key events, so the paste checks that the cap also holds for inserted text.
TEST_F(ErrorReportFormTest, NoteStopsAt512Characters) {
  error_report report = MakeReport("10000001", kPayload);
  ASSERT_TRUE(form_->prepare(&report));
  auto* memo = form_->findChild<QPlainTextEdit*>("Memo1");
  TypeNote(QString(500, QLatin1Char('a')));
  TypeNote(QString(20, QLatin1Char('b')));
  EXPECT_EQ(memo->toPlainText(), QString(500, QLatin1Char('a')) + QString(12, QLatin1Char('b')));
  memo->insertPlainText(QString(100, QLatin1Char('c')));  // a paste
  EXPECT_EQ(memo->toPlainText().size(), 512);
}

// The request Send writes, read by a scripted server: the report data, then
// the note's bytes; the user id percent-encoded into the query.
TEST_F(ErrorReportFormTest, SendPostsTheDataThenTheNote) {
  // The script answers two requests, one for each Send in the cases below.
  LoopbackHttpServer server;
  server.Script({HttpReply::Make(200, {}, "OK"), HttpReply::Make(200, {}, "OK")});
  form_->set_web_host("127.0.0.1:" + std::to_string(server.port()));
  struct Case {
    const char* note;
    std::string body;
  } cases[] = {{"", kPayload}, {"abc", kPayload + "abc"}};
  for (const Case& c : cases) {
    error_report report = MakeReport("1 & 2/\xD5\xC5", kPayload);
    ASSERT_TRUE(form_->prepare(&report));
    form_->show();
    TypeNote(c.note);
    ClickSend();
    EXPECT_FALSE(form_->isVisible());
    EXPECT_EQ(form_->last_send_result(), 0);
  }
  ASSERT_TRUE(server.WaitForRequests(2));
  const auto requests = server.Requests();
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(requests[i].method, "POST");
    EXPECT_EQ(requests[i].target, "/web/savelog/savelog.jsp?method=post&platform=winoutl&uid=1%20%26%202%2F%D5%C5");
    // The Content-Length counts the payload's zero bytes and then the note's bytes:
    // kPayload.size() for the empty note, three more for "abc".
    EXPECT_EQ(requests[i].header("Content-Length"), std::to_string(cases[i].body.size()));
    EXPECT_EQ(requests[i].body, cases[i].body);
  }
}

// The server has no script, and the 100ms sleep gives any connection time to be accepted. A
// last_send_result of -1 means no send was attempted.
TEST_F(ErrorReportFormTest, CloseSendsNothing) {
  LoopbackHttpServer server;
  form_->set_web_host("127.0.0.1:" + std::to_string(server.port()));
  error_report report = MakeReport("10000001", kPayload);
  ASSERT_TRUE(form_->prepare(&report));
  form_->show();
  QTest::mouseClick(form_->findChild<QPushButton*>("Button1"), Qt::LeftButton);
  EXPECT_FALSE(form_->isVisible());
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(server.ConnectionsAccepted(), 0);
  EXPECT_EQ(form_->last_send_result(), -1);
}

// The rejected report has empty data. The following Send still posts the first report's body and
// uid, so a failed prepare has not cleared the stored report.
TEST_F(ErrorReportFormTest, RejectedReportKeepsThePreviousOne) {
  LoopbackHttpServer server;
  server.Script({HttpReply::Make(200, {}, "OK")});
  form_->set_web_host("127.0.0.1:" + std::to_string(server.port()));
  error_report report = MakeReport("10000001", kPayload);
  ASSERT_TRUE(form_->prepare(&report));
  const std::string empty;
  error_report rejected = MakeReport("10000002", empty);
  ASSERT_FALSE(form_->prepare(&rejected));
  ClickSend();
  ASSERT_TRUE(server.WaitForRequests(1));
  EXPECT_EQ(server.Requests()[0].body, kPayload);
  EXPECT_NE(server.Requests()[0].target.find("uid=10000001"), std::string::npos);
}

TEST_F(ErrorReportFormTest, ServiceNotListening) {
  // Take a free port, then let it go: nothing listens there.
  std::uint16_t port = 0;
  {
    LoopbackHttpServer probe;
    port = probe.port();
  }
  form_->set_web_host("127.0.0.1:" + std::to_string(port));
  error_report report = MakeReport("10000001", kPayload);
  ASSERT_TRUE(form_->prepare(&report));
  form_->show();
  const int threads = ThreadCount();
  const auto start = std::chrono::steady_clock::now();
  ClickSend();
  // Nothing listens on the port, so the connect is refused. Send must return within 5s with
  // SOCKET_ERROR_CONNECT.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_FALSE(form_->isVisible());
  EXPECT_EQ(form_->last_send_result(), SOCKET_ERROR_CONNECT);
  EXPECT_FALSE(form_->receiver_running());
  EXPECT_EQ(ThreadCount(), threads);
  // The report can be sent again once the service is there.
  EXPECT_TRUE(form_->prepare(&report));
}

// Starts a real service process in a temporary data directory for each test and points the form at
// its port. TearDown requires the service to stop with status 0 and prints its log otherwise.
class ErrorReportServiceTest : public ErrorReportFormTest {
 protected:
  void SetUp() override {
    ErrorReportFormTest::SetUp();
    service_ = std::make_unique<ServiceProcess>(data_.path() / "service");
    ASSERT_TRUE(service_->started()) << service_->log();
    form_->set_web_host("127.0.0.1:" + std::to_string(service_->port()));
  }
  void TearDown() override {
    if (service_) {
      EXPECT_EQ(service_->stop(), 0) << service_->log();
    }
  }
  // The "reports" listing once it has `lines` reports (the service stores a
  // report after the client has gone).
  std::string Reports(std::size_t lines) {
    std::string out;
    // Polls the "reports" command every 50ms for up to 20s until the output has at least `lines`
    // newlines. On timeout it returns the last output anyway, so the caller's find fails and
    // prints the listing.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    do {
      out.clear();
      EXPECT_EQ(run_service_command(service_->data_dir(), {"reports"}, &out), 0);
      if (static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n')) >= lines) break;
      std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return out;
  }

  // Members are destroyed in reverse order, so service_ goes before data_ and the data directory
  // outlasts the service object.
  qm::test::TempDir data_;
  std::unique_ptr<ServiceProcess> service_;
};

TEST_F(ErrorReportServiceTest, ReportArrivesWithTheNote) {
  error_report report = MakeReport("10000001", kPayload);
  ASSERT_TRUE(form_->prepare(&report));
  form_->show();
  TypeNote("Sync stopped at 3 of 40");
  ClickSend();
  ASSERT_EQ(form_->last_send_result(), 0);
  const std::string listing = Reports(1);
  // The service shows each zero byte as "|".
  const std::string note = "Sync stopped at 3 of 40";
  // kPayload has 9+7+22+4 = 42 bytes and the note has 23, so the listing reports 65 bytes. The
  // note follows the final "200|" because the note's bytes come right after the data.
  const std::string line = "uid 10000001  winoutl  " + std::to_string(kPayload.size() + note.size()) +
                           " bytes  10000001|device|http://127.0.0.1/sync|200|" + note + "\n";
  EXPECT_NE(listing.find(line), std::string::npos) << listing;
}

// The four reports are sent in order. Each search starts where the previous match ended, so the
// lines must appear in sending order. "100%&uid=evil" has a literal percent sign and a second uid=
// parameter, and both must come back unchanged.
TEST_F(ErrorReportServiceTest, UserIdIsDecodedBackExactly) {
  // "&", "/", a blank and Chinese characters (code page 936) in the user id.
  const char* users[] = {"a&b=c", "x/y z", "\xD5\xC5\xC8\xFD 13800138000", "100%&uid=evil"};
  for (const char* user : users) {
    error_report report = MakeReport(user, kPayload);
    ASSERT_TRUE(form_->prepare(&report));
    ClickSend();
    ASSERT_EQ(form_->last_send_result(), 0) << user;
  }
  const std::string listing = Reports(4);
  std::size_t at = 0;
  for (const char* user : users) {
    const std::string line = std::string("uid ") + user + "  winoutl  " + std::to_string(kPayload.size()) + " bytes  ";
    const std::size_t found = listing.find(line, at);
    EXPECT_NE(found, std::string::npos) << user << "\n" << listing;
    if (found != std::string::npos) at = found + line.size();
  }
}

}  // namespace
}  // namespace qm::ui
