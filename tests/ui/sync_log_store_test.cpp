/*
 * Tests sync_log_store, which loads the log's fixed 148-byte records when it is built or reloaded
 * and keeps a current index that newest, older and newer move. clear deletes the file. The tests
 * also check where each field of a log_record comes from, the cutting of a partial tail record,
 * and how sync_log_file_path picks the documents folder: from the registry's Shell Folders value,
 * or else from a fallback.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "sync_log_store.h"
#include "temp_dir.h"
#include "ui_test_support.h"
#include "win32/registry.h"

namespace {

using qm::test::LogRecordSpec;
using qm::test::WriteLogFile;
using qm::ui::sync_log_store;

TEST(SyncLogStoreTest, StepsFromTheNewestAndStopsAtBothEnds) {
  qm::test::TempDir dir;
  // Records are written oldest first, so 33 is the newest one, at index 2.
  WriteLogFile(dir / "sync.log", qm::test::LogRuns({11, 22, 33}));
  sync_log_store store((dir / "sync.log").string());
  ASSERT_EQ(store.count(), 3);
  ASSERT_NE(store.newest(), nullptr);
  EXPECT_EQ(store.get(store.current())->account, 33);
  EXPECT_EQ(store.older()->account, 22);
  EXPECT_EQ(store.older()->account, 11);
  // older past the oldest record returns null.
  EXPECT_EQ(store.older(), nullptr);
  EXPECT_EQ(store.current(), 0) << "below the oldest the index rests at 0";
  EXPECT_EQ(store.newer()->account, 22);
  EXPECT_EQ(store.newer()->account, 33);
  EXPECT_EQ(store.newer(), nullptr);
  EXPECT_EQ(store.current(), 2) << "past the newest the index rests at count - 1";
}

// Each field is given a distinct value, so a wrong offset shows up as a wrong value.
TEST(SyncLogStoreTest, ReadsEveryFieldAtItsOffset) {
  qm::test::TempDir dir;
  LogRecordSpec spec;
  spec.account = -5;
  spec.sync_type = 201;
  spec.result = 0xBC05;
  spec.counters[1][1][3] = 77;  // calendar, local side, failures
  spec.counters[2][0][4] = 99;  // tasks, server side, fifth counter
  WriteLogFile(dir / "sync.log", {spec});
  sync_log_store store((dir / "sync.log").string());
  const qm::ui::log_record* record = store.newest();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->account, -5);
  EXPECT_EQ(record->sync_type, 201);
  EXPECT_EQ(record->result, 0xBC05u);
  // finish_time takes the eight 16-bit time words in order; these are LogRecordSpec's default
  // values.
  EXPECT_EQ(record->finish_time[0], 2026);
  EXPECT_EQ(record->finish_time[3], 13);
  EXPECT_EQ(record->calendar.local.failures, 77);
  EXPECT_EQ(record->tasks.server.total, 99);
}

TEST(SyncLogStoreTest, APartialRecordAtTheEndIsCutAndTheWholeOnesKept) {
  struct Case {
    std::size_t records;
    std::size_t extra;
  };
  // Every extra is below 148 (147 is the largest partial tail), so exactly `records` whole records
  // remain and the file is cut to records × 148 bytes.
  for (const Case& c : {Case{1, 2}, Case{3, 70}, Case{0, 100}, Case{2, 147}}) {
    qm::test::TempDir dir;
    std::vector<LogRecordSpec> specs(c.records);
    for (std::size_t i = 0; i < specs.size(); ++i) specs[i].account = static_cast<int>(i + 1);
    WriteLogFile(dir / "sync.log", specs, c.extra);
    sync_log_store store((dir / "sync.log").string());
    EXPECT_EQ(store.count(), static_cast<int>(c.records)) << c.records << "+" << c.extra;
    EXPECT_EQ(std::filesystem::file_size(dir / "sync.log"), c.records * 148) << c.records << "+" << c.extra;
    if (c.records > 0) {
      // Accounts run 1 to n oldest first, so the newest record's account equals the record count.
      EXPECT_EQ(store.newest()->account, static_cast<int>(c.records));
    }
  }
}

TEST(SyncLogStoreTest, NoFileOrAnEmptyOneIsAnEmptyLog) {
  qm::test::TempDir dir;
  // A missing file loads as zero records.
  sync_log_store missing((dir / "sync.log").string());
  EXPECT_EQ(missing.count(), 0);
  EXPECT_EQ(missing.newest(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(dir / "sync.log")) << "reading creates no file";
  // An empty file also gives null from both older and newer.
  WriteLogFile(dir / "sync.log", {});
  sync_log_store empty((dir / "sync.log").string());
  EXPECT_EQ(empty.count(), 0);
  EXPECT_EQ(empty.older(), nullptr);
  EXPECT_EQ(empty.newer(), nullptr);
}

TEST(SyncLogStoreTest, ReloadSeesNewRecordsAndClearDeletesTheFile) {
  qm::test::TempDir dir;
  WriteLogFile(dir / "sync.log", qm::test::LogRuns({1}));
  sync_log_store store((dir / "sync.log").string());
  WriteLogFile(dir / "sync.log", qm::test::LogRuns({1, 2}));
  // The store reads the file only when it is built or reloaded.
  EXPECT_EQ(store.count(), 1) << "loaded once, not on every look";
  store.reload();
  EXPECT_EQ(store.count(), 2);
  store.clear();
  EXPECT_EQ(store.count(), 0);
  EXPECT_EQ(store.newest(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(dir / "sync.log"));
  // Reloading after a clear finds no file and stays empty.
  store.reload();
  EXPECT_EQ(store.count(), 0);
}

TEST(SyncLogStoreTest, TheLogLivesInTheDocumentsFolderFromTheRegistry) {
  qm::test::TempDir documents;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                            0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::string folder = (documents / "My Documents").string();
  // The size includes the terminating NUL, which a REG_SZ value stores.
  RegSetValueExA(key, "Personal", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                 static_cast<DWORD>(folder.size() + 1));
  EXPECT_EQ(qm::ui::sync_log_file_path(), folder + "/Qumo_Sync/sync.log");
  // sync_log_file_path creates the Qumo_Sync folder as well as returning the path.
  EXPECT_TRUE(std::filesystem::is_directory(documents / "My Documents" / "Qumo_Sync")) << "the folder is made";
  RegDeleteValueA(key, "Personal");
  RegCloseKey(key);
  // Without "Personal": the XDG documents folder when it exists, else the
  // home folder.
  const std::filesystem::path xdg_documents = qm::platform::DocumentsFolder();
  // Removing the documents folder forces the fallback to HOME.
  std::filesystem::remove_all(xdg_documents);
  EXPECT_EQ(qm::ui::sync_log_file_path(), std::string(std::getenv("HOME")) + "/Qumo_Sync/sync.log");
  std::filesystem::create_directories(xdg_documents);
  // Once the folder exists again, the path is the one the other tests use.
  EXPECT_EQ(qm::ui::sync_log_file_path(), qm::test::TestLogPath().string());
}

}  // namespace
