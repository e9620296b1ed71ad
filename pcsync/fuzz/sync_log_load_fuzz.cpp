// Feeds arbitrary files to the sync log's loader and checks what it keeps:
// every whole record, byte for byte, and a file cut to those records.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "qumo_log.h"

namespace {

std::string scratch_file() {
  char name[] = "/tmp/sync_log_fuzz_XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) std::abort();
  close(fd);
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = scratch_file();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);

  qumo_log log(path);
  const std::size_t whole = size / kSyncLogRecordSize;
  if (log.count() != std::min(whole, qumo_log::kMaxRecords)) std::abort();
  if (std::filesystem::file_size(path) != whole * kSyncLogRecordSize) std::abort();
  for (std::size_t i = 0; i < log.count(); ++i) {
    if (std::memcmp(log.get(static_cast<long>(i)), data + i * kSyncLogRecordSize,
                    kSyncLogRecordSize) != 0) {
      std::abort();
    }
  }
  // Stepping never leaves the loaded records.
  for (const sync_log_record* record = log.newest(); record != nullptr; record = log.older()) {
  }
  if (log.current() != 0) std::abort();
  return 0;
}
