#pragma once

// Helpers of the UI tests: the sync log as the add-in writes it, and the
// language library's texts.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <QString>

namespace qm::test {

// One 148-byte record; counters[store][side][k] with store 0 contacts,
// 1 calendar, 2 tasks and side 0 the server block, 1 the local block.
struct LogRecordSpec {
  std::int32_t account = 0;
  std::int32_t sync_type = 200;
  std::uint32_t result = 0;
  std::uint16_t time[8] = {2026, 12, 0, 13, 9, 30, 0, 0};
  std::int32_t counters[3][2][5] = {};
};

std::string LogRecordBytes(const LogRecordSpec& spec);
// Two-way runs of these accounts, oldest first.
std::vector<LogRecordSpec> LogRuns(std::initializer_list<int> accounts);
void WriteLogFile(const std::filesystem::path& file, const std::vector<LogRecordSpec>& records,
                  std::size_t extra_bytes = 0);

// Where the library looks for the sync log in a test process: the seeded
// documents folder's "Qumo_Sync/sync.log".
std::filesystem::path TestLogPath();

// A language-table row as Qt text (code page 936 converted).
QString LanguageRow(int language, int row);

}  // namespace qm::test
