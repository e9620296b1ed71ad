// The run driver and its four kinds with test stores: the refusals of a
// start in their order, the modes each kind forces, the override record,
// one run at a time, the end of a run and what each kind reports, the
// background retries and the process end after a shut-down run.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host_recorders.h"
#include "pc_sync_kinds.h"
#include "qm_text_field.h"
#include "qumo_log.h"
#include "registry_fixture.h"
#include "run_ui_recorder.h"
#include "test_adapter.h"
#include "win32/process.h"
#include "win32/window.h"
#include "wsync_counters.h"
#include "wsync_events.h"

namespace {

using qm::test::run_ui_recorder;
using qm::test::test_adapter;

// Hands each start a fresh test adapter and keeps, in creation order, every adapter and the
// application pointer it was made with, so tests can check what a start passed in.
class test_store_factory : public pc_sync_store_factory {
 public:
  // These are non-owning pointers: the unique_ptr returned by create carries ownership to the
  // caller.
  std::vector<test_adapter*> made;
  std::vector<void*> applications;
  std::unique_ptr<ws_db_adapter> create(pc_sync_store_kind, void* application) override {
    auto store = std::make_unique<test_adapter>();
    made.push_back(store.get());
    applications.push_back(application);
    return store;
  }
  // Only the store made third from last reports "12.0.6423". With five stores made, that is
  // made[2]. The override test reads this version back from the run.
  std::string client_version(const ws_db_adapter& store) override {
    return store_is_first(store) ? "12.0.6423" : "other";
  }

 private:
  // Compares addresses, not contents. With fewer than three stores made, no store matches.
  bool store_is_first(const ws_db_adapter& store) const {
    return made.size() >= 3 && &store == made[made.size() - 3];
  }
};

// A loopback port: refusing connections (bound, not listening) or taking
// them and never answering (listening, never accepting).
class LoopbackPort {
 public:
  // Binding to port 0 lets the system pick a free loopback port, which getsockname reads back.
  // When not listening, a connect is refused. When listening with a backlog of 4 but never
  // accepting, the system completes the connection and no byte ever comes back.
  explicit LoopbackPort(bool listening) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    if (listening) listen(fd_, 4);
  }
  ~LoopbackPort() { close(); }
  // Sets the descriptor to -1 after closing, so the destructor does nothing after an explicit
  // close. Closing a listening socket resets connections still waiting in its queue.
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/sync"; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Builds an account that passes every check at start. User and password default to the saved pair,
// all three stores are on and the mode is 200. Tests change single fields from here.
account_settings Account(const std::string& url, const char* user = "10000001",
                         const char* password = "secret1") {
  account_settings account{};
  copy_text_field(account.user, user);
  copy_text_field(account.password, password);
  copy_text_field(account.address, url);
  copy_text_field(account.device_id, "IMEI:0001");
  copy_text_field(account.contacts_database, "cont");
  copy_text_field(account.calendar_database, "cal");
  copy_text_field(account.tasks_database, "task");
  account.sync_mode = 200;
  account.sync_contacts = account.sync_calendar = account.sync_tasks = 1;
  return account;
}

// Dispatches this thread's messages until `done` holds or the limit passes.
bool PumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  // `done` is tested before the deadline, so a condition that already holds returns true even with
  // a zero limit.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    MSG message;
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      // WM_QUIT is taken off the queue but not dispatched, because destroying a driver posts it
      // and the pump must keep going. An empty queue sleeps 2 ms rather than spinning.
      if (message.message != WM_QUIT) DispatchMessageW(&message);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  return true;
}

