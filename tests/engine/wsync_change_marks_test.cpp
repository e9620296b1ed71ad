// When a run touches its change files: not at all while nothing has changed
// on either side, the incomplete mark before the first modification goes
// out or the first server command is applied, the new files at the end; a
// file that cannot be written makes the run fail.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "scripted_server.h"
#include "win32/thread.h"
#include "wsync_result_codes.h"

namespace {

using namespace qm::test;

constexpr std::uint32_t kOldAnchor = 1600000000;

// Contacts and calendar, both two-way with a clean file and no local change
// unless a test makes one.
struct two_stores {
  explicit two_stores(scripted_run& run) : run(run) {
    run.write_change_file(1, kOldAnchor, {{"k1", 1}});
    run.write_change_file(2, kOldAnchor, {{"e1", 5}});
    contacts = &run.store(1, 200, "cont");
    calendar = &run.store(2, 200, "cal");
    contacts->items = {{"k1", "one", 1}};
    calendar->items = {{"e1", "event", 5}};
    contacts_before = read_bytes(run.change_file(1));
    calendar_before = read_bytes(run.change_file(2));
  }
  bool files_as_before() const {
    return read_bytes(run.change_file(1)) == contacts_before &&
           read_bytes(run.change_file(2)) == calendar_before;
  }

