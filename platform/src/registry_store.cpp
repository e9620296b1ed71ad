#include "registry_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/sqlite_support.h"

namespace qm::platform::registry {
namespace {

// How long a call waits for another process that holds the database locked.
constexpr int kBusyTimeoutMs = 10000;

constexpr int kSchemaVersion = 1;

// Windows FILETIME epoch (1601-01-01) to Unix epoch, in 100-ns units.
constexpr std::uint64_t kFileTimeUnixEpoch = 116444736000000000ull;

// Creates an empty file readable and writable by its owner only, unless the
// file exists; an existing file open to others is narrowed, as it holds the
// user's password. SQLite gives its WAL and index files the mode of the
// database file.
bool PrepareFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    bool ok = fchmod(fd, 0600) == 0;  // the umask may have removed owner bits
    close(fd);
    return ok;
  }
  if (errno != EEXIST) return false;
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;
  if (info.st_uid == geteuid() && (info.st_mode & 077) != 0)
    chmod(path.c_str(), info.st_mode & 0700);
  return true;
}

// Moves a finished file to `path` unless something is there already; true
// when `path` now holds a registry (ours or one another process put there).
bool MoveIntoPlace(const std::string& from, const std::string& path) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without an exclusive rename: a hard link is just as atomic.
  return link(from.c_str(), path.c_str()) == 0 || errno == EEXIST;
}

using Reset = StatementReset;

void BindText(sqlite3_stmt* statement, int index, std::string_view text) {
  sqlite3_bind_text(statement, index, text.empty() ? "" : text.data(),
                    static_cast<int>(text.size()), SQLITE_STATIC);
}

std::string ColumnText(sqlite3_stmt* statement, int column) {
  const void* bytes = sqlite3_column_blob(statement, column);
  int size = sqlite3_column_bytes(statement, column);
  if (!bytes || size <= 0) return {};
  return std::string(static_cast<const char*>(bytes), static_cast<size_t>(size));
}

void ReadValue(sqlite3_stmt* statement, Value* out) {
  out->name = ColumnText(statement, 0);
  out->type = static_cast<DWORD>(sqlite3_column_int64(statement, 1));
  const BYTE* bytes = static_cast<const BYTE*>(sqlite3_column_blob(statement, 2));
  int size = sqlite3_column_bytes(statement, 2);
  out->data.assign(bytes, bytes + (bytes && size > 0 ? size : 0));
}

std::vector<std::string_view> Split(std::string_view path) {
  std::vector<std::string_view> names;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

}  // namespace

std::uint64_t FileTimeNow() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto units = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100;
  return kFileTimeUnixEpoch + static_cast<std::uint64_t>(units);
}

Store& Store::Instance() {
  // Never destroyed: registry calls may come from other objects' destructors
  // at exit; the operating system releases the file's locks.
  static Store* store = new Store();
  return *store;
}

LONG Store::EnsureOpen() {
  if (db_ && pid_ == getpid()) return ERROR_SUCCESS;
  if (db_) {
    // A child of fork() must not use its parent's connection: leave it
    // untouched and open one of its own.
    db_ = nullptr;
    statements_.clear();
  }
  const std::string path = DefaultRegistryPath();
  if (!CreateParentFolders(path)) return ERROR_CANTOPEN;
  if (access(path.c_str(), F_OK) != 0 && errno == ENOENT) CreateFile(path);
  // Where a new file could not be built aside (or an empty file is there),
  // it is set up in place.
  if (!PrepareFile(path)) return ERROR_CANTOPEN;
  LONG result = Connect(path);
  if (result == ERROR_SUCCESS) path_ = path;
  return result;
}

// A new registry is built and seeded under a temporary name and moved into
// place only when complete: no process ever opens a registry without its
// tables, and the seeding happens once, by the process whose file wins.
void Store::CreateFile(const std::string& path) {
  std::string temporary = path + ".new-XXXXXX";
  int fd = mkstemp(temporary.data());
  if (fd < 0) return;
  bool ok = fchmod(fd, 0600) == 0;
  close(fd);
  ok = ok && Connect(temporary) == ERROR_SUCCESS;
  Disconnect();  // the last connection folds the WAL back into the file
  if (ok) MoveIntoPlace(temporary, path);
  unlink(temporary.c_str());
  unlink((temporary + "-wal").c_str());
  unlink((temporary + "-shm").c_str());
}