// Each test gets a fresh UI recorder and store factory. The log, the current run and the exit flag
// are module-wide and outlive a test, which is why SetUp and TearDown reset them.
class RunDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    // Deleting LastSyncTime lets a test tell whether its own run wrote it.
    qm::test::CreateKey(HKEY_CURRENT_USER, qm::test::kOptions);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, qm::test::kOptions, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
      RegDeleteValueA(key, "LastSyncTime");
      RegCloseKey(key);
    }
    // Clears the flag in case an earlier test in this process set it.
    pc_sync::set_exit_after_run(false);
    // The module log is shared, so this marks where this test's records begin.
    log_start_ = qumo_log::instance().count();
  }
  void TearDown() override {
    // A run left current by a failed test must not leak into the next.
    PumpUntil([] { return pc_sync::current_run() == nullptr; }, std::chrono::seconds(5));
  }

  template <typename Kind>
  std::unique_ptr<Kind> Make() {
    // Every kind is built on the same application_ address, recorder and factory, which is how
    // tests see the application pointer reach the stores.
    auto run = std::make_unique<Kind>(&application_, nullptr, ui_, stores_);
    run->set_trace(nullptr);
    return run;
  }
  // Posts the final event of the current run as the engine would, with a
  // handle of the given result.
  void PostEnd(pc_sync& run, WPARAM event, std::uint32_t result = 0) {
    // The handle is heap-allocated and passed in LPARAM, and the test keeps no pointer to it. The
    // default result of 0 gives a run that finishes without error.
    auto* handle = new wsync_handle;
    handle->set_last_error(result);
    ASSERT_TRUE(PostMessageW(run.window(), WM_WSYNC_EVENT, event, reinterpret_cast<LPARAM>(handle)));
  }
  // Records the test's runs appended to the module's log.
  std::size_t LogCount() const { return qumo_log::instance().count() - log_start_; }
  // Index 0 is this test's first record, not the log's first.
  const sync_log_record& Record(std::size_t index) const {
    return *qumo_log::instance().get(static_cast<long>(log_start_ + index));
  }
  std::size_t log_start_ = 0;

  int application_ = 0;
  run_ui_recorder ui_;
  test_store_factory stores_;
};

TEST_F(RunDriver, EachDriverHasAHiddenWindowOfTheSharedClass) {
  auto general = Make<pc_sync_general>();
  auto backup = Make<pc_sync_backup>();
  EXPECT_EQ(general->status(), PC_SYNC_OK);
  EXPECT_EQ(backup->status(), PC_SYNC_OK);
  EXPECT_TRUE(IsWindow(general->window()));
  // Each driver gets its own window even though both use one class.
  EXPECT_NE(general->window(), backup->window());
  const HWND window = general->window();
  general.reset();
  backup.reset();
  EXPECT_FALSE(IsWindow(window));
  // The class went with the last window and is registered again.
  auto again = Make<pc_sync_comeback>();
  EXPECT_EQ(again->status(), PC_SYNC_OK);
  EXPECT_TRUE(IsWindow(again->window()));
}

TEST_F(RunDriver, AStartIsRefusedWithTheFirstMissingValueAndNoEngineObject) {
  LoopbackPort port(false);
  // Each case clears its field together with fields that are checked later, so the expected code
  // shows which check comes first. For example, "user and password empty" gives USER_EMPTY rather
  // than PASSWORD_EMPTY, so the user is checked before the password, and the URL before the device
  // id. The "../x" user fails at the path change, and NO_STORE comes only after all text checks
  // pass.
  const struct {
    const char* name;
    std::function<void(account_settings&)> change;
    std::uint32_t code;
  } cases[] = {
      {"user and password empty", [](account_settings& a) { a.user[0] = a.password[0] = 0; },
       PC_SYNC_USER_EMPTY},
      {"password empty", [](account_settings& a) { a.password[0] = 0; }, PC_SYNC_PASSWORD_EMPTY},
      {"URL and device empty", [](account_settings& a) { a.address[0] = a.device_id[0] = 0; },
       PC_SYNC_URL_EMPTY},
      {"device id empty", [](account_settings& a) { a.device_id[0] = 0; }, PC_SYNC_DEVICE_ID_EMPTY},
      {"user is a path", [](account_settings& a) { copy_text_field(a.user, "../x"); },
       PC_SYNC_CHANGE_PATH_FAILED},
      {"every store off",
       [](account_settings& a) { a.sync_contacts = a.sync_calendar = a.sync_tasks = 0; },
       PC_SYNC_NO_STORE},
  };
  // One driver serves every case, so a refused start must leave nothing behind for the next one:
  // no handle and no current run.
  auto run = Make<pc_sync_general>();
  for (const auto& c : cases) {
    account_settings account = Account(port.url());
    c.change(account);
    EXPECT_EQ(run->start(account), c.code) << c.name;
    EXPECT_EQ(run->status(), c.code) << c.name;
    EXPECT_EQ(run->handle(), nullptr) << c.name;
    EXPECT_EQ(pc_sync::current_run(), nullptr) << c.name;
  }
  // No refused start shows progress or appends a log record.
  EXPECT_TRUE(ui_.calls.empty());
  EXPECT_EQ(LogCount(), 0u);
  // The stores are made on the application object for every start.
  ASSERT_FALSE(stores_.applications.empty());
  EXPECT_EQ(stores_.applications.front(), &application_);
}

