/*
 * Keeps the mail profile in one SQLite database that several processes may share. Every public
 * call takes one mutex and opens the connection on demand, reopening it in a forked child.
 * Statements are prepared once and cached, and a Reset object resets each one when its scope ends.
 * Writes go through Write, which wraps the caller's body in BEGIN IMMEDIATE, raises the 'changes'
 * counter, runs the save hook and then commits or rolls back. The meta table holds the schema
 * version, the EntryID sequence, the change counter and the profile's random uid, and NewEntryId
 * builds ids from the last two. Each item is one row, with its properties stored as an opaque
 * blob.
 */
#include "profile_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "com/automation_date.h"
#include "mailclient/mailclient.h"
#include "platform/sqlite_support.h"
#include "win32/guid.h"

namespace qm::mailclient {
namespace {

// Used both as SQLite's busy timeout and as the deadline for retrying schema setup.
constexpr int kBusyTimeoutMs = 10000;
// DATE counts days, so one millisecond is 1/86,400,000 of a day.
constexpr double kOneMillisecond = 1.0 / 86400000.0;

// The profile holds the user's address book: a new file is readable and
// writable by its owner only (SQLite gives its WAL files the same mode).
bool PrepareFile(const std::string& path) {
  // O_EXCL means only the process that creates the file sets its mode, and O_NOFOLLOW refuses a
  // symlink as the last path component. fchmod repeats the mode because open's mode is masked by
  // the umask.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    const bool ok = fchmod(fd, 0600) == 0;
    close(fd);
    return ok;
  }
  // A file that already exists counts as ready; any other error fails.
  return errno == EEXIST;
}

using qm::platform::CreateParentFolders;
using qm::platform::IsSqliteBusy;
using Reset = qm::platform::StatementReset;

std::string ColumnBytes(sqlite3_stmt* statement, int column) {
  const void* bytes = sqlite3_column_blob(statement, column);
  const int size = sqlite3_column_bytes(statement, column);
  // NULL and zero-length columns both come back as an empty string.
  if (!bytes || size <= 0) return {};
  return std::string(static_cast<const char*>(bytes), static_cast<size_t>(size));
}

void BindText(sqlite3_stmt* statement, int index, const std::string& text) {
  // SQLITE_STATIC: the text must stay alive until the statement is reset. Here the bound strings
  // are locals or parameters that outlive the Reset object.
  sqlite3_bind_text(statement, index, text.c_str(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// The column order must match the SELECT lists in Find and Next.
void ReadRow(sqlite3_stmt* statement, StoredItem* item) {
  item->entryId = ColumnBytes(statement, 0);
  item->folder = sqlite3_column_int(statement, 1);
  item->kind = sqlite3_column_int(statement, 2);
  item->created = sqlite3_column_double(statement, 3);
  item->modified = sqlite3_column_double(statement, 4);
  item->properties = ColumnBytes(statement, 5);
}

// Gives 32 uppercase hex digits, two per GUID byte, in memory order.
std::string HexGuid() {
  GUID g{};
  CoCreateGuid(&g);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&g);
  std::string hex;
  char two[3];
  for (size_t i = 0; i < sizeof g; ++i) {
    std::snprintf(two, sizeof two, "%02X", bytes[i]);
    hex += two;
  }
  return hex;
}

}  // namespace

std::string ProfilePath() {
  // A non-empty QM_MAILSTORE wins. Otherwise, with HOME=/home/u and no absolute XDG_DATA_HOME, the
  // path is /home/u/.local/share/qm_mailhost/profile.db.
  if (const char* path = std::getenv("QM_MAILSTORE"); path && *path) return path;
  std::string base;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') {
    base = data;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : ".") + "/.local/share";
  }
  return base + "/qm_mailhost/profile.db";
}

ProfileStore& ProfileStore::Instance() {
  // Never destroyed: objects may be released from other destructors at exit.
  static ProfileStore* store = new ProfileStore();
  return *store;
}

// Each SQL text is prepared once per connection. A failed prepare is not cached and returns null,
// which callers report as MAPI_E_DISK_ERROR.
sqlite3_stmt* ProfileStore::Prepare(const char* sql) {
  auto found = statements_.find(sql);
  if (found != statements_.end()) return found->second;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement);
    return nullptr;
  }
  statements_.emplace(sql, statement);
  return statement;
}

bool ProfileStore::Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

HRESULT ProfileStore::EnsureOpen() {
  if (db_ && pid_ == getpid()) return S_OK;
  if (db_) {
    // A child of fork() leaves its parent's connection alone.
    db_ = nullptr;
    // The cached statements belong to the inherited connection, so they are dropped without being
    // finalized.
    statements_.clear();
  }
  const std::string path = ProfilePath();
  // The file must exist beforehand, because Connect opens it without SQLITE_OPEN_CREATE.
  if (!CreateParentFolders(path) || !PrepareFile(path)) return MAPI_E_DISK_ERROR;
  return Connect(path);
}

