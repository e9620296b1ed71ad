// The mail profile's three stores against qm_sync_service: whole runs of the
// engine through the socket worker and real HTTP. A slow sync sends every
// item up; items edited on another device come down on the next two-way run
// and are visible through qm_mailstore.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "item_generator.h"
#include "mailclient/mailclient.h"
#include "pc_sync_calendar.h"
#include "pc_sync_contact.h"
#include "pc_sync_task.h"
#include "service_process.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "win32/window.h"
#include "wsync_events.h"
#include "wsync_handle.h"
#include "wsync_handle_run.h"

namespace {

using qm::service::test::run_service_command;
using qm::service::test::ServiceProcess;

constexpr const char* kAccount = "10000002";
constexpr const char* kPassword = "secret2";
constexpr int kContacts = 40;
constexpr int kEvents = 20;
constexpr int kTasks = 20;

// Reads in binary mode, so the bytes come back exactly as the tools wrote them, CRLF line ends
// included.
std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class MailProfileAgainstService : public ::testing::Test {
 protected:
  // The account is created in the service's data folder before the service process starts on that
  // folder; RunProfile and SyncFolders both log in as this account.
  void SetUp() override {
    ASSERT_EQ(run_service_command(dir_ / "service", {"account", "create", kAccount, kPassword}), 0);
    service_ = std::make_unique<ServiceProcess>(dir_ / "service");
    ASSERT_TRUE(service_->started()) << service_->log();
    profile_ = (dir_ / "profile.db").string();
    // QM_MAILSTORE points the mail client at this test's own profile.db, and CloseProfile runs
    // after it is set, before any run opens the profile.
    setenv("QM_MAILSTORE", profile_.c_str(), 1);
    qm::mailclient::CloseProfile();
    std::filesystem::create_directories(dir_ / "changes");
  }
  void TearDown() override {
    qm::mailclient::CloseProfile();
    // The service's log is printed only when the test has failed.
    if (HasFailure()) std::cerr << "service log:\n" << service_->log();
  }

  // One run of the engine with the profile's three stores; the result code
  // (0 when the run finished) and the stores' counters.
  struct run_counts {
    std::uint32_t result = 0;
    int adds_confirmed[3] = {};
    int server_replaces[3] = {};
    int server_adds[3] = {};
    int server_failed[3] = {};
  };
  // Builds a fresh application and three adapters for each run, so the counters read at the end
  // cover this run alone.
  run_counts RunProfile() {
    CComPtr<_Application> application = qm::mailclient::CreateApplication();
    pc_sync_contact contacts(application);
    pc_sync_calendar calendar(application);
    pc_sync_task tasks(application);
    ws_db_adapter* adapters[] = {&contacts, &calendar, &tasks};
    const std::uint32_t type_bits[] = {1, 2, 64};
    const char* remote[] = {"cont", "cal", "task"};
    const char* suffix[] = {"_cont", "_cal", "_task"};
    // The configs keep only c_str pointers, so the path strings must live in this array until the
    // handle is deleted.
    std::string paths[3];
    wsync_db_config configs[3];
    for (int i = 0; i < 3; ++i) {
      paths[i] = (dir_ / "changes" / (std::string("dbconf") + suffix[i] + ".tws")).string();
      // Every run uses mode 200; whether it goes slow depends on the change files under changes/,
      // which the first run does not have yet.
      configs[i].sync_mode = 200;
      configs[i].type_bit = type_bits[i];
      configs[i].remote_name = remote[i];
      configs[i].change_file_path = paths[i].c_str();
      configs[i].adapter = adapters[i];
    }
    const std::string url = service_->base_url() + "/sync";
    wsync_account account;
    account.user = kAccount;
    account.password = kPassword;
    account.auth_kind = 1;
    account.server_url = url.c_str();
    account.device_id = "IMEI:mailprofile";
    auto* handle = new wsync_handle;
    run_counts counts;
    // The first store goes to configure and the others to add_database; the loop stops at the
    // first failure.
    bool configured = handle->configure(&account, &configs[0]);
    for (int i = 1; configured && i < 3; ++i) configured = handle->add_database(&configs[i]);
    EXPECT_TRUE(configured);
    MSG message;
    // PeekMessageW gives this thread its message queue before the worker starts, so events posted
    // early are queued rather than lost.
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    EXPECT_EQ(start_sync(nullptr, handle, 0), 0);
    WPARAM end = WSYNC_ERROR;
    // Messages are taken but never dispatched. If GetMessageW returns 0 or -1 before a finish or
    // error event, end stays WSYNC_ERROR.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (message.message == WM_WSYNC_EVENT && (message.wParam == WSYNC_FINISH || message.wParam == WSYNC_ERROR)) {
        end = message.wParam;
        break;
      }
    }
    // A failed run is never reported as 0. It gives the handle's last error, or 0xFFFF when that
    // error is 0; a queue ended by a quit with no error recorded gives 0xFFFF.
    counts.result = end == WSYNC_FINISH ? 0 : (handle->last_error() != 0 ? handle->last_error() : 0xFFFF);
    for (int i = 0; i < 3; ++i) {
      // The counters are copied before the handle is deleted; the adapters stay on the stack until
      // this method returns.
      counts.adds_confirmed[i] = adapters[i]->adds_confirmed;
      counts.server_replaces[i] = adapters[i]->server_replaces_applied;
      counts.server_adds[i] = adapters[i]->server_adds_applied;
      counts.server_failed[i] = adapters[i]->server_failed;
    }
    delete handle;
    return counts;
  }

  // qm_sync_dir as a second device keeping its items as files.
  int SyncFolders(std::string* printed) {
    // A second device with its own device id and its own change folder, so its state never mixes
    // with the profile's.
    std::vector<std::string> args = {"--url", service_->base_url() + "/sync", "--user", kAccount, "--password",
                                     kPassword, "--device-id", "IMEI:folders", "--changes",
                                     (dir_ / "folder-changes").string()};
    // Each kind gets its own folder under device/, which the test later counts and edits file by
    // file.
    for (const char* kind : {"contacts", "calendar", "tasks"}) {
      std::filesystem::create_directories(dir_ / "device" / kind);
      args.push_back("--store");
      args.push_back(std::string(kind) + "=" + (dir_ / "device" / kind).string());
    }
    const int status = qm::test::run_program((qm::test::BinDir() / "qm_sync_dir").string(), args,
                                             (dir_ / "folders.out").string());
    *printed = Slurp(dir_ / "folders.out");
    return status;
  }

  // Every call goes to this test's profile; a nonzero exit fails the test and shows stderr, and
  // stdout is returned.
  std::string Mailstore(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"--profile", profile_};
    all.insert(all.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(qm::test::run_program((qm::test::BinDir() / "qm_mailstore").string(), all,
                                    (dir_ / "mailstore.out").string(), (dir_ / "mailstore.err").string()),
              0)
        << Slurp(dir_ / "mailstore.err");
    return Slurp(dir_ / "mailstore.out");
  }

  // Replaces `from` by `to` in the one file of the device's folder that
  // holds `marker`.
  void EditOnDevice(const char* kind, const std::string& marker, const std::string& from, const std::string& to) {
    // Only the first occurrence of `from` in the matching file is replaced. The ASSERTs leave only
    // this helper, so the test itself goes on.
    int edited = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "device" / kind)) {
      std::string text = Slurp(entry.path());
      if (text.find(marker) == std::string::npos) continue;
      const size_t at = text.find(from);
      ASSERT_NE(at, std::string::npos) << text;
      text.replace(at, from.size(), to);
      std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << text;
      ++edited;
    }
    ASSERT_EQ(edited, 1) << kind << " " << marker;
  }

  // The EntryID of the listed item whose line holds `marker`.
  std::string EntryIdOf(const char* kind, const std::string& marker) {
    const std::string listed = Mailstore({"list", kind});
    std::istringstream lines(listed);
    for (std::string line; std::getline(lines, line);) {
      // The EntryID is the text before the first tab; a line with no tab is returned whole.
      if (line.find(marker) != std::string::npos) return line.substr(0, line.find('\t'));
    }
    ADD_FAILURE() << marker << " not in\n" << listed;
    return {};
  }

  qm::test::TempDir dir_;
  std::unique_ptr<ServiceProcess> service_;
  std::string profile_;
};