TEST_F(RunDriver, EachKindForcesItsModeOnAllThreeStores) {
  // The columns give what each kind must write into every store's registration for the configured
  // mode. General keeps 200, 201, 202 and 206 and turns 199, 0 and 207 into 201. Background always
  // uses 200, backup 203 and restore 201.
  const struct {
    std::uint32_t configured;
    std::uint32_t general, background, backup, restore;
  } cases[] = {
      {200, 200, 200, 203, 201}, {201, 201, 200, 203, 201}, {202, 202, 200, 203, 201},
      {206, 206, 200, 203, 201}, {199, 201, 200, 203, 201}, {0, 201, 200, 203, 201},
      {207, 201, 200, 203, 201},
  };
  auto general = Make<pc_sync_general>();
  auto background = Make<pc_sync_background>();
  auto backup = Make<pc_sync_backup>();
  auto restore = Make<pc_sync_comeback>();
  for (const auto& c : cases) {
    account_settings account = Account("http://127.0.0.1:1/sync");
    account.sync_mode = c.configured;
    account.sync_contacts = account.sync_calendar = account.sync_tasks = 0;  // prepare, never run
    const std::pair<pc_sync*, std::uint32_t> kinds[] = {
        {general.get(), c.general}, {background.get(), c.background}, {backup.get(), c.backup},
        {restore.get(), c.restore}};
    for (const auto& [run, mode] : kinds) {
      // With no store enabled, the start still fills in the registrations before refusing, so the
      // forced modes can be read without any engine object.
      ASSERT_EQ(run->start(account), PC_SYNC_NO_STORE);
      for (const auto kind : {PC_SYNC_CONTACTS, PC_SYNC_CALENDAR, PC_SYNC_TASKS}) {
        EXPECT_EQ(run->registration(kind).sync_mode, mode) << "configured " << c.configured;
      }
    }
  }
  // The override's mode rules a general run.
  account_settings account = Account("http://127.0.0.1:1/sync");
  account.sync_contacts = account.sync_calendar = account.sync_tasks = 0;
  // The override differs from the saved account only in its mode, and the general kind takes 202
  // from it.
  account_settings override = account;
  override.sync_mode = 202;
  general->start(account, &override);
  EXPECT_EQ(general->registration(PC_SYNC_TASKS).sync_mode, 202u);
}

