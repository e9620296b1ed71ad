#pragma once

// The mail profile's storage: one SQLite database in WAL mode, one
// connection per process behind one lock, shared by every object of the
// process. Items are rows keyed by EntryID with their properties encoded in
// one blob, so a Save writes one row in one transaction: a process killed
// at any moment leaves the old or the new item, never a mix.

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "com/variant.h"

namespace qm::mailclient {

struct StoredItem {
  std::string entryId;
  LONG folder = 0;
  LONG kind = 0;
  DATE created = 0;
  DATE modified = 0;
  std::string properties;
};

class ProfileStore {
 public:
  static ProfileStore& Instance();

  // MAPI_E_NOT_FOUND when no item has the id.
  HRESULT Find(const std::string& entryId, StoredItem* item);
  // The first item of the folder whose EntryID is greater than `after`
  // ("" for the first); S_FALSE at the end.
  HRESULT Next(LONG folder, const std::string& after, StoredItem* item);
  HRESULT Count(LONG folder, LONG* count);
  HRESULT EntryIds(LONG folder, std::vector<std::string>* ids);
  // Stores a new item: assigns its EntryID and stamps both times.
  HRESULT Insert(StoredItem* item);
  // Rewrites an item (folder and properties) and stamps its modification
  // time, always later than the one it had; MAPI_E_NOT_FOUND when it is gone.
  HRESULT Update(StoredItem* item);
  // MAPI_E_NOT_FOUND when it is gone.
  HRESULT Remove(const std::string& entryId);
  HRESULT ChangeCount(std::uint64_t* count);

  void Close();
  void SetSaveHook(std::function<void()> hook);

 private:
  ProfileStore() = default;
  HRESULT EnsureOpen();
  HRESULT Connect(const std::string& path);
  void Disconnect();
  sqlite3_stmt* Prepare(const char* sql);
  bool Exec(const char* sql);
  HRESULT Write(const std::function<HRESULT()>& body);
  bool BumpChanges();
  std::string NewEntryId();

  std::recursive_mutex mutex_;
  sqlite3* db_ = nullptr;
  int pid_ = 0;
  std::string uid_;
  std::unordered_map<const char*, sqlite3_stmt*> statements_;
  std::function<void()> saveHook_;
};

}  // namespace qm::mailclient
