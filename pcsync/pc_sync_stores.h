#pragma once

// How the run driver gets the mail client's three item stores for a run.
// The product makes them on the mail client's folders; tests hand in
// adapters of their own.

#include <memory>
#include <string>

class ws_db_adapter;

// The stores of a run, in the order the driver registers them.
enum pc_sync_store_kind { PC_SYNC_CONTACTS = 0, PC_SYNC_CALENDAR = 1, PC_SYNC_TASKS = 2 };
inline constexpr int kPcSyncStoreCount = 3;

class pc_sync_store_factory {
 public:
  virtual ~pc_sync_store_factory() = default;
  // A new store of `kind` on the mail client's application object; null
  // only when it cannot be allocated. A store whose folder cannot be
  // reached is still returned: it fails its operations.
  virtual std::unique_ptr<ws_db_adapter> create(pc_sync_store_kind kind, void* application) = 0;
  // The mail client's version text as `store` reports it; empty when the
  // store has no application.
  virtual std::string client_version(const ws_db_adapter& store) = 0;
};
