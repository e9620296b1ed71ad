#pragma once

// One record of the sync log: 148 bytes per run, little-endian, written and
// read as they lie in memory.

#include <bit>
#include <cstddef>
#include <cstdint>

#include "win32/thread.h"

// The ten run counters of one store, five per side.
struct sync_log_counters {
  std::int32_t adds;
  std::int32_t replaces;
  std::int32_t deletes;
  std::int32_t failed;
  std::int32_t total;  // server side: answers received; local side: commands received
};


struct sync_log_record {
  std::int32_t account;    // the user name read as a decimal number, else 0
  std::int32_t sync_mode;  // the mode the contacts store was started with
  std::uint32_t result;    // 0 for a finished run, else the run's result code
  SYSTEMTIME time;         // local time at which the record was written
  // Contacts, calendar, tasks; per store: [0] counters 1 to 5 (the server's answers), [1] counters 6 to
  // 10 (the server's commands applied locally).
  sync_log_counters stores[3][2];
};

inline constexpr std::size_t kSyncLogRecordSize = 148;

static_assert(std::endian::native == std::endian::little, "the record is little-endian");
static_assert(sizeof(SYSTEMTIME) == 16);
static_assert(sizeof(sync_log_record) == kSyncLogRecordSize);
static_assert(offsetof(sync_log_record, sync_mode) == 4);
static_assert(offsetof(sync_log_record, result) == 8);
static_assert(offsetof(sync_log_record, time) == 12);
static_assert(offsetof(sync_log_record, stores) == 28);
