/*
 * Builds sync log files byte for byte for the UI tests and reads rows from the language library. A
 * record is 148 bytes: account, type and result at offsets 0, 4 and 8, sixteen bytes of time at
 * 12, and 120 bytes of counters at 28.
 */
#include "ui_test_support.h"

#include <cstring>
#include <fstream>

#include "language_library.h"
#include "temp_dir.h"
#include "win32/registry.h"

namespace qm::test {

std::string LogRecordBytes(const LogRecordSpec& spec) {
  // The zero-filled buffer is followed by memcpy of each field in the machine's byte order.
  std::string bytes(148, '\0');
  std::memcpy(&bytes[0], &spec.account, 4);
  std::memcpy(&bytes[4], &spec.sync_type, 4);
  std::memcpy(&bytes[8], &spec.result, 4);
  std::memcpy(&bytes[12], spec.time, 16);
  // 3 × 2 × 5 32-bit counters make 120 bytes, which end the record at 148.
  std::memcpy(&bytes[28], spec.counters, 120);
  return bytes;
}

std::vector<LogRecordSpec> LogRuns(std::initializer_list<int> accounts) {
  std::vector<LogRecordSpec> runs;
  for (int account : accounts) {
    LogRecordSpec spec;
    spec.account = account;
    runs.push_back(spec);
  }
  return runs;
}

void WriteLogFile(const std::filesystem::path& file, const std::vector<LogRecordSpec>& records,
                  std::size_t extra_bytes) {
  // Creating the parent folder lets the open succeed when Qumo_Sync does not exist yet.
  std::filesystem::create_directories(file.parent_path());
  // trunc empties any old file, so no records and no extra leave a zero-length file.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  for (const LogRecordSpec& record : records) out << LogRecordBytes(record);
  // The filler bytes form a partial record after the whole ones.
  out << std::string(extra_bytes, '\x5A');
}

std::filesystem::path TestLogPath() {
  return std::filesystem::path(qm::platform::DocumentsFolder()) / "Qumo_Sync" / "sync.log";
}

QString LanguageRow(int language, int row) {
  GetStringFunction get_string = LoadGetString();
  // A null function or a null row gives an empty QString; any other text is converted from code
  // page 936.
  const char* text = get_string ? get_string(language, row) : nullptr;
  return text ? QString::fromStdString(Utf8FromGbk(text)) : QString();
}

}  // namespace qm::test
