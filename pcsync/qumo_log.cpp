#include "qumo_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

#include "sync_log_path.h"
#include "win32/file.h"
#include "ws_db_adapter.h"

namespace {

// Writes all of `bytes` to the end of the file, creating it owner-only.
bool append_bytes(const std::string& path, const void* bytes, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const auto* at = static_cast<const unsigned char*>(bytes);
  bool written = true;
  while (size > 0) {
    const ssize_t n = ::write(fd, at, size);
    if (n <= 0) {
      written = false;
      break;
    }
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return ::close(fd) == 0 && written;
}

void copy_counters(const ws_db_adapter& adapter, sync_log_counters (&sides)[2]) {
  sides[0] = {adapter.adds_confirmed, adapter.replaces_confirmed, adapter.deletes_confirmed,
              adapter.client_failed, adapter.client_answered};
  sides[1] = {adapter.server_adds_applied, adapter.server_replaces_applied,
              adapter.server_deletes_applied, adapter.server_failed, adapter.server_received};
}

}  // namespace

qumo_log& qumo_log::instance() {
  static qumo_log log([] {
    // The documents folder itself may not exist yet on a new profile.
    const std::string path = sync_log_path();
    qm::platform::CreateFolderPath(path.substr(0, path.rfind('/')));
    return path;
  }());
  return log;
}

qumo_log::qumo_log(std::string path) : path_(std::move(path)) { reload(); }

void qumo_log::reload() {
  records_.clear();
  current_ = 0;
  std::FILE* file = std::fopen(path_.c_str(), "rb");
  if (file == nullptr) return;
  std::error_code error;
  const std::uintmax_t length = std::filesystem::file_size(path_, error);
  if (error) {
    std::fclose(file);
    return;
  }
  const std::uintmax_t whole = length / kSyncLogRecordSize;
  if (length % kSyncLogRecordSize != 0) {
    // Only the partial record at the end is lost.
    std::fclose(file);
    std::filesystem::resize_file(path_, whole * kSyncLogRecordSize, error);
    if (error) return;
    file = std::fopen(path_.c_str(), "rb");
    if (file == nullptr) return;
  }
  const std::size_t wanted =
      static_cast<std::size_t>(std::min<std::uintmax_t>(whole, kMaxRecords));
  records_.resize(wanted);
  const std::size_t read = std::fread(records_.data(), kSyncLogRecordSize, wanted, file);
  records_.resize(read);
  std::fclose(file);
}

std::size_t qumo_log::append(const sync_log_record& record) {
  if (records_.size() + 1 >= kMaxRecords) return records_.size();
  records_.push_back(record);
  append_bytes(path_, &record, sizeof record);
  return records_.size();
}

void qumo_log::clear() {
  records_.clear();
  current_ = 0;
  DeleteFileA(path_.c_str());
}

const sync_log_record* qumo_log::get(long index) {
  const long count = static_cast<long>(records_.size());
  if (index >= count) {
    current_ = count - 1;
    return nullptr;
  }
  if (index < 0) {
    current_ = 0;
    return nullptr;
  }
  return &records_[static_cast<std::size_t>(index)];
}

const sync_log_record* qumo_log::newest() {
  current_ = static_cast<long>(records_.size()) - 1;
  return get(current_);
}

const sync_log_record* qumo_log::older() { return get(--current_); }

const sync_log_record* qumo_log::newer() { return get(++current_); }

std::int32_t sync_log_account_number(const char* user) {
  if (user == nullptr) return 0;
  const char* at = user;
  while (std::isspace(static_cast<unsigned char>(*at))) ++at;
  bool negative = false;
  if (*at == '+' || *at == '-') negative = *at++ == '-';
  long long value = 0;
  constexpr long long kLimit = std::numeric_limits<std::int32_t>::max();
  while (std::isdigit(static_cast<unsigned char>(*at))) {
    value = value * 10 + (*at++ - '0');
    if (value > kLimit + 1) value = kLimit + 1;  // saturate: never overflows
  }
  if (negative) return static_cast<std::int32_t>(-value);
  return static_cast<std::int32_t>(std::min(value, kLimit));
}

sync_log_record make_run_record(const char* user, std::uint32_t contacts_mode,
                                std::uint32_t result, const ws_db_adapter* const stores[3]) {
  sync_log_record record;
  std::memset(&record, 0, sizeof record);
  for (int store = 0; store < 3; ++store) {
    if (stores[store] != nullptr) copy_counters(*stores[store], record.stores[store]);
  }
  record.result = result;
  GetLocalTime(&record.time);
  record.sync_mode = static_cast<std::int32_t>(contacts_mode);
  record.account = sync_log_account_number(user);
  return record;
}