TEST_F(RunDriver, AnOverrideRecordSuppliesTheRunButTheDeviceIdIsTheSavedOne) {
  // A service that takes the connection and never answers keeps the run
  // under way while the test looks at it.
  LoopbackPort silent(true);
  // The saved record points at port 1 with password "saved", so each value read back shows whether
  // it came from the override or from the saved record.
  account_settings account = Account("http://127.0.0.1:1/sync", "10000001", "saved");
  account_settings override = Account(silent.url(), "20000002", "typed");
  copy_text_field(override.device_id, "IMEI:typed");
  copy_text_field(override.contacts_database, "people");
  copy_text_field(override.tasks_database, "todo");
  override.sync_calendar = override.sync_tasks = 0;
  auto run = Make<pc_sync_general>();
  // The run becomes current as soon as start returns OK, before any event arrives.
  ASSERT_EQ(run->start(account, &override), PC_SYNC_OK);
  EXPECT_EQ(pc_sync::current_run(), run.get());
  ASSERT_NE(run->handle(), nullptr);
  EXPECT_EQ(run->handle()->database_count(), 1u);  // only contacts, the override's flags
  EXPECT_STREQ(run->account().user, "20000002");
  EXPECT_STREQ(run->account().password, "typed");
  EXPECT_EQ(run->account().server_url, silent.url());
  // The saved account's device id wins over the override's "IMEI:typed".
  EXPECT_STREQ(run->account().device_id, "IMEI:0001");
  EXPECT_STREQ(run->registration(PC_SYNC_CONTACTS).remote_name, "people");
  // Remote names follow the override even for tasks, which the override switches off.
  EXPECT_STREQ(run->registration(PC_SYNC_TASKS).remote_name, "todo");
  EXPECT_EQ(run->registration(PC_SYNC_CALENDAR).type_bit, 2u);
  EXPECT_EQ(run->registration(PC_SYNC_TASKS).type_bit, 64u);
  // The path takes the override's user. Its file name keeps "cont" even though the override's
  // contacts name is "people".
  EXPECT_NE(std::string(run->registration(PC_SYNC_CONTACTS).change_file_path).find("/User/20000002/dbconf_cont.tws"),
            std::string::npos);
  EXPECT_EQ(run->client_version(), "12.0.6423");

  // The connection closed by the service ends the run: the general kind's
  // error steps.
  ASSERT_TRUE(PumpUntil([&] { return !ui_.calls.empty(); }));  // WSYNC_INIT
  // The socket is closed only after INIT has been handled, so the call list always starts with
  // INIT's three calls.
  silent.close();
  ASSERT_TRUE(PumpUntil([] { return pc_sync::current_run() == nullptr; }));
  EXPECT_EQ(run->handle(), nullptr);
  const std::vector<std::string> init = {"SetQumoWindow 2 1", "SetSyncNetwork 0",
                                         "SetSyncBar 10 text42"};
  // Six calls: three from INIT, the error's bar and window close, and the error box. The box shows
  // the logged result as eight lowercase hex digits, e.g. 0xB01A as "0000b01a".
  ASSERT_EQ(ui_.calls.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(ui_.calls.begin(), ui_.calls.begin() + 3), init);
  EXPECT_EQ(ui_.calls[3], "SetSyncBar 0 text50");
  EXPECT_EQ(ui_.calls[4], "SetQumoWindow 2 0");
  ASSERT_EQ(LogCount(), 1u);
  const sync_log_record& record = *qumo_log::instance().newest();
  // The account is the override's user read as a number. The mode is 200, which both records
  // carry.
  EXPECT_EQ(record.account, 20000002);
  EXPECT_EQ(record.sync_mode, 200);
  EXPECT_NE(record.result, 0u);
  EXPECT_EQ(ui_.calls[5], "show_run_error " + [&] {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08x", record.result);
    return std::string(hex);
  }() + " run");
  // An error reported through events leaves the driver's own status at OK.
  EXPECT_EQ(run->status(), PC_SYNC_OK);
}

TEST_F(RunDriver, OneRunAtATimeWhateverTheKind) {
  LoopbackPort silent(true);
  qm::test::MessageBoxRecorder boxes;
  auto background = Make<pc_sync_background>();
  auto general = Make<pc_sync_general>();
  // The background run holds the single current-run slot, so a general start is turned away with
  // BUSY and shows nothing: no UI call and no box.
  ASSERT_EQ(background->start_with_retries(Account(silent.url())), PC_SYNC_OK);
  EXPECT_EQ(general->start(Account(silent.url())), PC_SYNC_BUSY);
  EXPECT_EQ(general->status(), PC_SYNC_BUSY);
  EXPECT_EQ(general->handle(), nullptr);
  EXPECT_EQ(pc_sync::current_run(), background.get());
  EXPECT_TRUE(ui_.calls.empty());
  EXPECT_TRUE(boxes.Boxes().empty());
  // The run ends without a retry when it finished.
  PostEnd(*background, WSYNC_FINISH);
  ASSERT_TRUE(PumpUntil([] { return pc_sync::current_run() == nullptr; }));
  EXPECT_EQ(background->retries_left(), 0);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(LogCount(), 1u);
  EXPECT_TRUE(qm::test::ReadValue(HKEY_CURRENT_USER, qm::test::kOptions, "LastSyncTime"));
}

