#pragma once

// The registry's storage: keys and values in one SQLite database, one
// connection per process behind one lock. The Win32 calls (registry.cpp)
// open a StoreCall for each call; the primitives below must only be used
// while one is alive on the calling thread.

#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "win32/registry.h"

namespace qm::platform::registry {

using KeyId = std::int64_t;

// The hives' own rows, fixed when the database is created.
constexpr KeyId kClassesRoot = 1;
constexpr KeyId kCurrentUser = 2;
constexpr KeyId kLocalMachine = 3;

struct KeyInfo {
  DWORD subKeys = 0;
  DWORD maxSubKeyLen = 0;
  DWORD values = 0;
  DWORD maxValueNameLen = 0;
  DWORD maxValueLen = 0;
  std::uint64_t modified = 0;  // FILETIME units
};

struct Value {
  std::string name;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

class Store {
 public:
  static Store& Instance();

  std::recursive_mutex& mutex() { return mutex_; }

  // Counts the files closed on request (CloseRegistry), so handles can tell
  // they belong to an earlier file.
  std::uint64_t generation() const { return generation_; }
  void NextGeneration() { ++generation_; }

  // Opens the file when no connection is open (creating and seeding it when
  // new). Called with the lock held.
  LONG EnsureOpen();
  void Close();
  std::string OpenPath() const { return path_; }

  // Transactions, with the lock held. Begin returns ERROR_CANTWRITE (write)
  // or ERROR_CANTREAD when the database stays locked past the wait.
  LONG Begin(bool write);
  LONG Commit();
  void Rollback();
  LONG Savepoint();
  LONG ReleaseSavepoint();
  void RollbackSavepoint();
  bool InTransaction() const;

  // The transaction the current lock holder opened through
  // RegistryTransaction, if any.
  int outerDepth = 0;
  LONG outerStatus = ERROR_SUCCESS;

  // Primitives. Errors: ERROR_FILE_NOT_FOUND for a missing key or value,
  // else the storage's failure.
  LONG KeyExists(KeyId id, bool* exists);
  LONG FindChild(KeyId parent, std::string_view name, KeyId* child);
  LONG CreateChild(KeyId parent, std::string_view name, KeyId* child);
  LONG HasChildren(KeyId id, bool* any);
  LONG ParentOf(KeyId id, KeyId* parent);
  // Walks `names` below `base`, creating what is missing; *createdLast tells
  // whether the last key is new.
  LONG CreatePath(KeyId base, const std::vector<std::string_view>& names, KeyId* key,
                  bool* createdLast);
  LONG DeleteSubtree(KeyId id, bool keepRoot);
  LONG Touch(KeyId id);

  LONG GetValue(KeyId key, std::string_view name, Value* out);
  LONG SetValue(KeyId key, std::string_view name, DWORD type, const BYTE* data, DWORD size);
  LONG DeleteValue(KeyId key, std::string_view name);
  LONG ChildAt(KeyId key, DWORD index, std::string* name, std::uint64_t* modified);
  LONG ValueAt(KeyId key, DWORD index, Value* out);
  LONG Info(KeyId key, KeyInfo* info);

 private:
  Store() = default;

  void CreateFile(const std::string& path);
  LONG Connect(const std::string& path);
  void Disconnect();
  sqlite3_stmt* Prepare(const char* sql);
  LONG Exec(const char* sql);
  // Maps an SQLite result to a registry error and remembers it.
  LONG Failure(int rc, bool writing);
  LONG CreateSchema();
  LONG Seed();

  std::recursive_mutex mutex_;
  sqlite3* db_ = nullptr;
  int pid_ = 0;
  std::string path_;
  std::uint64_t generation_ = 0;
  bool writing_ = false;
  int lastError_ = SQLITE_OK;
  std::unordered_map<const char*, sqlite3_stmt*> statements_;
};

// One registry call: takes the lock, opens the file when needed and runs the
// call in its own transaction (or, inside a RegistryTransaction, in a
// savepoint of it). Finish commits when the call succeeded and rolls back
// otherwise; a call never finished is rolled back.
class StoreCall {
 public:
  StoreCall(bool write);
  ~StoreCall();
  StoreCall(const StoreCall&) = delete;
  StoreCall& operator=(const StoreCall&) = delete;

  LONG status() const { return status_; }
  Store& store() { return store_; }
  LONG Finish(LONG result);

 private:
  Store& store_;
  std::unique_lock<std::recursive_mutex> lock_;
  LONG status_ = ERROR_SUCCESS;
  bool write_;
  bool nested_ = false;
  bool open_ = false;
};

// The file the next connection opens ($QM_REGISTRY or the XDG default).
std::string DefaultRegistryPath();

// The current time in FILETIME units.
std::uint64_t FileTimeNow();

}  // namespace qm::platform::registry
