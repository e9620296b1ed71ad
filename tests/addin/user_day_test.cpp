// A user's day with the product, in the stand-in mail client offscreen with
// the real add-in and libraries against qm_sync_service on loopback: the
// first start opens the wizard, the user registers a new account on its
// registration page (the library pointed at the test's service through
// QM_WEB_HOST) and backs up, items change on both sides, Sync (confirmed)
// makes both ends equal field by field, the log viewer lists the runs,
// closing the mail client runs the shut-down synchronisation before the
// process ends with status 0, and a second profile restores every field.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <fstream>
#include <sstream>

#include "../host/host_fixture.h"
#include "../platform/child_process.h"
#include "addin_test_support.h"
#include "mail_host.h"
#include "mailclient/mailclient.h"
#include "main_window.h"
#include "service_process.h"
#include "sync_log_path.h"
#include <cstring>
#include "win32/process.h"
#include "win32/window.h"

namespace {

namespace fs = std::filesystem;
using qm::host::MailHost;
using qm::service::test::run_service_command;
using qm::service::test::ServiceProcess;
using qm::test::SetOption;

// The account's email and password are typed into the wizard's registration form, and the password
// is later given to the restore run as --password.
constexpr char kEmail[] = "day@example.com";
constexpr char kPassword[] = "secret11";

// Returns the first top-level widget with a matching object name, or nullptr while no such window
// exists, which lets WaitFor poll for a window to appear.
QWidget* Window(const char* name) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == name) return widget;
  }
  return nullptr;
}

template <class T>
T* Find(const char* window, const char* name) {
  QWidget* top = Window(window);
  // Yields nullptr when either the window or its named child is missing.
  return top ? top->findChild<T*>(name) : nullptr;
}

// Polls done every 20 ms until it returns true or ms (30 s by default) has passed. QTest::qWait
// keeps processing events in between, so widgets and queued work can advance while the test waits.
template <class Done>
bool WaitFor(Done done, int ms = 30000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QTest::qWait(20);
  }
  return true;
}