TEST_F(RunDriver, ABackgroundRunThatFailsThreeTimesShowsThreeBoxesAndStops) {
  // Each attempt is refused at connect, so every retry fails and shows a box.
  LoopbackPort refusing(false);
  qm::test::MessageBoxRecorder boxes;
  auto background = Make<pc_sync_background>();
  ASSERT_EQ(background->start_with_retries(Account(refusing.url())), PC_SYNC_OK);
  ASSERT_TRUE(PumpUntil([&] { return boxes.Boxes().size() == 3 && pc_sync::current_run() == nullptr; }));
  // The extra 100 ms of sleep and pumping give a fourth attempt time to show up, so the count
  // checks below would catch it.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  PumpUntil([] { return false; }, std::chrono::milliseconds(100));
  const auto shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 3u);
  ASSERT_EQ(LogCount(), 3u);
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08x", qumo_log::instance().newest()->result);
  const std::string code(hex);
  // Every box is compared with the newest record's code, so all three attempts must fail with the
  // same code.
  for (const auto& box : shown) {
    EXPECT_EQ(box.caption, u"Qumo-Sync OfficeOutlook");
    EXPECT_EQ(box.text, u"自动同步时出错,请手动进行数据同步.\r\n\r\n错误代码: " +
                            std::u16string(code.begin(), code.end()));
  }
  EXPECT_NE(code, "00000000");
  EXPECT_EQ(background->retries_left(), 0);
  EXPECT_EQ(pc_sync::current_run(), nullptr);
  // The background kind reports failures only in boxes, never through the progress recorder, and a
  // failed run leaves LastSyncTime unwritten.
  EXPECT_TRUE(ui_.calls.empty());
  EXPECT_FALSE(qm::test::ReadValue(HKEY_CURRENT_USER, qm::test::kOptions, "LastSyncTime"));
}

// A start that prepares the run's records and stores but registers none,
// so a test can hand the status handler events itself.
account_settings PreparedOnly() {
  account_settings account = Account("http://127.0.0.1:1/sync");
  account.sync_contacts = account.sync_calendar = account.sync_tasks = 0;
  return account;
}

TEST_F(RunDriver, TheGeneralRunDrivesTheProgressWindowAndEndsWithLogAndLastSyncTime) {
  auto run = Make<pc_sync_general>();
  // NO_STORE leaves the run prepared but unregistered, so on_event can be called directly without
  // a message loop.
  ASSERT_EQ(run->start(PreparedOnly()), PC_SYNC_NO_STORE);
  wsync_counter_block block;
  block.adds = 3;
  block.replaces = 1;
  block.total = 9;
  const WPARAM events[] = {WSYNC_INIT, WSYNC_URL_REDIR, WSYNC_CREDED, WSYNC_SEND, WSYNC_RECV,
                           WSYNC_SLOW_SYNC, WSYNC_LOCAL_COUNTS, WSYNC_SERVER_COUNTS};
  for (const WPARAM event : events) {
    // Only the two counts events carry a pointer, both to the same block. Every other event gets
    // 0.
    const LPARAM parameter = event == WSYNC_LOCAL_COUNTS || event == WSYNC_SERVER_COUNTS
                                 ? reinterpret_cast<LPARAM>(&block)
                                 : 0;
    run->on_event(event, parameter);
  }
  // The default handle has no error, so the run logs result 0 for account 10000001 and writes
  // LastSyncTime.
  run->on_event(WSYNC_FINISH, reinterpret_cast<LPARAM>(new wsync_handle));
  const std::vector<std::string> expected = {
      "SetQumoWindow 2 1",  "SetSyncNetwork 0",  "SetSyncBar 10 text42",
      "SetSyncBar 0 text43", "SetSyncBar 0 text44", "SetSyncNetwork 0",
      "SetSyncBar 0 text45", "SetSyncNetwork 1",
      "SetSyncContent local=text964text97", "SetSyncContent server=text964text97",
      "SetSyncBar 0 text41", "SetQumoWindow 2 0"};
  // The whole call sequence is compared, so any extra, missing or reordered progress call fails
  // the test.
  EXPECT_EQ(ui_.calls, expected);
  ASSERT_EQ(LogCount(), 1u);
  EXPECT_EQ(qumo_log::instance().newest()->result, 0u);
  EXPECT_EQ(qumo_log::instance().newest()->account, 10000001);
  EXPECT_TRUE(qm::test::ReadValue(HKEY_CURRENT_USER, qm::test::kOptions, "LastSyncTime"));
}