HRESULT ProfileStore::Connect(const std::string& path) {
  // NOMUTEX: the connection is serialised by mutex_, not by SQLite.
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    Disconnect();
    return MAPI_E_DISK_ERROR;
  }
  pid_ = getpid();
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // WAL: readers never wait for the writer, and a writer that dies leaves
  // its unfinished transaction in the log where every reader ignores it.
  // synchronous=NORMAL keeps every commit whole across a killed process;
  // only a power cut may lose the last commits.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  // Busy errors are retried every 10 ms until the deadline; any other error fails at once.
  for (;;) {
    bool ok = Exec("PRAGMA journal_mode=WAL") && Exec("PRAGMA synchronous=NORMAL") &&
              Exec("BEGIN IMMEDIATE");
    if (ok) {
      ok = Exec("CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY, value) WITHOUT ROWID") &&
           Exec("CREATE TABLE IF NOT EXISTS items(entry_id TEXT PRIMARY KEY, folder INTEGER NOT NULL,"
                " kind INTEGER NOT NULL, created REAL NOT NULL, modified REAL NOT NULL,"
                " properties BLOB NOT NULL) WITHOUT ROWID") &&
           Exec("CREATE INDEX IF NOT EXISTS items_in_folder ON items(folder, entry_id)") &&
           Exec("INSERT OR IGNORE INTO meta VALUES('schema', 1), ('sequence', 0), ('changes', 0)");
      if (ok) {
        // HexGuid yields only hex digits, so it can be spliced into the SQL. Only the first
        // connection stores its uid; later ones read the stored value.
        const std::string uid = "INSERT OR IGNORE INTO meta VALUES('uid', '" + HexGuid() + "')";
        ok = Exec(uid.c_str()) && Exec("COMMIT");
      }
      // Undoes a partly created schema before any retry.
      if (!ok) Exec("ROLLBACK");
    }
    if (ok) break;
    if (!IsSqliteBusy(sqlite3_errcode(db_)) || std::chrono::steady_clock::now() >= deadline) {
      Disconnect();
      return MAPI_E_DISK_ERROR;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  sqlite3_stmt* uid = Prepare("SELECT value FROM meta WHERE name = 'uid'");
  if (!uid) {
    Disconnect();
    return MAPI_E_DISK_ERROR;
  }
  Reset reset(uid);
  if (sqlite3_step(uid) != SQLITE_ROW) {
    Disconnect();
    return MAPI_E_DISK_ERROR;
  }
  // uid_ becomes the middle part of every EntryID made by this connection.
  uid_ = ColumnBytes(uid, 0);
  return S_OK;
}

void ProfileStore::Disconnect() {
  for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
  statements_.clear();
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
  pid_ = 0;
}

void ProfileStore::Close() {
  std::lock_guard lock(mutex_);
  // In a forked child the inherited handle is only forgotten, never closed.
  if (db_ && pid_ == getpid()) Disconnect();
  db_ = nullptr;
  statements_.clear();
}

void ProfileStore::SetSaveHook(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  saveHook_ = std::move(hook);
}

HRESULT ProfileStore::Find(const std::string& entryId, StoredItem* item) {
  std::lock_guard lock(mutex_);
  if (HRESULT hr = EnsureOpen(); FAILED(hr)) return hr;
  sqlite3_stmt* s = Prepare(
      "SELECT entry_id, folder, kind, created, modified, properties FROM items WHERE entry_id = ?");
  if (!s) return MAPI_E_DISK_ERROR;
  Reset reset(s);
  BindText(s, 1, entryId);
  const int rc = sqlite3_step(s);
  // A missing row gives MAPI_E_NOT_FOUND, and any other step failure gives MAPI_E_DISK_ERROR.
  if (rc == SQLITE_DONE) return MAPI_E_NOT_FOUND;
  if (rc != SQLITE_ROW) return MAPI_E_DISK_ERROR;
  ReadRow(s, item);
  return S_OK;
}

// Walks a folder in EntryID order without holding a cursor: start with an empty after, then pass
// the last id returned, until S_FALSE.
HRESULT ProfileStore::Next(LONG folder, const std::string& after, StoredItem* item) {
  std::lock_guard lock(mutex_);
  if (HRESULT hr = EnsureOpen(); FAILED(hr)) return hr;
  sqlite3_stmt* s = Prepare(
      "SELECT entry_id, folder, kind, created, modified, properties FROM items"
      " WHERE folder = ? AND entry_id > ? ORDER BY entry_id LIMIT 1");
  if (!s) return MAPI_E_DISK_ERROR;
  Reset reset(s);
  sqlite3_bind_int(s, 1, folder);
  BindText(s, 2, after);
  const int rc = sqlite3_step(s);
  if (rc == SQLITE_DONE) return S_FALSE;
  if (rc != SQLITE_ROW) return MAPI_E_DISK_ERROR;
  ReadRow(s, item);
  return S_OK;
}

HRESULT ProfileStore::Count(LONG folder, LONG* count) {
  std::lock_guard lock(mutex_);
  if (HRESULT hr = EnsureOpen(); FAILED(hr)) return hr;
  sqlite3_stmt* s = Prepare("SELECT count(*) FROM items WHERE folder = ?");
  if (!s) return MAPI_E_DISK_ERROR;
  Reset reset(s);
  sqlite3_bind_int(s, 1, folder);
  if (sqlite3_step(s) != SQLITE_ROW) return MAPI_E_DISK_ERROR;
  *count = sqlite3_column_int(s, 0);
  return S_OK;
}

HRESULT ProfileStore::EntryIds(LONG folder, std::vector<std::string>* ids) {
  std::lock_guard lock(mutex_);
  if (HRESULT hr = EnsureOpen(); FAILED(hr)) return hr;
  sqlite3_stmt* s = Prepare("SELECT entry_id FROM items WHERE folder = ? ORDER BY entry_id");
  if (!s) return MAPI_E_DISK_ERROR;
  Reset reset(s);
  sqlite3_bind_int(s, 1, folder);
  // On a step error the list may be partly filled.
  ids->clear();
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) ids->push_back(ColumnBytes(s, 0));
  return rc == SQLITE_DONE ? S_OK : MAPI_E_DISK_ERROR;
}