// The service's items of a database as "id<TAB>...<TAB>summary" lines.
std::vector<std::string> ServiceItems(const fs::path& data, const std::string& user, const char* database) {
  std::string out;
  // A failing list command is reported without aborting the test, and whatever lines were written
  // are still returned.
  EXPECT_EQ(run_service_command(data, {"items", "list", user, database}, &out), 0);
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// A contact's main fields, as both ends hold them.
struct ContactFields {
  std::string last;
  std::string first;
  std::string mobile;
  std::string email;
  // The defaulted three-way comparison orders by last, then first, mobile and email, and it also
  // gives the equality that EXPECT_EQ uses. Sorting both ends with it lets the lists be compared
  // whatever order each store keeps.
  auto operator<=>(const ContactFields&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ContactFields& c) {
  return out << "{" << c.last << ";" << c.first << ";" << c.mobile << ";" << c.email << "}";
}

std::string Ascii(std::u16string_view text) {
  std::string out;
  // Each UTF-16 code unit below 0x80 is kept and any other becomes '?', so a non-ASCII name only
  // matches an expected string that has '?' in that place.
  for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// Always returns at least one part. For example, "a;;b" split on ';' gives {"a", "", "b"}, and ""
// gives {""}. This is why callers may read parts[0] without checking the size.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1) {
    parts.push_back(text.substr(start, at - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

// The contacts of the mail profile, sorted.
std::vector<ContactFields> ProfileContacts() {
  CComPtr<_Application> app = qm::mailclient::CreateApplication();
  CComPtr<_Items> items = app->GetNamespace(CComBSTR(u"MAPI"))->GetDefaultFolder(olFolderContacts)->GetItems();
  std::vector<ContactFields> contacts;
  // Walks the items with GetFirst and GetNext until a null item ends the list, taking each item as
  // a contact.
  for (CComPtr<IDispatch> item = items->GetFirst(); item; item = items->GetNext()) {
    CComQIPtr<_ContactItem> contact(item.p);
    contacts.push_back({Ascii(contact->GetLastName().view()), Ascii(contact->GetFirstName().view()),
                        Ascii(contact->GetMobileTelephoneNumber().view()), Ascii(contact->GetEmail1Address().view())});
  }
  std::sort(contacts.begin(), contacts.end());
  return contacts;
}

// The task subjects of the mail profile, sorted.
std::vector<std::string> ProfileTasks() {
  CComPtr<_Application> app = qm::mailclient::CreateApplication();
  CComPtr<_Items> items = app->GetNamespace(CComBSTR(u"MAPI"))->GetDefaultFolder(olFolderTasks)->GetItems();
  std::vector<std::string> subjects;
  for (CComPtr<IDispatch> item = items->GetFirst(); item; item = items->GetNext()) {
    CComQIPtr<_TaskItem> task(item.p);
    subjects.push_back(Ascii(task->GetSubject().view()));
  }
  std::sort(subjects.begin(), subjects.end());
  return subjects;
}

// The service's items of a database as property lines, one vector per
// object: folded lines joined, "NAME;PARAMS:VALUE" kept whole.
std::vector<std::vector<std::string>> ServiceObjects(const fs::path& data, const std::string& user,
                                                     const char* database) {
  std::string out;
  EXPECT_EQ(run_service_command(data, {"items", "export", user, database}, &out), 0);
  std::vector<std::vector<std::string>> objects;
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    // Strips a trailing carriage return, so CRLF export lines compare like plain ones.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A line starting with a space or tab continues the previous property. Its first character is
    // dropped and the rest is appended, so a folded value is rejoined before it is split on ':'.
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !lines.empty()) {
      lines.back() += line.substr(1);
    } else if (!line.empty()) {
      lines.push_back(line);
    }
  }
  int depth = 0;
  for (const std::string& line : lines) {
    // Only a BEGIN met at depth 0 starts a new object, so nested BEGIN/END blocks stay inside the
    // enclosing one. The END line is pushed before depth drops, so each object runs from its BEGIN
    // to its matching END. Lines outside any block are dropped.
    if (line.rfind("BEGIN:", 0) == 0 && depth++ == 0) objects.emplace_back();
    if (depth > 0) objects.back().push_back(line);
    if (line.rfind("END:", 0) == 0) --depth;
  }
  return objects;
}

std::vector<ContactFields> ServiceContacts(const fs::path& data, const std::string& user) {
  std::vector<ContactFields> contacts;
  for (const std::vector<std::string>& card : ServiceObjects(data, user, "cont")) {
    ContactFields fields;
    for (const std::string& line : card) {
      const std::size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      const std::vector<std::string> head = Split(line.substr(0, colon), ';');
      const std::string value = line.substr(colon + 1);
      // N holds last;first. "N:Johnson;Katherine" gives last Johnson and first Katherine, while a
      // value without ';' sets only last.
      if (head[0] == "N") {
        const std::vector<std::string> parts = Split(value, ';');
        fields.last = parts[0];
        if (parts.size() > 1) fields.first = parts[1];
      } else if (head[0] == "TEL" && std::find(head.begin(), head.end(), "CELL") != head.end()) {
        fields.mobile = value;
      } else if (head[0] == "EMAIL" && fields.email.empty()) {
        fields.email = value;
      }
    }
    contacts.push_back(fields);
  }
  std::sort(contacts.begin(), contacts.end());
  return contacts;
}

std::vector<std::string> ServiceTasks(const fs::path& data, const std::string& user) {
  std::vector<std::string> subjects;
  for (const std::vector<std::string>& object : ServiceObjects(data, user, "task")) {
    for (const std::string& line : object) {
      // Matches SUMMARY with or without parameters and keeps the text after the first ':'.
      if (line.rfind("SUMMARY", 0) == 0 && line.find(':') != std::string::npos) {
        subjects.push_back(line.substr(line.find(':') + 1));
      }
    }
  }
  std::sort(subjects.begin(), subjects.end());
  return subjects;
}

long ProfileCount(OlDefaultFolders folder) {
  CComPtr<_Application> app = qm::mailclient::CreateApplication();
  return app->GetNamespace(CComBSTR(u"MAPI"))->GetDefaultFolder(folder)->GetItems()->GetCount();
}

std::size_t LogRecords() {
  // Counts whole 148-byte records. The stream opens at its end, so tellg gives the file size: 296
  // bytes give 2. A log that cannot be opened counts as 0, and a partial trailing record is not
  // counted.
  std::ifstream log(sync_log_path(), std::ios::binary | std::ios::ate);
  return log ? static_cast<std::size_t>(log.tellg()) / 148 : 0;
}

class UserDay : public qm::test::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // Replaces the process-exit handler with one that only records the exit code, so the mail
    // client's shut-down can be observed while the test goes on. The previous handler is kept so
    // TearDown can restore it.
    previous_exit_ = qm::platform::SetExitProcessHandler([this](UINT code) { exits_.push_back(static_cast<int>(code)); });
  }
  void TearDown() override {
    // The test body sets QM_WEB_HOST, so it is removed here before the next test runs.
    unsetenv("QM_WEB_HOST");
    qm::platform::SetExitProcessHandler(previous_exit_);
    HostTest::TearDown();
  }
  std::vector<int> exits_;
  qm::platform::ExitProcessHandler previous_exit_;
};

TEST_F(UserDay, WizardBackupEditsSyncLogAndShutDownRun) {
  const fs::path data = dir_ / "service";
  fs::create_directories(data);
  ServiceProcess service(data);
  ASSERT_TRUE(service.started()) << service.log();
  // The wizard's registration goes to this service's web host.
  setenv("QM_WEB_HOST", ("127.0.0.1:" + std::to_string(service.port())).c_str(), 1);

  const fs::path bin = qm::test::BinDir();
  // Registers the add-in library silently with the regsvr32 tool from the bin directory, and
  // requires exit code 0 before anything is started.
  ASSERT_EQ(qm::test::RunChild({(bin / "regsvr32").string(), "/s", (bin / "qm_sync_ouladin.so").string()}).exitCode,
            0);
  qm::test::InstallOptions(qm::test::FormLibrary());
  SetOption("FirstUse", 1u);
  SetOption("AtShutDown", 1u);
  SetOption("Path", (dir_ / "install").string());
  // The server of this test: read from the registry once "AutoSave" exists
  // (without it a fresh install uses the built-in default server).
  SetOption("AutoSave", 0u);
  SetOption("Address", service.base_url() + "/sync");
  SetOption("Port", static_cast<std::uint32_t>(service.port()));
  {
    CComPtr<_Application> app = qm::mailclient::CreateApplication();
    // Three contacts share one mobile number and only Grace has an email. Together with the task,
    // these are what the backup must send: 3 contacts and 1 task.
    for (const char16_t* name : {u"Ada", u"Grace", u"Alan"}) {
      CComQIPtr<_ContactItem> contact(app->CreateItem(olContactItem).p);
      contact->PutFirstName(CComBSTR(name));
      contact->PutMobileTelephoneNumber(CComBSTR(u"13800000000"));
      if (std::u16string_view(name) == u"Grace") contact->PutEmail1Address(CComBSTR(u"grace@example.com"));
      contact->Save();
    }
    CComQIPtr<_TaskItem> task(app->CreateItem(olTaskItem).p);
    task->PutSubject(CComBSTR(u"Send the report"));
    task->Save();
  }

  MailHost host;
  host.Start();
  // First start: the wizard is up. The user is new: accept the terms,
  // register an account, remember it, go on to the backup page and back up.
  ASSERT_TRUE(WaitFor([] { return Window("Form4") && Window("Form4")->isVisible(); }));
  EXPECT_EQ(qm::test::OptionDword("FirstUse"), 0);
  QTest::mouseClick(Find<QPushButton>("Form4", "Button3"), Qt::LeftButton);
  QTest::mouseClick(Find<QPushButton>("Form4", "Button1"), Qt::LeftButton);
  QWidget* panel3 = Find<QWidget>("Form4", "Panel3");
  ASSERT_NE(panel3, nullptr);
  // Panel3 must be shown inside Form4 after the two clicks, before the form fields are filled.
  ASSERT_TRUE(panel3->isVisibleTo(Window("Form4")));
  QTest::keyClicks(Find<QLineEdit>("Form4", "Edit6"), "13912345678");
  QTest::keyClicks(Find<QLineEdit>("Form4", "Edit1"), kEmail);
  QTest::keyClicks(Find<QLineEdit>("Form4", "Edit2"), kPassword);
  QTest::keyClicks(Find<QLineEdit>("Form4", "Edit3"), kPassword);
  Find<QComboBox>("Form4", "ComboBox1")->setCurrentIndex(55);
  QTest::mouseClick(Find<QPushButton>("Form4", "Button5"), Qt::LeftButton);
  QWidget* panel4 = Find<QWidget>("Form4", "Panel4");
  ASSERT_NE(panel4, nullptr);
  // After Button5 the test waits up to 30 s for Panel4 to be shown with Form4 enabled again, and
  // prints the service log if that never happens.
  ASSERT_TRUE(WaitFor([panel4] { return panel4->isVisibleTo(Window("Form4")) && Window("Form4")->isEnabled(); }))
      << service.log();
  // Edit4 must now hold a non-empty, all-digit user name, and Edit5 must hold the typed password.
  const std::string user = Find<QLineEdit>("Form4", "Edit4")->text().toStdString();
  ASSERT_FALSE(user.empty());
  EXPECT_EQ(user.find_first_not_of("0123456789"), std::string::npos) << user;
  EXPECT_EQ(Find<QLineEdit>("Form4", "Edit5")->text(), kPassword);
  ASSERT_EQ(boxes_->Boxes().size(), 1u);
  // Exactly one message box has appeared so far. Its text is the fixed registration message
  // followed by the user name. The digits are ASCII, so copying them char by char into a u16string
  // is exact.
  EXPECT_EQ(boxes_->Boxes()[0].text, u"注册成功!\r\n请牢记:" + std::u16string(user.begin(), user.end()));
  {
    std::string accounts;
    // The service's own account list must name the new user, which shows the registration reached
    // this service.
    ASSERT_EQ(run_service_command(data, {"account", "list"}, &accounts), 0);
    EXPECT_NE(accounts.find(user), std::string::npos) << accounts;
  }
  Find<QCheckBox>("Form4", "CheckBox1")->setChecked(true);
  QTest::mouseClick(Find<QPushButton>("Form4", "Button6"), Qt::LeftButton);
  // With CheckBox1 checked, Button6 must store the user name in the User option.
  EXPECT_EQ(qm::test::OptionString("User"), user);
  QTest::mouseClick(Find<QPushButton>("Form4", "BitBtn1"), Qt::LeftButton);
  // BitBtn1 starts the backup, and the wait ends once the log holds exactly one record.
  ASSERT_TRUE(WaitFor([] { return LogRecords() == 1; })) << service.log();
  std::ifstream log(sync_log_path(), std::ios::binary);
  std::string record((std::istreambuf_iterator<char>(log)), {});
  std::int32_t result = -1;
  // Reads 4 bytes at offset 8 of the first record as a 32-bit result, which must be 0. memcpy
  // avoids an unaligned access.
  std::memcpy(&result, record.data() + 8, 4);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(boxes_->Boxes().size(), 1u);
  QWidget* panel7 = Find<QWidget>("Form4", "Panel7");
  ASSERT_NE(panel7, nullptr);
  EXPECT_TRUE(WaitFor([panel7] { return panel7->isVisibleTo(Window("Form4")); }));
  // The service now holds all three contacts and the one task, and the backup added no message
  // box.
  EXPECT_EQ(ServiceItems(data, user, "cont").size(), 3u);
  EXPECT_EQ(ServiceItems(data, user, "task").size(), 1u);

  // Changes on both sides: a contact deleted and one added here, one added
  // on the service.
  {
    CComPtr<_Application> app = qm::mailclient::CreateApplication();
    CComPtr<_Items> contacts = app->GetNamespace(CComBSTR(u"MAPI"))->GetDefaultFolder(olFolderContacts)->GetItems();
    // Deletes whichever contact the store lists first; the expected lists below show that this is
    // Ada.
    CComQIPtr<_ContactItem> first(contacts->GetFirst().p);
    first->Delete();
    CComQIPtr<_ContactItem> added(app->CreateItem(olContactItem).p);
    added->PutFirstName(CComBSTR(u"Edsger"));
    added->Save();
  }
  const fs::path card = dir_ / "katherine.vcf";
  // A vCard 2.1 with CRLF line ends is written to a file and imported straight into the user's
  // contact database on the service, giving a change the profile has not seen.
  std::ofstream(card) << "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Johnson;Katherine\r\nEMAIL;INTERNET:katherine@example.org\r\nEND:VCARD\r\n";
  ASSERT_EQ(run_service_command(data, {"items", "import", user, "cont", card.string()}), 0);

  // Sync from the toolbar, confirmed.
  auto toolbar = host.barSet().Find(u"Qumo 2008")->controls()->controls()[0];
  // The answer is queued before the click because the confirmation box appears during the click;
  // IDOK lets the sync go ahead.
  boxes_->Answer(IDOK);
  ASSERT_TRUE(toolbar->Click());
  ASSERT_TRUE(WaitFor([] { return LogRecords() == 2; })) << service.log();
  const std::vector<std::string> held = ServiceItems(data, user, "cont");
  // The 3 backed-up contacts, minus Ada, plus Edsger added here and Katherine added on the
  // service, give 4 on each end.
  EXPECT_EQ(held.size(), 4u);
  EXPECT_EQ(ProfileCount(olFolderContacts), 4);
  auto holds = [&held](const char* text) {
    return std::any_of(held.begin(), held.end(), [text](const std::string& line) { return line.find(text) != std::string::npos; });
  };
  // Both ends hold the same contacts and tasks, field by field.
  const std::vector<ContactFields> expected = {
      {"", "Alan", "13800000000", ""},
      {"", "Edsger", "", ""},
      {"", "Grace", "13800000000", "grace@example.com"},
      {"Johnson", "Katherine", "", "katherine@example.org"}};
  // expected is written in sorted order. The empty last name sorts before Johnson, and among the
  // empty last names the first names sort Alan < Edsger < Grace.
  EXPECT_EQ(ProfileContacts(), expected);
  EXPECT_EQ(ServiceContacts(data, user), expected);
  EXPECT_EQ(ProfileTasks(), std::vector<std::string>{"Send the report"});
  EXPECT_EQ(ServiceTasks(data, user), std::vector<std::string>{"Send the report"});
  EXPECT_TRUE(holds("Edsger"));
  EXPECT_TRUE(holds("Katherine"));
  // The local deletion of Ada must have reached the service, and Katherine, added only on the
  // service, must now be in the profile.
  EXPECT_FALSE(holds("Ada"));
  {
    CComPtr<_Application> app = qm::mailclient::CreateApplication();
    CComPtr<_Items> contacts = app->GetNamespace(CComBSTR(u"MAPI"))->GetDefaultFolder(olFolderContacts)->GetItems();
    bool katherine = false;
    for (CComPtr<IDispatch> item = contacts->GetFirst(); item; item = contacts->GetNext()) {
      CComQIPtr<_ContactItem> contact(item.p);
      katherine = katherine || std::u16string(contact->GetFirstName().view()) == u"Katherine";
    }
    EXPECT_TRUE(katherine);
  }

  // The log viewer lists both runs.
  auto menu = host.barSet().Find(u"Qumo 2008")->controls()->controls()[1]->popup_controls()->controls();
  // Clicks the fourth control of the popup on the second toolbar control, which must open a
  // visible SyncLog window.
  ASSERT_TRUE(menu[3]->Click());
  ASSERT_TRUE(WaitFor([] { return Window("SyncLog") && Window("SyncLog")->isVisible(); }));

  // Closing: the shut-down run, then the process would end with 0.
  SendMessageW(host.window()->handle(), WM_CLOSE, 0, 0);
  // No exit has been recorded when WM_CLOSE returns. The exit code arrives later, after the
  // shut-down run, and it must be 0 and recorded only once.
  EXPECT_TRUE(exits_.empty());
  ASSERT_TRUE(WaitFor([this] { return !exits_.empty(); })) << service.log();
  EXPECT_EQ(exits_, std::vector<int>{0});
  // Three records are expected: the backup, the toolbar sync and the shut-down run.
  EXPECT_EQ(LogRecords(), 3u);
  const auto boxes = boxes_->Boxes();
  ASSERT_GE(boxes.size(), 2u);
  // Every box after the registration one must carry the confirmation text that the toolbar sync
  // was answered with.
  for (std::size_t i = 1; i < boxes.size(); ++i) EXPECT_EQ(boxes[i].text, u"你确定要进行同步吗?");

  // A second profile (another computer of the same user) restores
  // everything with a slow sync of the same account.
  std::vector<std::string> env;
  // Copies this process's environment without any QM_MAILSTORE entry (13 is the length of
  // "QM_MAILSTORE="), then points the child at a fresh second.db so the restore fills an empty
  // store.
  for (char** at = environ; *at != nullptr; ++at) {
    if (std::strncmp(*at, "QM_MAILSTORE=", 13) != 0) env.emplace_back(*at);
  }
  const fs::path second = dir_ / "second.db";
  env.push_back("QM_MAILSTORE=" + second.string());
  // Restores the same account with only the password given. Exit code 0 is required, and both
  // output streams are printed on failure.
  const auto restore = qm::test::RunChild(
      {(bin / "qm_sync_run").string(), "--kind", "restore", "--password", kPassword, "--quiet"}, env);
  EXPECT_EQ(restore.exitCode, 0) << restore.out << restore.err;
  EXPECT_NE(restore.out.find("(201)"), std::string::npos) << restore.out;
  // This process is also switched to the second store, and its open profile is closed. After that,
  // the counts and fields must match the first profile exactly.
  setenv("QM_MAILSTORE", second.c_str(), 1);
  qm::mailclient::CloseProfile();
  EXPECT_EQ(ProfileCount(olFolderContacts), 4);
  EXPECT_EQ(ProfileCount(olFolderTasks), 1);
  EXPECT_EQ(ProfileContacts(), expected);
  EXPECT_EQ(ProfileTasks(), std::vector<std::string>{"Send the report"});
}

}  // namespace