LONG Store::Connect(const std::string& path) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_close_v2(db);
    return ERROR_CANTOPEN;
  }
  db_ = db;
  pid_ = getpid();
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // Write-ahead logging: readers never wait for a writer, and a writer that
  // dies leaves its unfinished transaction in the log where every reader
  // ignores it. Where WAL cannot work (no shared memory) SQLite stays on its
  // rollback journal, which is just as safe. Each commit reaches the disk
  // before the call returns (synchronous=FULL): registry writes are few, and
  // a saved setting must survive a power cut too.
  //
  // Processes setting up the same empty file at once can meet in a lock
  // order that SQLite resolves by failing one of them at once instead of
  // letting it wait; that one starts again.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  for (;;) {
    lastError_ = SQLITE_OK;
    LONG result = Exec("PRAGMA journal_mode=WAL");
    if (result == ERROR_SUCCESS) result = Exec("PRAGMA synchronous=FULL");
    if (result == ERROR_SUCCESS) result = CreateSchema();
    if (result == ERROR_SUCCESS) return result;
    if (!IsSqliteBusy(lastError_) || std::chrono::steady_clock::now() >= deadline) {
      Disconnect();
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void Store::Disconnect() {
  for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
  statements_.clear();
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

void Store::Close() {
  Disconnect();
  path_.clear();
  if (outerDepth > 0) outerStatus = ERROR_CANTWRITE;
}

sqlite3_stmt* Store::Prepare(const char* sql) {
  auto found = statements_.find(sql);
  if (found != statements_.end()) return found->second;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
      SQLITE_OK)
    return nullptr;
  statements_.emplace(sql, statement);
  return statement;
}

LONG Store::Exec(const char* sql) {
  sqlite3_stmt* statement = Prepare(sql);
  if (!statement) return Failure(sqlite3_errcode(db_), writing_);
  Reset reset(statement);
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
  }
  return rc == SQLITE_DONE ? ERROR_SUCCESS : Failure(rc, writing_);
}

LONG Store::Failure(int rc, bool writing) {
  lastError_ = rc;
  switch (rc & 0xFF) {
    case SQLITE_NOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return ERROR_BADDB;
    case SQLITE_CANTOPEN:
      return ERROR_CANTOPEN;
    default:
      return writing ? ERROR_CANTWRITE : ERROR_CANTREAD;
  }
}