TEST_F(MailProfileAgainstService, ASlowSyncSendsEverythingAndEditsFromAnotherDeviceComeDown) {
  const std::pair<const char*, item_kind> kinds[] = {
      {"contacts", item_kind::contact}, {"calendar", item_kind::appointment}, {"tasks", item_kind::task}};
  const int counts[] = {kContacts, kEvents, kTasks};
  // Each kind is generated into numbered .txt files and imported in a single qm_mailstore call, so
  // the profile holds 40 contacts, 20 events and 20 tasks before the first run.
  for (int k = 0; k < 3; ++k) {
    std::vector<std::string> files;
    for (int i = 0; i < counts[k]; ++i) {
      const std::filesystem::path file = dir_ / (std::string(kinds[k].first) + std::to_string(i) + ".txt");
      std::ofstream(file, std::ios::binary) << qm::mailstore::generated_item(kinds[k].second, i);
      files.push_back(file.string());
    }
    std::vector<std::string> args = {"import", kinds[k].first};
    args.insert(args.end(), files.begin(), files.end());
    Mailstore(args);
  }

  // First run: no change files, so a slow sync sending every item.
  run_counts first = RunProfile();
  ASSERT_EQ(first.result, 0u);
  // A slow sync sends every item, so each store confirms as many adds as were imported.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(first.adds_confirmed[k], counts[k]) << kinds[k].first;

  // The other device receives them all.
  std::string printed;
  ASSERT_EQ(SyncFolders(&printed), 0) << printed;
  for (int k = 0; k < 3; ++k) {
    // The other device keeps one file per item, so the file count must equal the number imported.
    const auto files = std::distance(std::filesystem::directory_iterator(dir_ / "device" / kinds[k].first),
                                     std::filesystem::directory_iterator());
    EXPECT_EQ(files, counts[k]) << kinds[k].first << "\n" << printed;
  }

  // A two-way run without changes sends nothing and receives nothing.
  run_counts quiet = RunProfile();
  ASSERT_EQ(quiet.result, 0u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(quiet.adds_confirmed[k], 0) << kinds[k].first;
    EXPECT_EQ(quiet.server_replaces[k], 0) << kinds[k].first;
  }

  // The other device edits one item of each kind and adds a contact.
  EditOnDevice("contacts", "user7@example.com", "TEL;CELL:", "TEL;CELL:+86 139 0000 0007 ");
  EditOnDevice("calendar", "客户拜访 2", "客户拜访 2", "客户拜访改期 2");
  EditOnDevice("tasks", "任务 5 ", "X-COMPLETE:0", "X-COMPLETE:/");
  // A contact that exists only on the device, expected to come down as the profile's one server
  // add.
  std::ofstream(dir_ / "device" / "contacts" / "new.vcf", std::ios::binary)
      << "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8:新;朋友\r\nTEL;CELL:13911112222\r\nEND:VCARD\r\n";
  ASSERT_EQ(SyncFolders(&printed), 0) << printed;

  run_counts second = RunProfile();
  ASSERT_EQ(second.result, 0u);
  // Contacts expect one replace, for user7's edit, and one add, for new.vcf; calendar and tasks
  // expect one replace each.
  EXPECT_EQ(second.server_replaces[0], 1);
  EXPECT_EQ(second.server_adds[0], 1);
  EXPECT_EQ(second.server_replaces[1], 1);
  EXPECT_EQ(second.server_replaces[2], 1);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(second.server_failed[k], 0) << kinds[k].first;

  std::string shown = Mailstore({"show", EntryIdOf("contacts", "user7@example.com")});
  // The expected text is the inserted prefix followed by the start of the generated number,
  // showing that the edit was kept whole.
  EXPECT_NE(shown.find("MobileTelephoneNumber: +86 139 0000 0007 1380013"), std::string::npos) << shown;
  shown = Mailstore({"show", EntryIdOf("contacts", "新, 朋友")});
  EXPECT_NE(shown.find("MobileTelephoneNumber: 13911112222\n"), std::string::npos) << shown;
  shown = Mailstore({"show", EntryIdOf("calendar", "客户拜访改期 2")});
  EXPECT_NE(shown.find("Subject: 客户拜访改期 2\n"), std::string::npos) << shown;
  shown = Mailstore({"show", EntryIdOf("tasks", "任务 5 ")});
  EXPECT_NE(shown.find("Complete: true\n"), std::string::npos) << shown;

  // And the run after that is quiet again: what came down is unchanged.
  run_counts after = RunProfile();
  ASSERT_EQ(after.result, 0u);
  // What came down is not sent back as a change, so the profile confirms no adds and the server
  // applies no replaces.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(after.adds_confirmed[k] + after.server_replaces[k], 0) << kinds[k].first;
}

}  // namespace
