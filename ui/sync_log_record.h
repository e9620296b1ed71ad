#pragma once

// One run of the sync log "sync.log": 148 bytes, little-endian, the file a
// plain sequence of them, oldest first.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace qm::ui {

// The five counters of one side of one store.
struct log_counters {
  std::int32_t adds;
  std::int32_t replaces;
  std::int32_t deletes;
  std::int32_t failures;
  std::int32_t total;  // commands answered or received; not shown
};

// The server side holds what the server confirmed of ours, the local side
// what we applied of the server's.
struct log_store_counts {
  log_counters server;
  log_counters local;
};

struct log_record {
  std::int32_t account;
  std::int32_t sync_type;
  std::uint32_t result;
  // Year, month, day of week, day, hour, minute, second, milliseconds.
  std::array<std::uint16_t, 8> finish_time;
  log_store_counts contacts;
  log_store_counts calendar;
  log_store_counts tasks;
};

inline constexpr std::size_t kLogRecordSize = 148;
static_assert(std::endian::native == std::endian::little, "the record is read in place");
static_assert(sizeof(log_record) == kLogRecordSize);
static_assert(offsetof(log_record, finish_time) == 12);
static_assert(offsetof(log_record, contacts) == 28);
static_assert(offsetof(log_record, calendar) == 68);
static_assert(offsetof(log_record, tasks) == 108);

}  // namespace qm::ui