LONG Store::CreateSchema() {
  auto version = [this](int* out) -> LONG {
    sqlite3_stmt* statement = Prepare("PRAGMA user_version");
    if (!statement) return Failure(sqlite3_errcode(db_), false);
    Reset reset(statement);
    int rc = sqlite3_step(statement);
    if (rc != SQLITE_ROW) return Failure(rc, false);
    *out = sqlite3_column_int(statement, 0);
    return ERROR_SUCCESS;
  };
  int current = 0;
  LONG result = version(&current);
  if (result != ERROR_SUCCESS) return result;
  if (current == kSchemaVersion) return ERROR_SUCCESS;
  if (current != 0) return ERROR_BADDB;

  // A new file: whoever takes the write lock first creates the tables and
  // seeds them, in one transaction, so the seeding happens exactly once.
  result = Begin(true);
  if (result != ERROR_SUCCESS) return result;
  result = version(&current);
  if (result == ERROR_SUCCESS && current == 0) {
    result = Exec(
        "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER,"
        " name TEXT NOT NULL COLLATE NOCASE, modified INTEGER NOT NULL,"
        " UNIQUE(parent, name))");
    if (result == ERROR_SUCCESS)
      result = Exec(
          "CREATE TABLE vals(id INTEGER PRIMARY KEY, key INTEGER NOT NULL,"
          " name TEXT NOT NULL COLLATE NOCASE, type INTEGER NOT NULL, data BLOB NOT NULL,"
          " UNIQUE(key, name))");
    if (result == ERROR_SUCCESS) {
      sqlite3_stmt* statement =
          Prepare("INSERT INTO keys(id, parent, name, modified) VALUES(?, NULL, ?, ?)");
      if (!statement) result = Failure(sqlite3_errcode(db_), true);
      const std::pair<KeyId, const char*> hives[] = {{kClassesRoot, "HKEY_CLASSES_ROOT"},
                                                     {kCurrentUser, "HKEY_CURRENT_USER"},
                                                     {kLocalMachine, "HKEY_LOCAL_MACHINE"}};
      for (const auto& [id, name] : hives) {
        if (result != ERROR_SUCCESS) break;
        Reset reset(statement);
        sqlite3_bind_int64(statement, 1, id);
        BindText(statement, 2, name);
        sqlite3_bind_int64(statement, 3, static_cast<sqlite3_int64>(FileTimeNow()));
        int rc = sqlite3_step(statement);
        if (rc != SQLITE_DONE) result = Failure(rc, true);
      }
    }
    if (result == ERROR_SUCCESS) result = Seed();
    if (result == ERROR_SUCCESS) result = Exec("PRAGMA user_version=1");
  } else if (result == ERROR_SUCCESS && current != kSchemaVersion) {
    result = ERROR_BADDB;
  }
  if (result == ERROR_SUCCESS) return Commit();
  Rollback();
  return result;
}

LONG Store::Seed() {
  struct Seeded {
    KeyId hive;
    const char* key;
    const char* name;
    std::string data;
  };
  const Seeded seeds[] = {
      {kCurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
       "Personal", DocumentsFolder()},
      {kCurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
       "Favorites", FavoritesFolder()},
      {kLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir",
       ProgramFilesFolder()},
      {kLocalMachine, "SYSTEM\\CurrentControlSet\\Control\\ProductOptions", "ProductType", "WINNT"},
  };
  for (const Seeded& seed : seeds) {
    KeyId key = 0;
    bool created = false;
    LONG result = CreatePath(seed.hive, Split(seed.key), &key, &created);
    if (result != ERROR_SUCCESS) return result;
    // Stored with the terminator, as the system writes its own strings.
    result = SetValue(key, seed.name, REG_SZ, reinterpret_cast<const BYTE*>(seed.data.c_str()),
                      static_cast<DWORD>(seed.data.size() + 1));
    if (result != ERROR_SUCCESS) return result;
  }
  return ERROR_SUCCESS;
}

LONG Store::Begin(bool write) {
  writing_ = write;
  return Exec(write ? "BEGIN IMMEDIATE" : "BEGIN");
}

LONG Store::Commit() {
  LONG result = Exec("COMMIT");
  if (result != ERROR_SUCCESS) Rollback();
  return result;
}

void Store::Rollback() {
  if (db_ && !sqlite3_get_autocommit(db_)) Exec("ROLLBACK");
}

LONG Store::Savepoint() { return Exec("SAVEPOINT qm_call"); }

LONG Store::ReleaseSavepoint() { return Exec("RELEASE qm_call"); }

void Store::RollbackSavepoint() {
  if (!InTransaction()) return;
  Exec("ROLLBACK TO qm_call");
  Exec("RELEASE qm_call");
}

bool Store::InTransaction() const { return db_ && !sqlite3_get_autocommit(db_); }

LONG Store::KeyExists(KeyId id, bool* exists) {
  sqlite3_stmt* statement = Prepare("SELECT 1 FROM keys WHERE id = ?");
  if (!statement) return Failure(sqlite3_errcode(db_), writing_);
  Reset reset(statement);
  sqlite3_bind_int64(statement, 1, id);
  int rc = sqlite3_step(statement);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Failure(rc, writing_);
  *exists = rc == SQLITE_ROW;
  return ERROR_SUCCESS;
}

