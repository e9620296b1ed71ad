/*
 * Tests the run log, in which each run is one 148-byte little-endian record appended to a file,
 * read back as whole records on opening and walked by a viewer cursor. The helpers read and write
 * raw file bytes and decode 32- and 16-bit fields, so the tests check the layout on disk rather
 * than going through the log's own reader. A fixed clock and the UTC time zone make the time
 * fields predictable. The last test uses the module-wide instance in the documents folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "qumo_log.h"
#include "registry_fixture.h"
#include "temp_dir.h"
#include "ws_db_adapter.h"

namespace {

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::int32_t I32At(const std::string& bytes, std::size_t offset) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
  // b[3] is made unsigned before the 24-bit shift so a high top byte cannot shift into int's sign
  // bit. For example, bytes 01 00 00 80 give INT32_MIN + 1.
  return static_cast<std::int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24);
}

int U16At(const std::string& bytes, std::size_t offset) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
  return b[0] | b[1] << 8;
}

// An adapter whose ten counters are base + 1 ... base + 10.
ws_db_adapter CountedAdapter(int base) {
  ws_db_adapter adapter;
  std::int32_t* counters[] = {&adapter.adds_confirmed,         &adapter.replaces_confirmed,
                              &adapter.deletes_confirmed,      &adapter.client_failed,
                              &adapter.client_answered,        &adapter.server_adds_applied,
                              &adapter.server_replaces_applied, &adapter.server_deletes_applied,
                              &adapter.server_failed,          &adapter.server_received};
  // Counter i, counting from 0, gets base + i + 1 in record order, so each store's block on disk
  // reads base+1 through base+10.
  for (int i = 0; i < 10; ++i) *counters[i] = base + i + 1;
  adapter.server_expected = 999;  // not part of the record
  return adapter;
}

sync_log_record RecordWithResult(std::uint32_t result) {
  sync_log_record record;
  std::memset(&record, 0, sizeof record);
  record.result = result;
  return record;
}

class FixedClock : public qm::platform::Clock {
 public:
  DWORD tick_count() override { return 0; }
  long long unix_time_ms() override { return 1204679250123LL; }  // 2008-03-05 01:07:30.123 UTC
};

TEST(QumoLog, TheRecordOfARunFieldByFieldInLittleEndianOrder) {
  qm::test::TempDir dir;
  // The UTC time zone makes the broken-down time fields equal the clock's UTC value on any host.
  setenv("TZ", "UTC", 1);
  tzset();
  FixedClock clock;
  qm::platform::SetClock(&clock);
  const ws_db_adapter contacts = CountedAdapter(100);
  const ws_db_adapter calendar = CountedAdapter(200);
  const ws_db_adapter tasks = CountedAdapter(300);
  const ws_db_adapter* stores[] = {&contacts, &calendar, &tasks};
  qumo_log log((dir / "sync.log").string());
  EXPECT_EQ(log.append(make_run_record("10000001", 201, 0xB009, stores)), 1u);
  // Restores the default clock so later tests see real time.
  qm::platform::SetClock(nullptr);

  const std::string bytes = Slurp(dir / "sync.log");
  // 148 bytes = three 32-bit fields (12) + eight 16-bit time fields (16) + three stores of ten
  // 32-bit counters (120).
  ASSERT_EQ(bytes.size(), 148u);
  EXPECT_EQ(I32At(bytes, 0), 10000001);
  EXPECT_EQ(I32At(bytes, 4), 201);
  EXPECT_EQ(I32At(bytes, 8), 0xB009);
  const int time[] = {2008, 3, 3, 5, 1, 7, 30, 123};  // Wednesday is day 3
  // The fields at bytes 12 to 27 run year, month, weekday, day, hour, minute, second, millisecond.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(U16At(bytes, 12 + 2 * i), time[i]) << "time field " << i;
  for (int store = 0; store < 3; ++store) {
    for (int counter = 0; counter < 10; ++counter) {
      // For example, calendar (store 1), third counter: offset 28 + 40 + 8 = 76, value 200 + 3 =
      // 203.
      EXPECT_EQ(I32At(bytes, 28 + 40 * store + 4 * counter), 100 * (store + 1) + counter + 1)
          << "store " << store << " counter " << counter + 1;
    }
  }
}

TEST(QumoLog, AStoreThatDidNotTakePartLeavesItsBlocksZero) {
  qm::test::TempDir dir;
  const ws_db_adapter contacts = CountedAdapter(0);
  const ws_db_adapter* stores[] = {&contacts, nullptr, nullptr};
  qumo_log log((dir / "sync.log").string());
  log.append(make_run_record("7", 200, 0, stores));
  const std::string bytes = Slurp(dir / "sync.log");
  ASSERT_EQ(bytes.size(), 148u);
  // Offset 28 is the contacts block's first counter (1), and 64 = 28 + 36 is its tenth (10). From
  // 68, the calendar and tasks blocks (80 bytes) are all zero.
  EXPECT_EQ(I32At(bytes, 28), 1);
  EXPECT_EQ(I32At(bytes, 64), 10);
  EXPECT_EQ(bytes.substr(68), std::string(80, '\0'));
}

TEST(QumoLog, TheAccountNumberIsTheUserReadAsADecimalNumber) {
  const struct {
    const char* user;
    std::int32_t number;
  } cases[] = {
      {"10000001", 10000001}, {"abc", 0},         {"", 0},  {nullptr, 0},
      {"12ab", 12},           {" 42", 42},        {"-5", -5},
      {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN}, {"2147483647", INT32_MAX},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sync_log_account_number(c.user), c.number) << (c.user ? c.user : "(null)");
  }
}

TEST(QumoLog, APartialRecordAtTheEndIsCutAndTheWholeRecordsStay) {
  qm::test::TempDir dir;
  const auto path = dir / "sync.log";
  // For example, three records are 444 bytes. With "xy" the file is 446 bytes, and opening cuts it
  // back to 444.
  for (const std::size_t whole : {0u, 1u, 3u}) {
    std::string bytes;
    for (std::size_t i = 0; i < whole; ++i) {
      const sync_log_record record = RecordWithResult(static_cast<std::uint32_t>(i + 1));
      bytes.append(reinterpret_cast<const char*>(&record), sizeof record);
    }
    WriteBytes(path, bytes + "xy");  // a 150-byte file for one record
    qumo_log log(path.string());
    ASSERT_EQ(log.count(), whole);
    for (std::size_t i = 0; i < whole; ++i) EXPECT_EQ(log.get(static_cast<long>(i))->result, i + 1);
    EXPECT_EQ(Slurp(path), bytes) << whole << " whole records";
  }
}

TEST(QumoLog, AMissingFileIsAnEmptyLogAndAnAppendCreatesItOwnerOnly) {
  qm::test::TempDir dir;
  const auto path = dir / "sync.log";
  qumo_log log(path.string());
  EXPECT_EQ(log.count(), 0u);
  EXPECT_EQ(log.newest(), nullptr);
  EXPECT_EQ(log.append(RecordWithResult(5)), 1u);
  EXPECT_EQ(log.append(RecordWithResult(6)), 2u);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // Only the owner's read and write bits are set on the created file.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Another instance (the viewer's) reads what this one wrote.
  qumo_log reader(path.string());
  ASSERT_EQ(reader.count(), 2u);
  EXPECT_EQ(reader.newest()->result, 6u);
}

TEST(QumoLog, AFileThatCannotBeWrittenKeepsTheRecordInMemory) {
  qm::test::TempDir dir;
  qumo_log log((dir / "missing-folder" / "sync.log").string());
  // The append still counts, in memory only, and no folder is created for it.
  EXPECT_EQ(log.append(RecordWithResult(1)), 1u);
  EXPECT_EQ(log.count(), 1u);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing-folder"));
}

TEST(QumoLog, TheLogStopsGrowingOneBelowTheLimit) {
  qm::test::TempDir dir;
  const auto path = dir / "sync.log";
  // A file of zero-filled records loads as kMaxRecords - 2 records.
  WriteBytes(path, std::string((qumo_log::kMaxRecords - 2) * 148, '\0'));
  qumo_log log(path.string());
  ASSERT_EQ(log.count(), qumo_log::kMaxRecords - 2);
  EXPECT_EQ(log.append(RecordWithResult(1)), qumo_log::kMaxRecords - 1);
  // The second append is neither kept nor written, so the count and the file size stay at
  // kMaxRecords - 1 records.
  EXPECT_EQ(log.append(RecordWithResult(2)), qumo_log::kMaxRecords - 1);
  EXPECT_EQ(std::filesystem::file_size(path), (qumo_log::kMaxRecords - 1) * 148);
  EXPECT_EQ(log.newest()->result, 1u);  // older records are never dropped
}

TEST(QumoLog, TheViewerStepsFromTheNewestToTheOldestAndStopsAtBothEnds) {
  qm::test::TempDir dir;
  qumo_log log((dir / "sync.log").string());
  for (std::uint32_t i = 1; i <= 3; ++i) log.append(RecordWithResult(i));
  EXPECT_EQ(log.newest()->result, 3u);
  EXPECT_EQ(log.newer(), nullptr);
  // current() is the index of the record last returned. newest() sets it to 2, and newer() at the
  // top returns null without moving it.
  EXPECT_EQ(log.current(), 2);
  EXPECT_EQ(log.older()->result, 2u);
  EXPECT_EQ(log.older()->result, 1u);
  EXPECT_EQ(log.older(), nullptr);
  EXPECT_EQ(log.current(), 0);
  EXPECT_EQ(log.newer()->result, 2u);
  // clear empties the log and also deletes its file.
  log.clear();
  EXPECT_EQ(log.count(), 0u);
  EXPECT_FALSE(std::filesystem::exists(dir / "sync.log"));
}


TEST(QumoLog, TheModulesLogIsSyncLogInQumoSyncOfTheDocumentsFolder) {
  // The test process's documents folder does not exist until the log
  // makes it (unless an earlier test of the same process did).
  const std::filesystem::path documents = std::getenv("XDG_DOCUMENTS_DIR");
  // The first use of instance() creates the Qumo_Sync folder under the documents folder.
  qumo_log& log = qumo_log::instance();
  EXPECT_TRUE(std::filesystem::is_directory(documents / "Qumo_Sync"));
  EXPECT_EQ(&log, &qumo_log::instance());
  EXPECT_EQ(log.path(), (documents / "Qumo_Sync" / "sync.log").string());
  const std::size_t before = log.count();
  EXPECT_EQ(log.append(RecordWithResult(0)), before + 1);
  // Each appended record grows the module's file by 148 bytes.
  EXPECT_EQ(std::filesystem::file_size(documents / "Qumo_Sync" / "sync.log"), 148 * (before + 1));
}

}  // namespace