HRESULT ProfileStore::ChangeCount(std::uint64_t* count) {
  std::lock_guard lock(mutex_);
  if (HRESULT hr = EnsureOpen(); FAILED(hr)) return hr;
  sqlite3_stmt* s = Prepare("SELECT value FROM meta WHERE name = 'changes'");
  if (!s) return MAPI_E_DISK_ERROR;
  Reset reset(s);
  if (sqlite3_step(s) != SQLITE_ROW) return MAPI_E_DISK_ERROR;
  *count = static_cast<std::uint64_t>(sqlite3_column_int64(s, 0));
  return S_OK;
}

// Runs `body` in one write transaction with the change counter raised;
// commits only when it succeeded.
HRESULT ProfileStore::Write(const std::function<HRESULT()>& body) {
  // Takes no lock itself; Insert, Update and Remove call it with mutex_ held.
  if (HRESULT hr = EnsureOpen(); FAILED(hr)) return hr;
  sqlite3_stmt* begin = Prepare("BEGIN IMMEDIATE");
  sqlite3_stmt* commit = Prepare("COMMIT");
  if (!begin || !commit) return MAPI_E_DISK_ERROR;
  {
    Reset reset(begin);
    if (sqlite3_step(begin) != SQLITE_DONE) return MAPI_E_DISK_ERROR;
  }
  HRESULT hr = body();
  // The counter is raised in the same transaction, so it changes only when the body's changes
  // commit.
  if (SUCCEEDED(hr) && !BumpChanges()) hr = MAPI_E_DISK_ERROR;
  // The hook runs inside the open transaction and under mutex_, and only when everything so far
  // succeeded.
  if (SUCCEEDED(hr) && saveHook_) saveHook_();
  if (SUCCEEDED(hr)) {
    Reset reset(commit);
    if (sqlite3_step(commit) == SQLITE_DONE) return hr;
    hr = MAPI_E_DISK_ERROR;
  }
  // Reached when the body, the counter or the commit failed, so none of the write's changes are
  // kept.
  Exec("ROLLBACK");
  return hr;
}

bool ProfileStore::BumpChanges() {
  sqlite3_stmt* s = Prepare("UPDATE meta SET value = value + 1 WHERE name = 'changes'");
  if (!s) return false;
  Reset reset(s);
  return sqlite3_step(s) == SQLITE_DONE;
}

// EntryIDs are 56 hex digits: eight zeros, the profile's own id and a
// sequence number that only grows, so ids are never reused and sort in the
// order the items were created.
std::string ProfileStore::NewEntryId() {
  // Runs inside Write's transaction, so a rolled-back insert also rolls back the sequence.
  sqlite3_stmt* bump = Prepare("UPDATE meta SET value = value + 1 WHERE name = 'sequence'");
  sqlite3_stmt* read = Prepare("SELECT value FROM meta WHERE name = 'sequence'");
  if (!bump || !read) return {};
  {
    Reset reset(bump);
    if (sqlite3_step(bump) != SQLITE_DONE) return {};
  }
  Reset reset(read);
  if (sqlite3_step(read) != SQLITE_ROW) return {};
  char sequence[17];
  // Sequence 26 gives "000000000000001A"; 8 zeros, 32 uid digits and these 16 digits make 56.
  std::snprintf(sequence, sizeof sequence, "%016llX",
                static_cast<unsigned long long>(sqlite3_column_int64(read, 0)));
  // Any failed step returns an empty id, which Insert turns into MAPI_E_DISK_ERROR.
  return "00000000" + uid_ + sequence;
}