LONG Store::FindChild(KeyId parent, std::string_view name, KeyId* child) {
  sqlite3_stmt* statement = Prepare("SELECT id FROM keys WHERE parent = ? AND name = ?");
  if (!statement) return Failure(sqlite3_errcode(db_), writing_);
  Reset reset(statement);
  sqlite3_bind_int64(statement, 1, parent);
  BindText(statement, 2, name);
  int rc = sqlite3_step(statement);
  if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
  if (rc != SQLITE_ROW) return Failure(rc, writing_);
  *child = sqlite3_column_int64(statement, 0);
  return ERROR_SUCCESS;
}

LONG Store::CreateChild(KeyId parent, std::string_view name, KeyId* child) {
  sqlite3_stmt* statement = Prepare("INSERT INTO keys(parent, name, modified) VALUES(?, ?, ?)");
  if (!statement) return Failure(sqlite3_errcode(db_), true);
  Reset reset(statement);
  sqlite3_bind_int64(statement, 1, parent);
  BindText(statement, 2, name);
  sqlite3_bind_int64(statement, 3, static_cast<sqlite3_int64>(FileTimeNow()));
  int rc = sqlite3_step(statement);
  if (rc != SQLITE_DONE) return Failure(rc, true);
  *child = sqlite3_last_insert_rowid(db_);
  return Touch(parent);
}

LONG Store::CreatePath(KeyId base, const std::vector<std::string_view>& names, KeyId* key,
                       bool* createdLast) {
  KeyId current = base;
  bool created = false;
  for (std::string_view name : names) {
    KeyId next = 0;
    LONG result = FindChild(current, name, &next);
    created = result == ERROR_FILE_NOT_FOUND;
    if (created) result = CreateChild(current, name, &next);
    if (result != ERROR_SUCCESS) return result;
    current = next;
  }
  *key = current;
  *createdLast = created;
  return ERROR_SUCCESS;
}

LONG Store::HasChildren(KeyId id, bool* any) {
  sqlite3_stmt* statement = Prepare("SELECT 1 FROM keys WHERE parent = ? LIMIT 1");
  if (!statement) return Failure(sqlite3_errcode(db_), writing_);
  Reset reset(statement);
  sqlite3_bind_int64(statement, 1, id);
  int rc = sqlite3_step(statement);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Failure(rc, writing_);
  *any = rc == SQLITE_ROW;
  return ERROR_SUCCESS;
}

LONG Store::ParentOf(KeyId id, KeyId* parent) {
  sqlite3_stmt* statement = Prepare("SELECT parent FROM keys WHERE id = ?");
  if (!statement) return Failure(sqlite3_errcode(db_), writing_);
  Reset reset(statement);
  sqlite3_bind_int64(statement, 1, id);
  int rc = sqlite3_step(statement);
  if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
  if (rc != SQLITE_ROW) return Failure(rc, writing_);
  *parent = sqlite3_column_int64(statement, 0);  // 0 for a hive
  return ERROR_SUCCESS;
}

LONG Store::DeleteSubtree(KeyId id, bool keepRoot) {
  // The values of the key and of every key below it, then the keys. The
  // subtree is collected before anything is deleted.
  sqlite3_stmt* values = Prepare(
      "WITH RECURSIVE subtree(id) AS (SELECT ?1 UNION ALL"
      " SELECT keys.id FROM keys JOIN subtree ON keys.parent = subtree.id)"
      " DELETE FROM vals WHERE key IN (SELECT id FROM subtree)");
  sqlite3_stmt* keys = Prepare(
      "WITH RECURSIVE subtree(id) AS (SELECT ?1 UNION ALL"
      " SELECT keys.id FROM keys JOIN subtree ON keys.parent = subtree.id)"
      " DELETE FROM keys WHERE id IN (SELECT id FROM subtree) AND (?2 = 0 OR id <> ?1)");
  if (!values || !keys) return Failure(sqlite3_errcode(db_), true);
  KeyId parent = 0;
  LONG result = ParentOf(id, &parent);
  if (result != ERROR_SUCCESS) return result;
  {
    Reset reset(values);
    sqlite3_bind_int64(values, 1, id);
    int rc = sqlite3_step(values);
    if (rc != SQLITE_DONE) return Failure(rc, true);
  }
  {
    Reset reset(keys);
    sqlite3_bind_int64(keys, 1, id);
    sqlite3_bind_int(keys, 2, keepRoot ? 1 : 0);
    int rc = sqlite3_step(keys);
    if (rc != SQLITE_DONE) return Failure(rc, true);
  }
  return Touch(keepRoot || parent == 0 ? id : parent);
}

