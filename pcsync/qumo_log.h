#pragma once

// The sync log "sync.log": one 148-byte record per run that reached its
// end, oldest first, in the "Qumo_Sync" folder of the user's documents.
// The add-in appends a record at the end of each run; the log viewer reads,
// steps through and clears them. Each module keeps its own instance.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sync_log_record.h"

class ws_db_adapter;

class qumo_log {
 public:
  // At most this many records are loaded; the log stops growing one below.
  static constexpr std::size_t kMaxRecords = 65535;

  // The module's log, created and loaded on the first call.
  static qumo_log& instance();

  // A log on `path`, loaded at once.
  explicit qumo_log(std::string path);

  // Reads the file again. A file whose length is not a whole number of
  // records loses only its partial tail (the whole records stay, on disk
  // and in memory); a file that cannot be opened is an empty log.
  void reload();
  // Adds the record in memory and at the end of the file (created
  // owner-only when missing); the new count. At kMaxRecords - 1 records the
  // record is neither kept nor written. A file that cannot be written keeps
  // the record in memory only.
  std::size_t append(const sync_log_record& record);
  // Forgets the records and deletes the file.
  void clear();

  std::size_t count() const { return records_.size(); }
  const std::string& path() const { return path_; }

  // The viewer's stepping: the record at `index`, or null after moving the
  // current index back into range (count - 1 above, 0 below).
  const sync_log_record* get(long index);
  const sync_log_record* newest();
  const sync_log_record* older();
  const sync_log_record* newer();
  long current() const { return current_; }

 private:
  std::string path_;
  std::vector<sync_log_record> records_;
  long current_ = 0;
};

// The record of a run: each existing store's counters 1 to 5 and 6 to 10,
// the result, the local time now, the contacts store's sync mode and the
// user read as a decimal number ("%d": 0 without leading digits). `stores`
// holds the contacts, calendar and tasks adapters; null ones stay zero.
sync_log_record make_run_record(const char* user, std::uint32_t contacts_mode,
                                std::uint32_t result, const ws_db_adapter* const stores[3]);

// The account number as the log keeps it: the user text read as "%d".
std::int32_t sync_log_account_number(const char* user);
