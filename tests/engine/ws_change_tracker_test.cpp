// Change files and the bookkeeping of a store's changes: the byte layout,
// the header check, loading, classification of enumerated items, the
// deletion queue, the server's answers and the server's own commands.

#include "ws_change_tracker.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "syncml_text.h"
#include "temp_dir.h"
#include "test_adapter.h"

namespace {

using qm::test::test_adapter;
using qm::test::test_item;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string u32(std::uint32_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                     static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
}

// A change file written by hand: header fields, then entries.
std::string change_file(std::uint8_t type, std::uint8_t mode, std::uint8_t incomplete,
                        std::uint32_t anchor,
                        const std::vector<std::pair<std::string, std::uint32_t>>& entries,
                        bool terminated = true) {
  std::string bytes{'\x02', static_cast<char>(type), static_cast<char>(mode),
                    static_cast<char>(incomplete)};
  bytes += u32(anchor) + std::string(8, '\0');
  for (const auto& [luid, stamp] : entries) bytes += u32(luid.size()) + luid + u32(stamp) + '\x01';
  if (terminated) bytes += std::string(8, '\0');
  return bytes;
}

struct change_line {
  int kind;
  std::string luid;
  std::string data;
  bool operator==(const change_line&) const = default;
};

std::ostream& operator<<(std::ostream& out, const change_line& c) {
  return out << wsync_command_name(c.kind) << " " << c.luid << " '" << c.data << "'";
}

// Every change the tracker gives for a store, until no more.
std::vector<change_line> drain(ws_change_tracker& tracker, test_adapter& adapter,
                               std::uint32_t mode, int* failure = nullptr) {
  std::vector<change_line> changes;
  for (;;) {
    ws_db_item item;
    ws_outgoing_change change;
    int failed = 0;
    const ws_next_result result = tracker.next_change(adapter, mode, &item, &change, &failed);
    if (result == ws_next_result::failed && failure != nullptr) *failure = failed;
    if (result != ws_next_result::change) break;
    changes.push_back({change.kind, std::string(change.luid),
                       change.data ? std::string(change.data, change.data_length) : ""});
    ws_release_item(&item);
  }
  return changes;
}

class ChangeTrackerTest : public ::testing::Test {
 protected:
  std::string path() const { return (dir_ / "dbconf_cont.tws").string(); }
  qm::test::TempDir dir_;
  ws_change_tracker tracker_;
  test_adapter adapter_;
};

TEST_F(ChangeTrackerTest, WrittenFileMatchesTheLayoutByteForByte) {
  tracker_.current()["b2"] = {0x01020304, 1};
  tracker_.current()["A"] = {7, 1};
  tracker_.current()["unconfirmed"] = {9, 0};
  ws_change_header header;
  header.version = 2;
  header.store_type = 64;
  header.sync_mode = 201;
  header.incomplete = 1;
  header.anchor = 0x5F000001;
  ASSERT_TRUE(tracker_.write(path(), header));

  const std::string expected(
      "\x02\x40\xC9\x01"  // version, tasks, slow sync, incomplete
      "\x01\x00\x00\x5F"  // anchor
      "\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x01\x00\x00\x00"
      "A"
      "\x07\x00\x00\x00\x01"
      "\x02\x00\x00\x00"
      "b2"
      "\x04\x03\x02\x01\x01"
      "\x00\x00\x00\x00\x00\x00\x00\x00",
      16 + 4 + 1 + 5 + 4 + 2 + 5 + 8);
  EXPECT_EQ(read_file(path()), expected);
  EXPECT_EQ(std::filesystem::status(path()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(ChangeTrackerTest, EntriesAreWrittenInAscendingByteOrderWhateverTheStoreOrder) {
  adapter_.items = {
      {"\xC3\xA9t\xC3\xA9", "x", 1}, {"b", "x", 1}, {"B", "x", 1}, {"a", "x", 1}, {"ab", "x", 1}};
  ASSERT_EQ(drain(tracker_, adapter_, 205).size(), 0u);
  ASSERT_TRUE(tracker_.write(path(), ws_change_header{2, 1, 205, 0, 1}));

  std::vector<std::string> luids;
  ws_walk_change_entries(read_file(path()),
                         [&](std::string_view luid, std::uint32_t) { luids.emplace_back(luid); });
  // Unsigned bytes: the UTF-8 name sorts after every ASCII one.
  EXPECT_EQ(luids, (std::vector<std::string>{"B", "a", "ab", "b", "\xC3\xA9t\xC3\xA9"}));
}

TEST_F(ChangeTrackerTest, HeaderCheckAcceptsOnlyACleanFileOfTheStoreWithAnAnchor) {
  struct Case {
    const char* label;
    std::string bytes;  // empty: no file
    ws_header_check expected;
    bool ignore_incomplete = false;
  };
  const Case cases[] = {
      {"clean", change_file(1, 200, 0, 1234, {}), ws_header_check::ok},
      {"no file", "", ws_header_check::cannot_open},
      {"short", change_file(1, 200, 0, 1234, {}).substr(0, 15), ws_header_check::no_valid_anchor},
      {"version 1", "\x01" + change_file(1, 200, 0, 1234, {}).substr(1),
       ws_header_check::no_valid_anchor},
      {"calendar file", change_file(2, 200, 0, 1234, {}), ws_header_check::no_valid_anchor},
      {"incomplete", change_file(1, 200, 1, 1234, {}), ws_header_check::no_valid_anchor},
      {"incomplete, resumed", change_file(1, 202, 1, 1234, {}), ws_header_check::ok, true},
      {"anchor 0", change_file(1, 200, 0, 0, {}), ws_header_check::no_valid_anchor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove(path());
    if (!c.bytes.empty()) write_file(path(), c.bytes);
    ws_change_header header;
    EXPECT_EQ(ws_check_change_header(path(), 1, c.ignore_incomplete, &header), c.expected);
    if (c.expected == ws_header_check::ok) {
      EXPECT_EQ(header.anchor, 1234u);
    }
  }
}

TEST_F(ChangeTrackerTest, NewModifiedUnchangedAndDeletedItems) {
  write_file(path(), change_file(1, 200, 0, 99, {{"k1", 10}, {"k2", 20}, {"k3", 30}, {"k4", 40}}));
  ASSERT_EQ(tracker_.load(path()), ws_load_result::ok);
  adapter_.items = {{"k4", "four", 40}, {"k9", "nine", 90}, {"k2", "two", 21}};

  EXPECT_EQ(drain(tracker_, adapter_, 200),
            (std::vector<change_line>{{WSYNC_CMD_ADD, "k9", "nine"},
                                      {WSYNC_CMD_REPLACE, "k2", "two"},
                                      {WSYNC_CMD_DELETE, "k1", ""},
                                      {WSYNC_CMD_DELETE, "k3", ""}}));
  EXPECT_EQ(adapter_.calls.front(), "next first");
  EXPECT_EQ(adapter_.next_calls, 4);
  EXPECT_EQ(tracker_.phase(), WS_PHASE_FINISHED);

  // Only the unchanged item is verified before the server answers.
  ASSERT_TRUE(tracker_.write(path(), ws_change_header{2, 1, 200, 0, 100}));
  EXPECT_EQ(read_file(path()), change_file(1, 200, 0, 100, {{"k4", 40}}));
}

TEST_F(ChangeTrackerTest, AStoreThatEndsAtOnceDeletesEveryListedItem) {
  write_file(path(), change_file(1, 200, 0, 99, {{"x", 1}, {"y", 2}}));
  ASSERT_EQ(tracker_.load(path()), ws_load_result::ok);
  EXPECT_EQ(drain(tracker_, adapter_, 200),
            (std::vector<change_line>{{WSYNC_CMD_DELETE, "x", ""}, {WSYNC_CMD_DELETE, "y", ""}}));
  EXPECT_TRUE(tracker_.current().empty());
}

TEST_F(ChangeTrackerTest, AnEarlyEndDeletesNothingAndKeepsTheEntriesNotReached) {
  for (const int early : {WS_DB_REFUSED, WS_DB_FAILED}) {
    SCOPED_TRACE(early);
    ws_change_tracker tracker;
    test_adapter adapter;
    write_file(path(), change_file(1, 200, 0, 99, {{"k1", 10}, {"k2", 20}, {"k3", 30}}));
    ASSERT_EQ(tracker.load(path()), ws_load_result::ok);
    adapter.items = {{"k2", "two", 22}, {"k5", "five", 50}};
    adapter.end_result = early;

    EXPECT_EQ(drain(tracker, adapter, 200),
              (std::vector<change_line>{{WSYNC_CMD_REPLACE, "k2", "two"},
                                        {WSYNC_CMD_ADD, "k5", "five"}}));
    EXPECT_EQ(tracker.last_error(), early);
    // k1 and k3 were not reached: they stay as they were, so the next run
    // neither sends them as new nor forgets them.
    ASSERT_TRUE(tracker.write(path(), ws_change_header{2, 1, 200, 0, 100}));
    EXPECT_EQ(read_file(path()), change_file(1, 200, 0, 100, {{"k1", 10}, {"k3", 30}}));
  }
}

TEST_F(ChangeTrackerTest, RefusalAtTheFirstCallSendsNothing) {
  write_file(path(), change_file(1, 200, 0, 99, {{"k1", 10}}));
  ASSERT_EQ(tracker_.load(path()), ws_load_result::ok);
  adapter_.items = {{"k1", "one", 11}};
  adapter_.stop_at = 0;
  adapter_.stop_result = WS_DB_REFUSED;
  EXPECT_TRUE(drain(tracker_, adapter_, 200).empty());
  EXPECT_EQ(adapter_.next_calls, 1);
  // A further call asks the adapter nothing.
  EXPECT_TRUE(drain(tracker_, adapter_, 200).empty());
  EXPECT_EQ(adapter_.next_calls, 1);
}

TEST_F(ChangeTrackerTest, OtherAdapterResultsFailWithTheirCode) {
  adapter_.items = {{"k1", "one", 1}};
  adapter_.end_result = 3330;
  int failure = 0;
  EXPECT_EQ(drain(tracker_, adapter_, 200, &failure).size(), 1u);
  EXPECT_EQ(failure, 3330);
}

TEST_F(ChangeTrackerTest, OneWayFromServerSendsNothingButListsEveryItem) {
  for (const std::uint32_t mode : {204u, 205u}) {
    SCOPED_TRACE(mode);
    ws_change_tracker tracker;
    test_adapter adapter;
    adapter.items = {{"z", "zz", 3}, {"m", "mm", 2}};
    EXPECT_TRUE(drain(tracker, adapter, mode).empty());
    EXPECT_EQ(adapter.next_calls, 3);
    ASSERT_TRUE(
        tracker.write(path(), ws_change_header{2, 1, static_cast<std::uint8_t>(mode), 0, 5}));
    EXPECT_EQ(read_file(path()),
              change_file(1, static_cast<std::uint8_t>(mode), 0, 5, {{"m", 2}, {"z", 3}}));
  }
}

TEST_F(ChangeTrackerTest, OwnedItemsAreReleasedByWhoeverHoldsThem) {
  // Under the address sanitizer a leak or a double release fails this test.
  write_file(path(), change_file(1, 200, 0, 99, {{"same", 5}}));
  ASSERT_EQ(tracker_.load(path()), ws_load_result::ok);
  adapter_.hand_owned = true;
  adapter_.items = {{"same", "s", 5}, {"new", "n", 1}};
  EXPECT_EQ(drain(tracker_, adapter_, 200),
            (std::vector<change_line>{{WSYNC_CMD_ADD, "new", "n"}}));
}

TEST_F(ChangeTrackerTest, ServerAnswersConfirmDropOrResetEntries) {
  adapter_.items = {{"add200", "", 1}, {"add418", "", 1}, {"add404", "", 1},
                    {"add420", "", 1}, {"add503", "", 1}, {"add213", "", 1}};
  write_file(
      path(),
      change_file(1, 200, 0, 9,
                  {{"rep200", 1}, {"rep404", 1}, {"rep500", 1}, {"del200", 1}, {"del404", 1}}));
  ASSERT_EQ(tracker_.load(path()), ws_load_result::ok);
  adapter_.items.push_back({"rep200", "", 2});
  adapter_.items.push_back({"rep404", "", 2});
  adapter_.items.push_back({"rep500", "", 2});
  ASSERT_EQ(drain(tracker_, adapter_, 200).size(), 11u);

  struct Answer {
    int kind;
    const char* luid;
    std::uint32_t status;
    bool counted;
  };
  const Answer answers[] = {
      {WSYNC_CMD_ADD, "add200", 200, true},     {WSYNC_CMD_ADD, "add418", 418, true},
      {WSYNC_CMD_ADD, "add404", 404, true},     {WSYNC_CMD_ADD, "add420", 420, true},
      {WSYNC_CMD_ADD, "add503", 503, true},     {WSYNC_CMD_ADD, "add213", 213, false},
      {WSYNC_CMD_REPLACE, "rep200", 201, true}, {WSYNC_CMD_REPLACE, "rep404", 404, true},
      {WSYNC_CMD_REPLACE, "rep500", 500, true}, {WSYNC_CMD_DELETE, "del200", 211, true},
      {WSYNC_CMD_DELETE, "del404", 404, true},
  };
  for (const Answer& a : answers) {
    EXPECT_EQ(tracker_.record_status(a.kind, a.luid, a.status, adapter_), a.counted) << a.luid;
  }
  EXPECT_EQ(adapter_.adds_confirmed, 2);
  EXPECT_EQ(adapter_.replaces_confirmed, 1);
  EXPECT_EQ(adapter_.deletes_confirmed, 1);
  EXPECT_EQ(adapter_.client_failed, 6);
  EXPECT_EQ(adapter_.client_answered, 10);

  // 420 and 503 forget the Add; 404 leaves it unverified; a Replace answered
  // 500 or above is kept with stamp 0 so that it is sent again.
  EXPECT_EQ(tracker_.current().count("add420"), 0u);
  EXPECT_EQ(tracker_.current().count("add503"), 0u);
  ASSERT_TRUE(tracker_.write(path(), ws_change_header{2, 1, 200, 0, 10}));
  EXPECT_EQ(
      read_file(path()),
      change_file(1, 200, 0, 10, {{"add200", 1}, {"add418", 1}, {"rep200", 2}, {"rep500", 0}}));
}

TEST_F(ChangeTrackerTest, AReplaceAnswered404IsSentAsAnAddNextRun) {
  write_file(path(), change_file(1, 200, 0, 9, {{"item", 1}}));
  ASSERT_EQ(tracker_.load(path()), ws_load_result::ok);
  adapter_.items = {{"item", "edited", 2}};
  ASSERT_EQ(drain(tracker_, adapter_, 200),
            (std::vector<change_line>{{WSYNC_CMD_REPLACE, "item", "edited"}}));
  tracker_.record_status(WSYNC_CMD_REPLACE, "item", 404, adapter_);
  ASSERT_TRUE(tracker_.write(path(), ws_change_header{2, 1, 200, 0, 10}));

  ws_change_tracker next;
  test_adapter again;
  again.items = adapter_.items;
  ASSERT_EQ(next.load(path()), ws_load_result::ok);
  EXPECT_EQ(drain(next, again, 200), (std::vector<change_line>{{WSYNC_CMD_ADD, "item", "edited"}}));
}

TEST_F(ChangeTrackerTest, ServerCommandsUpdateTheCurrentMap) {
  write_file(path(), change_file(1, 200, 0, 9, {{"old", 1}, {"gone", 1}, {"kept", 1}}));
  ASSERT_EQ(tracker_.load(path()), ws_load_result::ok);
  adapter_.items = {{"old", "", 1}, {"gone", "", 1}, {"kept", "", 1}};
  ASSERT_TRUE(drain(tracker_, adapter_, 200).empty());
  adapter_.answers = {{WS_DB_OK, 201}, {WS_DB_OK, 200}, {WS_DB_FAILED, 500}, {WS_DB_FAILED, 500}};

  ws_db_item add;
  add.data = "card";
  add.data_length = 4;
  EXPECT_EQ(tracker_.apply_incoming(WSYNC_CMD_ADD, adapter_, &add), WS_DB_OK);
  EXPECT_EQ(add.status, 201);
  EXPECT_EQ(std::string(add.luid, add.luid_length), "new-1");

  ws_db_item replace;
  replace.luid = "old";
  replace.luid_length = 3;
  replace.data = "v2";
  replace.data_length = 2;
  EXPECT_EQ(tracker_.apply_incoming(WSYNC_CMD_REPLACE, adapter_, &replace), WS_DB_OK);

  ws_db_item failed_replace;
  failed_replace.luid = "kept";
  failed_replace.luid_length = 4;
  EXPECT_EQ(tracker_.apply_incoming(WSYNC_CMD_REPLACE, adapter_, &failed_replace), WS_DB_FAILED);
  EXPECT_EQ(failed_replace.status, 500);

  // A Delete that fails locally still forgets the entry: the surviving item
  // goes back to the server as an Add next run.
  ws_db_item remove;
  remove.luid = "gone";
  remove.luid_length = 4;
  EXPECT_EQ(tracker_.apply_incoming(WSYNC_CMD_DELETE, adapter_, &remove), WS_DB_FAILED);

  EXPECT_EQ(adapter_.server_received, 4);
  EXPECT_EQ(adapter_.server_adds_applied, 1);
  EXPECT_EQ(adapter_.server_replaces_applied, 1);
  EXPECT_EQ(adapter_.server_deletes_applied, 0);
  EXPECT_EQ(adapter_.server_failed, 2);
  ASSERT_TRUE(tracker_.write(path(), ws_change_header{2, 1, 200, 0, 10}));
  EXPECT_EQ(read_file(path()), change_file(1, 200, 0, 10,
                                           {{"kept", 1},
                                            {"new-1", test_adapter::stamp_of("card")},
                                            {"old", test_adapter::stamp_of("v2")}}));
}

TEST_F(ChangeTrackerTest, ADuplicateLuidInTheFileKeepsTheFirst) {
  write_file(path(), change_file(1, 200, 0, 9, {{"b", 1}, {"a", 5}, {"b", 2}}));
  ASSERT_EQ(tracker_.load(path()), ws_load_result::ok);
  EXPECT_EQ(tracker_.stored_left(), 2u);
  adapter_.items = {{"b", "", 1}, {"a", "", 5}};
  EXPECT_TRUE(drain(tracker_, adapter_, 200).empty());  // b keeps stamp 1: unchanged
}

TEST_F(ChangeTrackerTest, ALengthRunningPastTheEndIsAReadErrorKeepingWhatCameBefore) {
  std::string bytes = change_file(1, 200, 0, 9, {{"first", 1}}, false);
  bytes += u32(0x7FFFFFF0) + "second" + u32(2) + '\x01' + std::string(8, '\0');
  write_file(path(), bytes);
  EXPECT_EQ(tracker_.load(path()), ws_load_result::read_error);
  EXPECT_EQ(tracker_.stored_left(), 1u);
  EXPECT_EQ(drain(tracker_, adapter_, 200),
            (std::vector<change_line>{{WSYNC_CMD_DELETE, "first", ""}}));
}

TEST_F(ChangeTrackerTest, TruncatedFilesAreReadErrors) {
  const std::string whole = change_file(1, 200, 0, 9, {{"abc", 1}, {"def", 2}});
  // Cut inside the second entry's stamp, inside its flag, and before the
  // terminator.
  for (const std::size_t cut : {whole.size() - 8 - 3, whole.size() - 8 - 1, whole.size() - 8}) {
    SCOPED_TRACE(cut);
    write_file(path(), whole.substr(0, cut));
    ws_change_tracker tracker;
    EXPECT_EQ(tracker.load(path()), ws_load_result::read_error);
    EXPECT_EQ(tracker.stored_left(), cut == whole.size() - 8 ? 2u : 1u);
  }
  std::filesystem::remove(path());
  EXPECT_EQ(tracker_.load(path()), ws_load_result::cannot_open);
}

TEST_F(ChangeTrackerTest, RewritingNeverTouchesTheOldFileInPlace) {
  const std::string old = change_file(1, 200, 0, 9, {{"old", 1}});
  write_file(path(), old);
  // A second name for the old file's bytes: an in-place rewrite would show
  // through it, and an interruption could leave it half written.
  const std::filesystem::path witness = dir_ / "witness";
  std::filesystem::create_hard_link(path(), witness);
  tracker_.current()["new"] = {2, 1};
  ASSERT_TRUE(tracker_.write(path(), ws_change_header{2, 1, 200, 0, 10}));
  EXPECT_EQ(read_file(path()), change_file(1, 200, 0, 10, {{"new", 2}}));
  EXPECT_EQ(read_file(witness), old);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                          std::filesystem::directory_iterator()),
            2);
}

TEST_F(ChangeTrackerTest, AFileThatCannotBeWrittenStaysAsItWas) {
  const std::string old = change_file(1, 200, 1, 9, {{"old", 1}});
  write_file(path(), old);
  tracker_.current()["new"] = {2, 1};
  const std::string blocked = (dir_ / "no_such_folder" / "dbconf_cont.tws").string();
  EXPECT_FALSE(tracker_.write(blocked, ws_change_header{2, 1, 200, 0, 10}));
  EXPECT_EQ(read_file(path()), old);
}

TEST_F(ChangeTrackerTest, MarkingIncompleteSetsOnlyTheFlagOfOurFiles) {
  write_file(path(), change_file(1, 200, 0, 9, {{"a", 1}}));
  ASSERT_EQ(ws_mark_change_file_incomplete(path()), ws_mark_result::marked);
  EXPECT_EQ(read_file(path()), change_file(1, 200, 1, 9, {{"a", 1}}));
  ASSERT_EQ(ws_mark_change_file_incomplete(path()), ws_mark_result::marked);
  EXPECT_EQ(read_file(path()), change_file(1, 200, 1, 9, {{"a", 1}}));

  write_file(path(), "not a change file");
  EXPECT_EQ(ws_mark_change_file_incomplete(path()), ws_mark_result::nothing_to_mark);
  EXPECT_EQ(read_file(path()), "not a change file");
  std::filesystem::remove(path());
  EXPECT_EQ(ws_mark_change_file_incomplete(path()), ws_mark_result::nothing_to_mark);
  EXPECT_FALSE(std::filesystem::exists(path()));
}

TEST_F(ChangeTrackerTest, AChangeFileThatCannotBeReplacedRefusesTheMark) {
  // Reached through /proc/self/fd, the file reads as usual but no file can
  // be created beside it (whoever runs the test, root included).
  const std::string bytes = change_file(1, 200, 0, 9, {{"a", 1}});
  write_file(path(), bytes);
  std::FILE* open_file = std::fopen(path().c_str(), "rb");
  ASSERT_NE(open_file, nullptr);
  const std::string through_fd = "/proc/self/fd/" + std::to_string(fileno(open_file));
  EXPECT_EQ(ws_mark_change_file_incomplete(through_fd), ws_mark_result::failed);
  std::fclose(open_file);
  EXPECT_EQ(read_file(path()), bytes);
}

}  // namespace