LONG Store::Touch(KeyId id) {
  sqlite3_stmt* statement = Prepare("UPDATE keys SET modified = ? WHERE id = ?");
  if (!statement) return Failure(sqlite3_errcode(db_), true);
  Reset reset(statement);
  sqlite3_bind_int64(statement, 1, static_cast<sqlite3_int64>(FileTimeNow()));
  sqlite3_bind_int64(statement, 2, id);
  int rc = sqlite3_step(statement);
  return rc == SQLITE_DONE ? ERROR_SUCCESS : Failure(rc, true);
}

LONG Store::GetValue(KeyId key, std::string_view name, Value* out) {
  sqlite3_stmt* statement =
      Prepare("SELECT name, type, data FROM vals WHERE key = ? AND name = ?");
  if (!statement) return Failure(sqlite3_errcode(db_), writing_);
  Reset reset(statement);
  sqlite3_bind_int64(statement, 1, key);
  BindText(statement, 2, name);
  int rc = sqlite3_step(statement);
  if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
  if (rc != SQLITE_ROW) return Failure(rc, writing_);
  ReadValue(statement, out);
  return ERROR_SUCCESS;
}

LONG Store::SetValue(KeyId key, std::string_view name, DWORD type, const BYTE* data,
                     DWORD size) {
  // An existing value keeps the spelling of its name and its place in the
  // enumeration order.
  sqlite3_stmt* statement = Prepare(
      "INSERT INTO vals(key, name, type, data) VALUES(?, ?, ?, ?)"
      " ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data");
  if (!statement) return Failure(sqlite3_errcode(db_), true);
  Reset reset(statement);
  sqlite3_bind_int64(statement, 1, key);
  BindText(statement, 2, name);
  sqlite3_bind_int64(statement, 3, type);
  if (size == 0)
    sqlite3_bind_zeroblob(statement, 4, 0);  // a null pointer would bind NULL
  else
    sqlite3_bind_blob(statement, 4, data, static_cast<int>(size), SQLITE_STATIC);
  int rc = sqlite3_step(statement);
  if (rc != SQLITE_DONE) return Failure(rc, true);
  return Touch(key);
}

LONG Store::DeleteValue(KeyId key, std::string_view name) {
  sqlite3_stmt* statement = Prepare("DELETE FROM vals WHERE key = ? AND name = ?");
  if (!statement) return Failure(sqlite3_errcode(db_), true);
  Reset reset(statement);
  sqlite3_bind_int64(statement, 1, key);
  BindText(statement, 2, name);
  int rc = sqlite3_step(statement);
  if (rc != SQLITE_DONE) return Failure(rc, true);
  if (sqlite3_changes(db_) == 0) return ERROR_FILE_NOT_FOUND;
  return Touch(key);
}

LONG Store::ChildAt(KeyId key, DWORD index, std::string* name, std::uint64_t* modified) {
  sqlite3_stmt* statement =
      Prepare("SELECT name, modified FROM keys WHERE parent = ? ORDER BY name LIMIT 1 OFFSET ?");
  if (!statement) return Failure(sqlite3_errcode(db_), writing_);
  Reset reset(statement);
  sqlite3_bind_int64(statement, 1, key);
  sqlite3_bind_int64(statement, 2, index);
  int rc = sqlite3_step(statement);
  if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
  if (rc != SQLITE_ROW) return Failure(rc, writing_);
  *name = ColumnText(statement, 0);
  *modified = static_cast<std::uint64_t>(sqlite3_column_int64(statement, 1));
  return ERROR_SUCCESS;
}

