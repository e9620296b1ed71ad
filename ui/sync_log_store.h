#pragma once

// The library's own reader of the sync log: the records of "sync.log" in
// the "Qumo_Sync" folder of the user's documents folder, loaded when the
// viewer first needs them, with a current index the viewer steps through.
// The add-in writes the file; this store only reads it, cuts a partial
// record off its end, and deletes it when the user clears the log.

#include <string>
#include <vector>

#include "sync_log_record.h"

namespace qm::ui {

class sync_log_store {
 public:
  static constexpr int kMaxRecords = 65535;

  // Loads the file at `path`.
  explicit sync_log_store(std::string path);

  // The library's store, created and loaded on first use.
  static sync_log_store& instance();

  // The record at `index`, or none: past the end the current index becomes
  // count - 1, below 0 it becomes 0.
  const log_record* get(int index);
  const log_record* newest();
  const log_record* older();
  const log_record* newer();
  // Forgets the records and reads the file again.
  void reload();
  void free_all();
  // Forgets the records and deletes the file.
  void clear();

  int count() const { return static_cast<int>(records_.size()); }
  int current() const { return current_; }
  const std::string& path() const { return path_; }

 private:
  void load();

  std::string path_;
  std::vector<log_record> records_;
  int current_ = 0;
};

// "Qumo_Sync/sync.log" in the documents folder: Shell Folders "Personal",
// else the XDG documents folder when it exists, else the home folder.
std::string sync_log_file_path();

}  // namespace qm::ui