  scripted_run& run;
  test_adapter* contacts = nullptr;
  test_adapter* calendar = nullptr;
  std::string contacts_before;
  std::string calendar_before;
};

char mark(const std::filesystem::path& file) { return read_bytes(file).at(3); }

class ChangeMarksTest : public ::testing::Test {
 protected:
  qm::platform::ManualClock clock_{1700000000000LL};
  qm::platform::ScopedClock installed_{clock_};
  scripted_run run_;
  two_stores stores_{run_};
  test_adapter* contacts_ = stores_.contacts;
};

TEST_F(ChangeMarksTest, ARunThatFailsBeforeAnyChangeLeavesEveryFileAsItWas) {
  struct Case {
    const char* name;
    // Drives the run after begin() to its failure; the socket session's
    // transport code, when there is one, is set by the step itself.
    std::function<void(scripted_run&)> fail;
    std::uint32_t code;
  };
  const Case cases[] = {
      {"no connection", [](scripted_run& run) { run.handle.set_last_error(0xCC04); }, 0xCC04},
      {"HTTP 500 to the first package",
       [](scripted_run& run) { run.handle.set_last_error(0xBC08); }, 0xBC08},
      {"credentials refused",
       [](scripted_run& run) {
         EXPECT_FALSE(run.respond(server_message(1).header_status(401).final()));
       },
       WSYNC_ERROR_AUTH_REFUSED},
      {"database refused",
       [](scripted_run& run) {
         EXPECT_FALSE(run.respond(server_message(1)
                                      .header_status(200)
                                      .alert_status(1, 404, "cont", "contacts")
                                      .final()));
       },
       WSYNC_ERROR_ALERT_REFUSED},
      {"an answer that is not SyncML",
       [](scripted_run& run) {
         EXPECT_FALSE(run.respond_bytes({'<', 'h', 't', 'm', 'l', '>'}));
       },
       WSYNC_ERROR_BAD_VERSION},
      {"cut after an exchange with nothing to send",
       [](scripted_run& run) {
         const sml_message sent = run.reply(run.welcome());
         EXPECT_TRUE(item_lines(sent).empty());
         run.handle.set_last_error(0xBC06);
       },
       0xBC06},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scripted_run run;
    const two_stores stores(run);
    ASSERT_TRUE(run.configure());
    run.begin();
    c.fail(run);
    EXPECT_TRUE(stores.files_as_before());
    run.end();
    EXPECT_EQ(run.handle.last_error(), c.code);
    EXPECT_TRUE(stores.files_as_before());
  }
}

TEST_F(ChangeMarksTest, TheFirstModificationMarksEveryFileBeforeItGoesOut) {
  contacts_->items = {{"k1", "one edited", 2}};
  ASSERT_TRUE(run_.configure());
  run_.begin();
  const sml_message sent = run_.reply(run_.welcome());
  EXPECT_EQ(item_lines(sent), (std::vector<std::string>{"Replace k1 10"}));
  // Only the mark changed, in both stores' files.
  std::string marked_contacts = stores_.contacts_before;
  marked_contacts[3] = 1;
  std::string marked_calendar = stores_.calendar_before;
  marked_calendar[3] = 1;
  EXPECT_EQ(read_bytes(run_.change_file(1)), marked_contacts);
  EXPECT_EQ(read_bytes(run_.change_file(2)), marked_calendar);
  run_.handle.set_last_error(0xBC06);
  run_.end();
  EXPECT_EQ(mark(run_.change_file(1)), 1);
  EXPECT_EQ(mark(run_.change_file(2)), 1);
}

TEST_F(ChangeMarksTest, TheFirstServerCommandMarksEveryFileBeforeItIsApplied) {
  ASSERT_TRUE(run_.configure());
  run_.begin();
  run_.reply(run_.welcome());
  EXPECT_TRUE(stores_.files_as_before());
  run_.reply(server_message(2)
                 .header_status(200)
                 .sync("contacts", "cont", 1)
                 .add(server_item("s1", "", "from server"))
                 .end_sync()
                 .final());
  EXPECT_EQ(contacts_->calls.back(), "add from server");
  EXPECT_EQ(mark(run_.change_file(1)), 1);
  EXPECT_EQ(mark(run_.change_file(2)), 1);
  run_.handle.set_last_error(0xBC06);
  run_.end();
  EXPECT_EQ(mark(run_.change_file(1)), 1);
  EXPECT_EQ(mark(run_.change_file(2)), 1);
}

TEST_F(ChangeMarksTest, AFileThatCannotTakeTheMarkStopsTheRunBeforeAnythingIsSent) {
  // Through /proc/self/fd the contacts file reads as usual, but nothing can
  // be created beside it, so it cannot be rewritten.
  std::FILE* open_file = std::fopen(run_.change_file(1).c_str(), "rb");
  ASSERT_NE(open_file, nullptr);
  const std::string through_fd = "/proc/self/fd/" + std::to_string(fileno(open_file));
  run_.config(0).change_file_path = through_fd.c_str();
  contacts_->items = {{"k1", "one edited", 2}};
  ASSERT_TRUE(run_.configure());
  const sml_message first = run_.begin();
  EXPECT_EQ(first.all("Alert")[0]->at("Data"), "200");
  EXPECT_FALSE(run_.respond(run_.welcome()));
  EXPECT_EQ(run_.handle.state(), wsync_state::FAILED);
  EXPECT_EQ(run_.handle.last_error(), WSYNC_ERROR_CHANGE_FILE);
  run_.end();
  EXPECT_EQ(run_.handle.last_error(), WSYNC_ERROR_CHANGE_FILE);
  std::fclose(open_file);
  EXPECT_TRUE(stores_.files_as_before());
}

TEST_F(ChangeMarksTest, AFileThatCannotBeWrittenAtTheEndFailsACleanRun) {
  const std::string blocked = (run_.change_file(1).parent_path() / "missing" / "c.tws").string();
  run_.config(0).change_file_path = blocked.c_str();
  ASSERT_TRUE(run_.configure());
  const sml_message first = run_.begin();
  EXPECT_EQ(first.all("Alert")[0]->at("Data"), "201");  // no file there
  run_.reply(run_.welcome());
  run_.reply(server_message(2).header_status(200).sync("contacts", "cont", 0).end_sync().final());
  EXPECT_FALSE(run_.respond(server_message(3).header_status(200).final()));
  EXPECT_EQ(run_.handle.state(), wsync_state::DONE);
  EXPECT_EQ(run_.handle.last_error(), 0u);
  run_.end();
  EXPECT_EQ(run_.handle.last_error(), WSYNC_ERROR_CHANGE_FILE);
  EXPECT_FALSE(std::filesystem::exists(blocked));
  // The other store's file took the run's result.
  EXPECT_EQ(read_bytes(run_.change_file(2)), change_file_bytes(2, 200, 0, 1700000000, {{"e1", 5}}));
}

}  // namespace