LONG Store::ValueAt(KeyId key, DWORD index, Value* out) {
  sqlite3_stmt* statement =
      Prepare("SELECT name, type, data FROM vals WHERE key = ? ORDER BY id LIMIT 1 OFFSET ?");
  if (!statement) return Failure(sqlite3_errcode(db_), writing_);
  Reset reset(statement);
  sqlite3_bind_int64(statement, 1, key);
  sqlite3_bind_int64(statement, 2, index);
  int rc = sqlite3_step(statement);
  if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
  if (rc != SQLITE_ROW) return Failure(rc, writing_);
  ReadValue(statement, out);
  return ERROR_SUCCESS;
}

LONG Store::Info(KeyId key, KeyInfo* info) {
  // Lengths in bytes: names are stored as the caller's bytes, which need not
  // be UTF-8.
  sqlite3_stmt* keys = Prepare(
      "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0) FROM keys WHERE parent = ?");
  sqlite3_stmt* values = Prepare(
      "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0),"
      " coalesce(max(length(data)), 0) FROM vals WHERE key = ?");
  sqlite3_stmt* modified = Prepare("SELECT modified FROM keys WHERE id = ?");
  if (!keys || !values || !modified) return Failure(sqlite3_errcode(db_), writing_);
  {
    Reset reset(keys);
    sqlite3_bind_int64(keys, 1, key);
    int rc = sqlite3_step(keys);
    if (rc != SQLITE_ROW) return Failure(rc, writing_);
    info->subKeys = static_cast<DWORD>(sqlite3_column_int64(keys, 0));
    info->maxSubKeyLen = static_cast<DWORD>(sqlite3_column_int64(keys, 1));
  }
  {
    Reset reset(values);
    sqlite3_bind_int64(values, 1, key);
    int rc = sqlite3_step(values);
    if (rc != SQLITE_ROW) return Failure(rc, writing_);
    info->values = static_cast<DWORD>(sqlite3_column_int64(values, 0));
    info->maxValueNameLen = static_cast<DWORD>(sqlite3_column_int64(values, 1));
    info->maxValueLen = static_cast<DWORD>(sqlite3_column_int64(values, 2));
  }
  Reset reset(modified);
  sqlite3_bind_int64(modified, 1, key);
  int rc = sqlite3_step(modified);
  if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
  if (rc != SQLITE_ROW) return Failure(rc, writing_);
  info->modified = static_cast<std::uint64_t>(sqlite3_column_int64(modified, 0));
  return ERROR_SUCCESS;
}

StoreCall::StoreCall(bool write)
    : store_(Store::Instance()), lock_(store_.mutex()), write_(write) {
  if (store_.outerDepth > 0) {
    // The lock is held for the whole of a RegistryTransaction, so the
    // transaction belongs to this thread: the call runs inside it.
    nested_ = true;
    status_ = store_.outerStatus;
    if (status_ == ERROR_SUCCESS && write_) {
      status_ = store_.Savepoint();
      open_ = status_ == ERROR_SUCCESS;
    }
    return;
  }
  status_ = store_.EnsureOpen();
  if (status_ != ERROR_SUCCESS) return;
  status_ = store_.Begin(write_);
  open_ = status_ == ERROR_SUCCESS;
  if (!open_) store_.Rollback();
}

StoreCall::~StoreCall() {
  if (open_) Finish(ERROR_CANTWRITE);
}

LONG StoreCall::Finish(LONG result) {
  if (status_ != ERROR_SUCCESS) return status_;
  if (!open_) return result;
  open_ = false;
  if (nested_) {
    if (result == ERROR_SUCCESS) {
      result = store_.ReleaseSavepoint();
      if (result == ERROR_SUCCESS) return result;
    }
    store_.RollbackSavepoint();
    // A storage failure can end the whole transaction; then the outer
    // transaction can no longer commit.
    if (!store_.InTransaction()) store_.outerStatus = result;
    return result;
  }
  if (result == ERROR_SUCCESS) return store_.Commit();
  store_.Rollback();
  return result;
}

}  // namespace qm::platform::registry