HRESULT ProfileStore::Insert(StoredItem* item) {
  std::lock_guard lock(mutex_);
  return Write([&]() -> HRESULT {
    const std::string id = NewEntryId();
    if (id.empty()) return MAPI_E_DISK_ERROR;
    // A new row gets the same time for created and modified.
    const DATE now = qm::com::LocalNow();
    sqlite3_stmt* s = Prepare("INSERT INTO items VALUES(?, ?, ?, ?, ?, ?)");
    if (!s) return MAPI_E_DISK_ERROR;
    Reset reset(s);
    BindText(s, 1, id);
    sqlite3_bind_int(s, 2, item->folder);
    sqlite3_bind_int(s, 3, item->kind);
    sqlite3_bind_double(s, 4, now);
    sqlite3_bind_double(s, 5, now);
    // properties must stay unchanged until the step finishes, because SQLITE_STATIC does not copy
    // it.
    sqlite3_bind_blob(s, 6, item->properties.data(), static_cast<int>(item->properties.size()),
                      SQLITE_STATIC);
    if (sqlite3_step(s) != SQLITE_DONE) return MAPI_E_DISK_ERROR;
    // The item is filled in only after the row is written.
    item->entryId = id;
    item->created = item->modified = now;
    return S_OK;
  });
}

HRESULT ProfileStore::Update(StoredItem* item) {
  std::lock_guard lock(mutex_);
  // Set inside the body but copied into the item only after the commit succeeds.
  DATE stamped = 0;
  HRESULT hr = Write([&]() -> HRESULT {
    sqlite3_stmt* read = Prepare("SELECT modified FROM items WHERE entry_id = ?");
    if (!read) return MAPI_E_DISK_ERROR;
    DATE previous = 0;
    {
      Reset reset(read);
      BindText(read, 1, item->entryId);
      const int rc = sqlite3_step(read);
      // A missing row fails the body, so nothing is written and the counter is not raised.
      if (rc == SQLITE_DONE) return MAPI_E_NOT_FOUND;
      if (rc != SQLITE_ROW) return MAPI_E_DISK_ERROR;
      previous = sqlite3_column_double(read, 0);
    }
    // Every Save gives a new stamp, even two within one millisecond: change
    // tracking compares stamps.
    stamped = std::max(qm::com::LocalNow(), previous + kOneMillisecond);
    sqlite3_stmt* s = Prepare("UPDATE items SET folder = ?, modified = ?, properties = ? WHERE entry_id = ?");
    if (!s) return MAPI_E_DISK_ERROR;
    Reset reset(s);
    sqlite3_bind_int(s, 1, item->folder);
    sqlite3_bind_double(s, 2, stamped);
    sqlite3_bind_blob(s, 3, item->properties.data(), static_cast<int>(item->properties.size()),
                      SQLITE_STATIC);
    BindText(s, 4, item->entryId);
    return sqlite3_step(s) == SQLITE_DONE ? S_OK : MAPI_E_DISK_ERROR;
  });
  if (SUCCEEDED(hr)) item->modified = stamped;
  return hr;
}

HRESULT ProfileStore::Remove(const std::string& entryId) {
  std::lock_guard lock(mutex_);
  return Write([&]() -> HRESULT {
    sqlite3_stmt* s = Prepare("DELETE FROM items WHERE entry_id = ?");
    if (!s) return MAPI_E_DISK_ERROR;
    Reset reset(s);
    BindText(s, 1, entryId);
    if (sqlite3_step(s) != SQLITE_DONE) return MAPI_E_DISK_ERROR;
    // Deleting no row gives MAPI_E_NOT_FOUND, so the transaction rolls back and the counter is not
    // raised.
    return sqlite3_changes(db_) == 1 ? S_OK : MAPI_E_NOT_FOUND;
  });
}

// Nonzero counters change whenever any write commits, so callers can compare two reads to detect
// changes from any process.
HRESULT ProfileChangeCount(std::uint64_t* count) {
  if (!count) return E_POINTER;
  return ProfileStore::Instance().ChangeCount(count);
}

// Later calls to the store open the connection again.
void CloseProfile() { ProfileStore::Instance().Close(); }

}  // namespace qm::mailclient
