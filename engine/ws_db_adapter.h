#pragma once

// The data store as the session sees it: one adapter per store. The session
// enumerates the store's changes through it, applies the server's changes
// through it, and keeps the eleven run counters that the run driver reads
// afterwards.

#include <cstdint>

// One item handed across a call; owned by the caller, all fields zero
// before the call.
struct ws_db_item {
  const char* data = nullptr;  // the item's bytes (vCard or vCalendar text)
  std::uint32_t data_length = 0;
  const char* luid = nullptr;  // local id text
  std::uint32_t luid_length = 0;
  std::uint32_t stamp = 0;   // change stamp, compared with the change file
  std::int32_t status = 0;   // SyncML status the adapter sets for a server command
  // Set by the adapter when it allocated data and luid (std::malloc) for the
  // engine, which then releases them with std::free.
  unsigned char owned = 0;
};

// Results of the adapter's operations. From next_item: 0 an item was
// reported; 1 no more items (the session derives deletes from the change
// file); 2 or 3 the store is finished for this run without deriving deletes.
// From add, replace and delete: 0 applied; 2 or 3 a soft failure (the status
// goes to the server and the run goes on). Any other value is a hard failure.
constexpr int WS_DB_OK = 0;
constexpr int WS_DB_NO_MORE_ITEMS = 1;
constexpr int WS_DB_REFUSED = 2;
constexpr int WS_DB_FAILED = 3;

class ws_db_adapter {
 public:
  virtual ~ws_db_adapter();
  // Zeroes the first ten counters, sets the expected count to -1; returns 0.
  virtual int init();
  // Writes 0 to *out and returns 2; the session never calls it.
  virtual int item_count(int* out);
  // Reports the next changed item (`first` on the first call of a run).
  virtual int next_item(ws_db_item* item, bool first);
  virtual int add_item(ws_db_item* item);
  virtual int replace_item(ws_db_item* item);
  virtual int delete_item(ws_db_item* item);
  // Calls next_item with the same arguments; the session never calls it.
  virtual int next_item_again(ws_db_item* item, bool first);

  // Counters the session maintains during a run.
  std::int32_t adds_confirmed = 0;        // server answered 200-299 or 418 to an Add
  std::int32_t replaces_confirmed = 0;    // server answered 200-299 to a Replace
  std::int32_t deletes_confirmed = 0;     // server answered 200-299 to a Delete
  std::int32_t client_failed = 0;         // any other answer to the client's commands
  std::int32_t client_answered = 0;       // every answer to them (not 213 for Add)
  std::int32_t server_adds_applied = 0;
  std::int32_t server_replaces_applied = 0;
  std::int32_t server_deletes_applied = 0;
  std::int32_t server_failed = 0;         // the adapter failed a server command
  std::int32_t server_received = 0;       // server commands handed to the adapter
  std::int32_t server_expected = -1;      // NumberOfChanges of the first server Sync
};
