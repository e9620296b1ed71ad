#pragma once

// The bookkeeping of one store's changes during a run: the stored map read
// from the change file, the current map that the next file will hold, the
// deletion queue, and the enumeration of the store through its adapter.
//
// Every enumerated item is held against the stored map: a LUID the map does
// not list is new (Add), a different stamp is a modification (Replace), an
// equal stamp is unchanged. LUIDs of the stored map that were not reported
// become Deletes. The server's answers and the server's own changes update
// the current map; only verified entries are written to the next file.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ws_change_file.h"
#include "ws_db_adapter.h"

struct ws_change_entry {
  std::uint32_t stamp = 0;
  std::uint8_t verified = 0;
};

// Byte-wise unsigned order of LUIDs (a missing LUID is empty and sorts
// first); lookups take string views.
using ws_change_map = std::map<std::string, ws_change_entry, std::less<>>;

enum class ws_item_class : std::uint8_t { unchanged, added, modified };

// Enumeration phase of a store.
constexpr std::uint8_t WS_PHASE_NOT_STARTED = 0;
constexpr std::uint8_t WS_PHASE_ENUMERATING = 1;
constexpr std::uint8_t WS_PHASE_FINISHED = 2;

// A change to send.
struct ws_outgoing_change {
  int kind = 0;  // WSYNC_CMD_ADD, WSYNC_CMD_REPLACE or WSYNC_CMD_DELETE
  std::string_view luid;
  const char* data = nullptr;  // Add and Replace: the adapter's item text
  std::uint32_t data_length = 0;
};

enum class ws_next_result : std::uint8_t {
  change,   // a change to send; for Add and Replace the item belongs to the caller
  no_more,  // the store has no more changes this run
  failed,   // the adapter failed (its result in *failure) or memory ran out
};

// Results of loading the stored map.
enum class ws_load_result : std::uint8_t { ok, cannot_open, read_error, no_memory };

// The failure reported when memory ran out while building entries.
constexpr int WS_TRACKER_NO_MEMORY = -6;

// Releases what the adapter allocated for the engine and zeroes the record.
void ws_release_item(ws_db_item* item);

class ws_change_tracker {
 public:
  ws_change_tracker() = default;
  ws_change_tracker(const ws_change_tracker&) = delete;
  ws_change_tracker& operator=(const ws_change_tracker&) = delete;

  // Drops both maps and the queue; the phase goes back to not started.
  void reset();

  // Loads the stored map from the change file (replacing what was loaded
  // before). Duplicate LUIDs after the first are dropped. Entries read
  // before a read error stay.
  ws_load_result load(const std::string& path);

  // Holds one enumerated item against the stored map and enters it into the
  // current map (verified at once in modes 204 and 205).
  ws_item_class classify(std::string_view luid, std::uint32_t stamp, std::uint32_t sync_mode);

  // The next change to send. `item` must be zero; after a change of kind Add
  // or Replace it holds the adapter's item, which the caller releases (or
  // takes over) before the next call. In modes 204 and 205 every item is
  // only entered and nothing is sent. An adapter result of 1 ends the
  // enumeration and queues the deletions; 2 or 3 end it without deletions
  // and carry every stored entry not reached into the current map as it
  // was, so nothing is lost or sent again as new; any other result, and
  // memory exhaustion (WS_TRACKER_NO_MEMORY), fail with it in *failure.
  ws_next_result next_change(ws_db_adapter& adapter, std::uint32_t sync_mode, ws_db_item* item,
                             ws_outgoing_change* change, int* failure);

  // The server's status for one of the store's Add, Replace or Delete.
  // Returns false when the status is not counted (213 accepting a chunk).
  bool record_status(int kind, std::string_view luid, std::uint32_t status,
                     ws_db_adapter& counters);

  // Hands a server command to the adapter (data, data length and luid set
  // by the caller) and updates the current map and the counters. Returns the
  // adapter's result; the status to return is in item->status.
  int apply_incoming(int kind, ws_db_adapter& adapter, ws_db_item* item);

  // Writes the change file from the current map: verified entries in
  // ascending LUID order. False when the file cannot be written (the old
  // file then stays as it was).
  bool write(const std::string& path, const ws_change_header& header);

  std::uint8_t phase() const { return phase_; }
  // The adapter's result that ended the enumeration early, or the
  // tracker's own failure; 0 when none.
  int last_error() const { return last_error_; }
  const ws_change_map& current() const { return current_; }
  ws_change_map& current() { return current_; }
  // Stored entries not yet matched by an enumerated item.
  std::size_t stored_left() const { return stored_left_; }

 private:
  struct stored_entry {
    std::string_view luid;  // into stored_bytes_
    std::uint32_t stamp = 0;
    bool taken = false;
  };

  stored_entry* find_stored(std::string_view luid);
  void carry_stored_entries();
  void queue_deletions();

  std::string stored_bytes_;  // the change file, which the stored LUIDs point into
  std::vector<stored_entry> stored_;
  std::size_t stored_left_ = 0;
  ws_change_map current_;
  std::vector<std::string_view> deletions_;
  std::size_t next_deletion_ = 0;
  bool deletions_queued_ = false;
  std::uint8_t phase_ = WS_PHASE_NOT_STARTED;
  int last_error_ = 0;
};