TEST_F(RunDriver, BackupAndRestoreTellTheWizardHowTheirRunEnded) {
  auto backup = Make<pc_sync_backup>();
  auto restore = Make<pc_sync_comeback>();
  wsync_counter_block block;
  block.deletes = 2;
  ASSERT_EQ(backup->start(PreparedOnly()), PC_SYNC_NO_STORE);
  // The backup kind shows nothing for INIT, reports its server counts and ends its FINISH with
  // run_finished 0 0. The restore's WSYNC_ERROR gives run_finished 1 1 and then the error box.
  backup->on_event(WSYNC_INIT, 0);
  backup->on_event(WSYNC_SERVER_COUNTS, reinterpret_cast<LPARAM>(&block));
  backup->on_event(WSYNC_FINISH, reinterpret_cast<LPARAM>(new wsync_handle));
  ASSERT_EQ(restore->start(PreparedOnly()), PC_SYNC_NO_STORE);
  auto* failed = new wsync_handle;
  failed->set_last_error(0xB01A);
  restore->on_event(WSYNC_ERROR, reinterpret_cast<LPARAM>(failed));
  const std::vector<std::string> expected = {"SetSyncContent server=text962text97",
                                             "run_finished 0 0", "run_finished 1 1",
                                             "show_run_error 0000b01a run"};
  EXPECT_EQ(ui_.calls, expected);
  ASSERT_EQ(LogCount(), 2u);
  // Each record carries its kind's forced mode from the mode table: 203 for backup, 201 for
  // restore.
  EXPECT_EQ(Record(0).sync_mode, 203);
  EXPECT_EQ(Record(1).sync_mode, 201);
  EXPECT_EQ(Record(1).result, 0xB01Au);
}

TEST_F(RunDriver, DestroyingADriverPostsTheQuitMessage) {
  auto run = Make<pc_sync_general>();
  MSG message;
  // Empties the queue first, so the next message can only come from the reset.
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
  }
  run.reset();
  ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, WM_QUIT);
}

using RunDriverDeathTest = RunDriver;

TEST_F(RunDriverDeathTest, TheProcessEndsWithCodeZeroAfterAShutDownRun) {
  // The threadsafe style runs the statement below in a freshly started copy of the test binary,
  // which begins with its own module state.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Exit code 3 marks a refused start and 4 a run whose end did not stop the process within 20 s.
  // Only an exit with code 0 caused by the run's end passes.
  EXPECT_EXIT(
      {
        LoopbackPort silent(true);
        auto run = Make<pc_sync_background>();
        if (run->start_with_retries(Account(silent.url())) != PC_SYNC_OK) std::exit(3);
        pc_sync::set_exit_after_run(true);
        PostEnd(*run, WSYNC_FINISH);
        PumpUntil([] { return false; }, std::chrono::seconds(20));
        std::exit(4);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(RunDriverDeathTest, AFailingShutDownRunEndsTheProcessOnlyAfterItsLastAttempt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Exit code 3 again marks a refused start and 4 a process still alive after 20 s of pumping.
  EXPECT_EXIT(
      {
        LoopbackPort refusing(false);
        qm::test::MessageBoxRecorder boxes;
        auto run = Make<pc_sync_background>();
        qm::platform::SetExitProcessHandler([&boxes](UINT code) {
          // Replaces the real exit. It passes on the driver's code only once three boxes have
          // appeared and exits with 5 otherwise, so ending after the first or second failed
          // attempt fails the test.
          std::exit(boxes.Boxes().size() == 3 ? static_cast<int>(code) : 5);
        });
        pc_sync::set_exit_after_run(true);
        if (run->start_with_retries(Account(refusing.url())) != PC_SYNC_OK) std::exit(3);
        PumpUntil([] { return false; }, std::chrono::seconds(20));
        std::exit(4);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
