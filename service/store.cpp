#include "store.h"

#include <sys/stat.h>

#include <ctime>

#include <fcntl.h>
#include <unistd.h>

#include "item_match.h"
#include "service_crypto.h"
#include "sqlite_db.h"

namespace qm::service {
namespace {

// Version 2: accounts keep a verifier and a sealed password, no clear one.
constexpr int kSchemaVersion = 2;

// Every statement uses IF NOT EXISTS or OR IGNORE, so running the text on each open changes
// nothing in an existing store, and next_item_id is seeded with 1 only the first time.
// AUTOINCREMENT keeps seq values from being reused after rows are deleted.
constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS meta(
  name TEXT PRIMARY KEY,
  value INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS accounts(
  id INTEGER PRIMARY KEY,
  number TEXT NOT NULL UNIQUE,
  password TEXT NOT NULL DEFAULT '',
  verifier TEXT NOT NULL DEFAULT '',
  sealed_password TEXT NOT NULL DEFAULT '',
  enabled INTEGER NOT NULL DEFAULT 1,
  email TEXT NOT NULL DEFAULT '',
  phone TEXT NOT NULL DEFAULT '',
  timezone TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS databases(
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  content_type TEXT NOT NULL,
  UNIQUE(account_id, name));
CREATE TABLE IF NOT EXISTS items(
  id INTEGER PRIMARY KEY,
  database_id INTEGER NOT NULL REFERENCES databases(id) ON DELETE CASCADE,
  content_type TEXT NOT NULL,
  data BLOB NOT NULL,
  match_key TEXT NOT NULL,
  version INTEGER NOT NULL,
  modified_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS items_by_database ON items(database_id, match_key);
CREATE TABLE IF NOT EXISTS changes(
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  database_id INTEGER NOT NULL REFERENCES databases(id) ON DELETE CASCADE,
  item_id INTEGER NOT NULL,
  op TEXT NOT NULL CHECK(op IN ('add', 'replace', 'delete')),
  origin_device TEXT,
  only_device TEXT,
  at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS changes_by_database ON changes(database_id, seq);
CREATE INDEX IF NOT EXISTS changes_by_item ON changes(database_id, item_id, seq);
CREATE TABLE IF NOT EXISTS sync_states(
  database_id INTEGER NOT NULL REFERENCES databases(id) ON DELETE CASCADE,
  device_id TEXT NOT NULL,
  client_anchor TEXT NOT NULL,
  server_seq INTEGER NOT NULL,
  last_mode INTEGER NOT NULL,
  synced_at INTEGER NOT NULL,
  encrypted INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(database_id, device_id));
CREATE TABLE IF NOT EXISTS id_maps(
  database_id INTEGER NOT NULL REFERENCES databases(id) ON DELETE CASCADE,
  device_id TEXT NOT NULL,
  luid TEXT NOT NULL,
  item_id INTEGER NOT NULL,
  PRIMARY KEY(database_id, device_id, luid));
CREATE TABLE IF NOT EXISTS devices(
  device_id TEXT PRIMARY KEY,
  nonce TEXT,
  devinf_type TEXT,
  devinf BLOB,
  updated_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS nonces(
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  device_id TEXT NOT NULL,
  nonce TEXT NOT NULL,
  issued_at INTEGER NOT NULL,
  PRIMARY KEY(account_id, device_id));
CREATE TABLE IF NOT EXISTS error_reports(
  id INTEGER PRIMARY KEY,
  uid TEXT NOT NULL,
  platform TEXT NOT NULL,
  received_at INTEGER NOT NULL,
  body BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS sessions(
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  device_id TEXT NOT NULL,
  started_at INTEGER NOT NULL,
  finished_at INTEGER NOT NULL,
  summary TEXT NOT NULL);
INSERT OR IGNORE INTO meta(name, value) VALUES('next_item_id', 1);
)sql";

}  // namespace

// Whole seconds since the epoch, as stored in every *_at column.
int64_t unix_now() { return static_cast<int64_t>(std::time(nullptr)); }

// Base64 of the raw MD5 of "number:password". For number 10000001 and password pw, the hashed text
// is "10000001:pw", so equal passwords on different accounts give different verifiers.
std::string password_verifier(std::string_view number, std::string_view password) {
  return base64_encode(md5_raw(std::string(number) + ":" + std::string(password)));
}

// Accepts a file of exactly 16 bytes. When the file is absent, it writes 16 fresh random bytes and
// keeps them.
bool Store::load_key(const std::filesystem::path& file, std::string& error) {
  constexpr size_t kKeyLength = 16;
  // O_NOFOLLOW refuses a symbolic link in place of the key file.
  int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    // A new key, owner only from its first byte.
    fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      std::string key = random_bytes(kKeyLength);
      // Both the full write and the fsync must succeed before the key is used, so passwords are
      // never sealed with a key that did not reach the disk.
      bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
      ::close(fd);
      if (!written) {
        error = "cannot write the key file " + file.string();
        return false;
      }
      key_ = key;
      return true;
    }
  }
  if (fd < 0) {
    error = "cannot open the key file " + file.string();
    return false;
  }
  // One byte more than a key, so a longer file reads 17 bytes and is rejected instead of silently
  // truncated.
  char buffer[kKeyLength + 1];
  ssize_t n = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  if (n != static_cast<ssize_t>(kKeyLength)) {
    error = "the key file " + file.string() + " does not hold a key";
    return false;
  }
  key_.assign(buffer, kKeyLength);
  return true;
}

// 8 random bytes are prepended to the password, the result is XXTEA-encrypted with key_ and then
// base64-encoded. unseal drops those 8 bytes again.
std::string Store::seal(std::string_view password) const {
  // A random prefix makes equal passwords seal differently.
  return base64_encode(xxtea_encrypt(random_bytes(8) + std::string(password), key_));
}

std::string Store::unseal(std::string_view sealed) const {
  std::string plain;
  // Empty input, a failed decryption or a plaintext shorter than the 8-byte prefix all yield an
  // empty password.
  if (sealed.empty() || !xxtea_decrypt(base64_decode(sealed), key_, plain) || plain.size() < 8) return {};
  return plain.substr(8);
}

// With create false, a missing file is reported instead of becoming a new empty store. The key is
// loaded before create_schema because the version 1 migration seals passwords with it.
std::unique_ptr<Store> Store::open(const std::filesystem::path& data_dir, std::string& error, bool create) {
  std::filesystem::path file = data_dir / kFileName;
  std::error_code ec;
  if (!create && !std::filesystem::exists(file, ec)) {
    error = "there is no store in " + data_dir.string() + " (no " + kFileName + ")";
    return nullptr;
  }
  // The store holds the users' items and secrets: a folder made for it is
  // owner only; a folder that exists already keeps the rights it was given.
  bool created = std::filesystem::create_directories(data_dir, ec);
  if (ec) {
    error = "cannot create " + data_dir.string() + ": " + ec.message();
    return nullptr;
  }
  // chmod 0700 applies only to a folder this call created.
  if (created) chmod(data_dir.c_str(), 0700);
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // On failure sqlite3_open_v2 may still return a handle carrying the message, which is why it
    // is closed here too.
    error = "cannot open " + file.string() + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close(db);
    return nullptr;
  }
  // Owner-only rights are set after opening because SQLite creates the file itself.
  chmod(file.c_str(), 0600);
  std::unique_ptr<Store> store(new Store(db));
  if (!store->load_key(data_dir / kKeyFileName, error)) return nullptr;
  // Waits up to 5000 ms for a lock held by another connection before reporting busy.
  sqlite3_busy_timeout(db, 5000);
  // WAL lets readers continue during a write. foreign_keys is off by default on each SQLite
  // connection and must be on for the ON DELETE CASCADE clauses to act. The journal limit is
  // 4194304 bytes, 4 MiB.
  if (!exec_sql(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON; "
                        "PRAGMA journal_size_limit=4194304;", &error)) return nullptr;
  if (!store->create_schema(error)) return nullptr;
  return store;
}

Store::~Store() {
  // sqlite3_close returns busy while statements remain unfinalized, so the pooled ones go first.
  forget_statements(db_);
  sqlite3_close(db_);
}

std::string Store::last_error() const { return sqlite3_errmsg(db_); }

bool Store::busy() const {
  // Masking with 0xff maps extended codes to their primary code. For example, SQLITE_BUSY_SNAPSHOT
  // is 517 (0x205), and 517 & 0xff is 5, SQLITE_BUSY.
  int code = sqlite3_errcode(db_) & 0xff;
  return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

// All steps share one transaction, so a failed migration leaves nothing half done. The order is:
// tables, then the version 1 upgrade, then the version check or insert, then match keys, then
// commit. A new store has no 'schema' row and gets version 2 inserted.
bool Store::create_schema(std::string& error) {
  Transaction tx(*this);
  if (!tx.active()) {
    error = "cannot begin a transaction: " + last_error();
    return false;
  }
  if (!exec_sql(db_, kSchema, &error)) return false;
  Statement version(db_, "SELECT value FROM meta WHERE name = 'schema'");
  // kSchema cannot add columns to an existing version 1 accounts table, which is why only this
  // branch alters it.
  if (version.step() && version.integer(0) == 1) {
    // Version 1 kept passwords in the clear: they become a verifier and a
    // sealed password.
    for (const char* column : {"verifier", "sealed_password"}) {
      Statement has(db_, "SELECT 1 FROM pragma_table_info('accounts') WHERE name = ?");
      if (has.bind(1, column).step()) continue;
      if (!exec_sql(db_, std::string("ALTER TABLE accounts ADD COLUMN ") + column + " TEXT NOT NULL DEFAULT ''",
                    &error)) {
        return false;
      }
    }
    // All rows are read before any update, so no update runs while the SELECT over the same table
    // is still stepping.
    std::vector<std::pair<int64_t, std::pair<std::string, std::string>>> clear;
    Statement all(db_, "SELECT id, number, password FROM accounts");
    while (all.step()) clear.push_back({all.integer(0), {all.text(1), all.text(2)}});
    Statement update(db_, "UPDATE accounts SET password = '', verifier = ?, sealed_password = ? WHERE id = ?");
    for (const auto& [id, account] : clear) {
      update.reset();
      // The verifier uses the account's number and old clear password. The clear column is emptied
      // in the same update.
      if (!update.bind(1, password_verifier(account.first, account.second)).bind(2, seal(account.second)).bind(3, id).run()) {
        error = last_error();
        return false;
      }
    }
    // Nonces were kept per device id, for any id anyone sent.
    if (!exec_sql(db_, "DELETE FROM devices WHERE devinf IS NULL; UPDATE devices SET nonce = NULL", &error)) return false;
    Statement set(db_, "UPDATE meta SET value = ? WHERE name = 'schema'");
    if (!set.bind(1, kSchemaVersion).run()) {
      error = last_error();
      return false;
    }
  }
  Statement current(db_, "SELECT value FROM meta WHERE name = 'schema'");
  if (current.step()) {
    // A different stored version is refused, for example 3 from a newer program.
    if (current.integer(0) != kSchemaVersion) {
      error = "the store has schema version " + std::to_string(current.integer(0)) + ", this program knows " +
              std::to_string(kSchemaVersion);
      return false;
    }
  } else {
    Statement set(db_, "INSERT INTO meta(name, value) VALUES('schema', ?)");
    if (!set.bind(1, kSchemaVersion).run()) {
      error = last_error();
      return false;
    }
  }
  // Match keys written by another version of the normalisation are
  // computed again.
  Statement match(db_, "SELECT value FROM meta WHERE name = 'match_version'");
  // A missing row or a different match_version makes every item's key be recomputed from its
  // stored data. The keys are collected before the updates for the same reason as above.
  if (!match.step() || match.integer(0) != kMatchVersion) {
    std::vector<std::pair<int64_t, std::string>> keys;
    Statement all(db_, "SELECT id, data FROM items");
    while (all.step()) keys.emplace_back(all.integer(0), match_key_of(normalise_item(all.blob(1))));
    Statement update(db_, "UPDATE items SET match_key = ? WHERE id = ?");
    for (const auto& [id, key] : keys) {
      update.reset();
      if (!update.bind(1, key).bind(2, id).run()) {
        error = last_error();
        return false;
      }
    }
    Statement set(db_, "INSERT OR REPLACE INTO meta(name, value) VALUES('match_version', ?)");
    if (!set.bind(1, kMatchVersion).run()) {
      error = last_error();
      return false;
    }
  }
  if (!tx.commit()) {
    error = last_error();
    return false;
  }
  return true;
}

// IMMEDIATE takes the write lock at BEGIN, so contention shows up here as active() being false,
// after the busy timeout, not partway through the work.
Store::Transaction::Transaction(Store& store) : store_(store) {
  active_ = exec_sql(store_.db_, "BEGIN IMMEDIATE");
}

Store::Transaction::~Transaction() {
  // Any transaction not committed, including after an early return, is rolled back here.
  if (active_) exec_sql(store_.db_, "ROLLBACK");
}

// active_ is cleared first so the destructor never issues a second ROLLBACK. A failed COMMIT is
// rolled back here instead.
bool Store::Transaction::commit() {
  if (!active_) return false;
  active_ = false;
  if (exec_sql(store_.db_, "COMMIT")) return true;
  exec_sql(store_.db_, "ROLLBACK");
  return false;
}

// ---- accounts

Store::CreateResult Store::create_account(Account& account) {
  // The number must be 1 to 31 decimal digits and the password non-empty. For example, "12a" or an
  // empty password gives kInvalid before any database work.
  if (account.number.empty() || account.number.size() > 31 ||
      account.number.find_first_not_of("0123456789") != std::string::npos || account.password.empty()) {
    return CreateResult::kInvalid;
  }
  Transaction tx(*this);
  if (!tx.active()) return CreateResult::kFailed;
  // The existence check runs inside the write transaction, so a second creator of the same number
  // waits and then sees kExists.
  Statement exists(db_, "SELECT 1 FROM accounts WHERE number = ?");
  if (exists.bind(1, account.number).step()) return CreateResult::kExists;
  account.created_at = unix_now();
  Statement insert(db_,
                   "INSERT INTO accounts(number, verifier, sealed_password, enabled, email, phone, timezone, created_at) "
                   "VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
  // The verifier and the new id are written back into the caller's account.
  account.verifier = password_verifier(account.number, account.password);
  insert.bind(1, account.number).bind(2, account.verifier).bind(3, seal(account.password));
  insert.bind(4, account.enabled ? 1 : 0).bind(5, account.email);
  insert.bind(6, account.phone).bind(7, account.timezone).bind(8, account.created_at);
  if (!insert.run()) return CreateResult::kFailed;
  account.id = sqlite3_last_insert_rowid(db_);
  Statement db(db_, "INSERT INTO databases(account_id, name, content_type) VALUES(?, ?, ?)");
  // One databases row is made for each kDatabases entry. If any insert fails, the early return
  // rolls back the account with it.
  for (const auto& [name, type] : kDatabases) {
    db.reset();
    if (!db.bind(1, account.id).bind(2, name).bind(3, type).run()) return CreateResult::kFailed;
  }
  return tx.commit() ? CreateResult::kCreated : CreateResult::kFailed;
}

// Only all-digit numbers of at most 15 characters are counted, which keeps the CAST inside int64.
// The result is at least 10000001: with no accounts it is 10000001, and with a largest number of
// 10000042 it is 10000043.
std::string Store::next_account_number() {
  // Account numbers are decimal; a new one follows the largest so far.
  Statement max(db_,
                "SELECT MAX(CAST(number AS INTEGER)) FROM accounts "
                "WHERE length(number) <= 15 AND number NOT GLOB '*[^0-9]*'");
  int64_t next = 10000001;
  if (max.step() && !max.is_null(0)) next = std::max<int64_t>(next, max.integer(0) + 1);
  return std::to_string(next);
}

namespace {
// The column order fixes the indexes read_account uses. sealed_password comes last, at 8.
constexpr const char* kAccountColumns =
    "id, number, verifier, enabled, email, phone, timezone, created_at, sealed_password";
}  // namespace

Account Store::read_account(const Statement& s) const {
  Account a;
  a.id = s.integer(0);
  a.number = s.text(1);
  a.verifier = s.text(2);
  a.enabled = s.integer(3) != 0;
  a.email = s.text(4);
  a.phone = s.text(5);
  a.timezone = s.text(6);
  a.created_at = s.integer(7);
  // A sealed value that cannot be unsealed gives an empty password.
  a.password = unseal(s.text(8));
  return a;
}

std::optional<Account> Store::find_account(std::string_view number) {
  Statement s(db_, std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE number = ?");
  if (!s.bind(1, number).step()) return std::nullopt;
  return read_account(s);
}

std::vector<Account> Store::accounts() {
  std::vector<Account> out;
  Statement s(db_, std::string("SELECT ") + kAccountColumns + " FROM accounts ORDER BY number");
  while (s.step()) out.push_back(read_account(s));
  return out;
}

bool Store::set_account_enabled(std::string_view number, bool enabled) {
  Statement s(db_, "UPDATE accounts SET enabled = ? WHERE number = ?");
  // True only when exactly one row matched, so an unknown number gives false.
  return s.bind(1, enabled ? 1 : 0).bind(2, number).run() && sqlite3_changes(db_) == 1;
}

bool Store::set_account_password(std::string_view number, std::string_view password) {
  // The verifier and the sealed password are always replaced together, so they cannot disagree.
  if (password.empty()) return false;
  Statement s(db_, "UPDATE accounts SET verifier = ?, sealed_password = ? WHERE number = ?");
  s.bind(1, password_verifier(number, password)).bind(2, seal(password)).bind(3, number);
  return s.run() && sqlite3_changes(db_) == 1;
}

// Empties the items, changes, sync states and id maps of every database of the account. The
// account, its databases, nonces and sessions stay.
bool Store::reset_account(int64_t account_id) {
  Transaction tx(*this);
  if (!tx.active()) return false;
  for (const char* table : {"items", "changes", "sync_states", "id_maps"}) {
    Statement s(db_, std::string("DELETE FROM ") + table +
                         " WHERE database_id IN (SELECT id FROM databases WHERE account_id = ?)");
    if (!s.bind(1, account_id).run()) return false;
  }
  return tx.commit();
}

// ---- databases

std::optional<DatabaseInfo> Store::find_database(int64_t account_id, std::string_view name) {
  Statement s(db_, "SELECT id, account_id, name, content_type FROM databases WHERE account_id = ? AND name = ?");
  if (!s.bind(1, account_id).bind(2, name).step()) return std::nullopt;
  return DatabaseInfo{s.integer(0), s.integer(1), s.text(2), s.text(3)};
}

std::vector<DatabaseInfo> Store::databases(int64_t account_id) {
  std::vector<DatabaseInfo> out;
  Statement s(db_, "SELECT id, account_id, name, content_type FROM databases WHERE account_id = ? ORDER BY id");
  s.bind(1, account_id);
  while (s.step()) out.push_back({s.integer(0), s.integer(1), s.text(2), s.text(3)});
  return out;
}

// ---- items

int64_t Store::reserve_item_id() {
  // Raises the counter and returns its old value. A value of 1 becomes 2 and the call returns 1.
  // The call returns 0 if the row is missing.
  Statement s(db_, "UPDATE meta SET value = value + 1 WHERE name = 'next_item_id' RETURNING value - 1");
  return s.step() ? s.integer(0) : 0;
}

namespace {
// The order matches the indexes in read_item.
constexpr const char* kItemColumns = "id, database_id, content_type, data, match_key, version, modified_at";
ItemRecord read_item(const Statement& s) {
  return ItemRecord{s.integer(0), s.integer(1), s.text(2), s.blob(3), s.text(4), s.integer(5), s.integer(6)};
}
}  // namespace

std::optional<ItemRecord> Store::item(int64_t database_id, int64_t item_id) {
  Statement s(db_, std::string("SELECT ") + kItemColumns + " FROM items WHERE database_id = ? AND id = ?");
  if (!s.bind(1, database_id).bind(2, item_id).step()) return std::nullopt;
  return read_item(s);
}

std::vector<ItemRecord> Store::items(int64_t database_id) {
  std::vector<ItemRecord> out;
  Statement s(db_, std::string("SELECT ") + kItemColumns + " FROM items WHERE database_id = ? ORDER BY id");
  s.bind(1, database_id);
  while (s.step()) out.push_back(read_item(s));
  return out;
}

std::vector<std::pair<int64_t, std::string>> Store::item_keys(int64_t database_id) {
  std::vector<std::pair<int64_t, std::string>> out;
  Statement s(db_, "SELECT id, match_key FROM items WHERE database_id = ? ORDER BY id");
  s.bind(1, database_id);
  while (s.step()) out.emplace_back(s.integer(0), s.text(1));
  return out;
}

std::pair<int64_t, int64_t> Store::account_usage(int64_t account_id) {
  // COALESCE gives 0 bytes for an account with no items instead of NULL.
  Statement s(db_,
              "SELECT COUNT(*), COALESCE(SUM(LENGTH(data)), 0) FROM items "
              "WHERE database_id IN (SELECT id FROM databases WHERE account_id = ?)");
  if (!s.bind(1, account_id).step()) return {0, 0};
  return {s.integer(0), s.integer(1)};
}

int64_t Store::item_count(int64_t database_id) {
  Statement s(db_, "SELECT COUNT(*) FROM items WHERE database_id = ?");
  return s.bind(1, database_id).step() ? s.integer(0) : 0;
}

namespace {
// With no only value, the change goes to every device; with one, it goes to that device alone.
// Returns the new seq, or 0 on failure. AUTOINCREMENT seqs start at 1, so 0 never names a real
// change.
int64_t record_change(sqlite3* db, int64_t database_id, int64_t item_id, std::string_view op,
                      const std::optional<std::string>& origin, std::optional<std::string_view> only) {
  Statement s(db, "INSERT INTO changes(database_id, item_id, op, origin_device, only_device, at) VALUES(?, ?, ?, ?, ?, ?)");
  s.bind(1, database_id).bind(2, item_id).bind(3, op).bind_optional(4, origin);
  if (only) s.bind(5, *only);
  else s.bind_null(5);
  s.bind(6, unix_now());
  return s.run() ? sqlite3_last_insert_rowid(db) : 0;
}
}  // namespace

int64_t Store::put_item(const ItemRecord& item, bool is_new, const std::optional<std::string>& origin_device) {
  // The change row comes first so that its seq can be stored as the item's version.
  int64_t seq = record_change(db_, item.database_id, item.id, is_new ? "add" : "replace", origin_device, std::nullopt);
  if (seq == 0) return 0;
  // OR REPLACE makes the same statement add a new id or overwrite an existing one.
  Statement s(db_,
              "INSERT OR REPLACE INTO items(id, database_id, content_type, data, match_key, version, modified_at) "
              "VALUES(?, ?, ?, ?, ?, ?, ?)");
  s.bind(1, item.id).bind(2, item.database_id).bind(3, item.content_type).bind_blob(4, item.data);
  s.bind(5, item.match_key).bind(6, seq).bind(7, unix_now());
  return s.run() ? seq : 0;
}

// The change is logged once the DELETE runs without error, whether or not a row matched.
int64_t Store::delete_item(int64_t database_id, int64_t item_id, const std::optional<std::string>& origin_device) {
  Statement s(db_, "DELETE FROM items WHERE database_id = ? AND id = ?");
  if (!s.bind(1, database_id).bind(2, item_id).run()) return 0;
  return record_change(db_, database_id, item_id, "delete", origin_device, std::nullopt);
}

int64_t Store::add_redelivery(int64_t database_id, int64_t item_id, std::string_view device_id) {
  // A replace with no origin, addressed to one device, so only that device is sent the item again.
  return record_change(db_, database_id, item_id, "replace", std::nullopt, device_id);
}

// ---- change log

int64_t Store::max_seq() {
  // Returns 0 for an empty log.
  Statement s(db_, "SELECT COALESCE(MAX(seq), 0) FROM changes");
  return s.step() ? s.integer(0) : 0;
}

namespace {
// NULL columns leave the optionals empty.
ChangeRecord read_change(const Statement& s) {
  ChangeRecord c;
  c.seq = s.integer(0);
  c.item_id = s.integer(1);
  c.op = s.text(2);
  if (!s.is_null(3)) c.origin_device = s.text(3);
  if (!s.is_null(4)) c.only_device = s.text(4);
  return c;
}
}  // namespace

// Covers seqs after `after` up to and including `upto`. With after 10 and upto 15 it returns 11 to
// 15. Changes addressed to other devices are left out.
std::vector<ChangeRecord> Store::changes(int64_t database_id, int64_t after, int64_t upto, std::string_view device_id) {
  std::vector<ChangeRecord> out;
  Statement s(db_,
              "SELECT seq, item_id, op, origin_device, only_device FROM changes "
              "WHERE database_id = ? AND seq > ? AND seq <= ? AND (only_device IS NULL OR only_device = ?) ORDER BY seq");
  s.bind(1, database_id).bind(2, after).bind(3, upto).bind(4, device_id);
  while (s.step()) out.push_back(read_change(s));
  return out;
}

std::optional<ChangeRecord> Store::latest_change(int64_t database_id, int64_t item_id) {
  Statement s(db_,
              "SELECT seq, item_id, op, origin_device, only_device FROM changes "
              "WHERE database_id = ? AND item_id = ? AND only_device IS NULL ORDER BY seq DESC LIMIT 1");
  if (!s.bind(1, database_id).bind(2, item_id).step()) return std::nullopt;
  return read_change(s);
}

// ---- sync state and maps

std::optional<SyncState> Store::sync_state(int64_t database_id, std::string_view device_id) {
  Statement s(db_,
              "SELECT client_anchor, server_seq, last_mode, synced_at, encrypted FROM sync_states "
              "WHERE database_id = ? AND device_id = ?");
  if (!s.bind(1, database_id).bind(2, device_id).step()) return std::nullopt;
  // The integer column is turned back into the encrypted flag.
  return SyncState{s.text(0), s.integer(1), static_cast<int>(s.integer(2)), s.integer(3), s.integer(4) != 0};
}

bool Store::put_sync_state(int64_t database_id, std::string_view device_id, const SyncState& state) {
  Statement s(db_,
              "INSERT OR REPLACE INTO sync_states(database_id, device_id, client_anchor, server_seq, last_mode, "
              "synced_at, encrypted) VALUES(?, ?, ?, ?, ?, ?, ?)");
  s.bind(1, database_id).bind(2, device_id).bind(3, state.client_anchor).bind(4, state.server_seq);
  s.bind(5, state.last_mode).bind(6, state.synced_at).bind(7, state.encrypted ? 1 : 0);
  return s.run();
}

// Returns every luid of the device in this database with the item id it stands for.
std::vector<std::pair<std::string, int64_t>> Store::id_map(int64_t database_id, std::string_view device_id) {
  std::vector<std::pair<std::string, int64_t>> out;
  Statement s(db_, "SELECT luid, item_id FROM id_maps WHERE database_id = ? AND device_id = ?");
  s.bind(1, database_id).bind(2, device_id);
  while (s.step()) out.emplace_back(s.text(0), s.integer(1));
  return out;
}

bool Store::clear_id_map(int64_t database_id, std::string_view device_id) {
  Statement s(db_, "DELETE FROM id_maps WHERE database_id = ? AND device_id = ?");
  return s.bind(1, database_id).bind(2, device_id).run();
}

bool Store::put_id_map(int64_t database_id, std::string_view device_id, std::string_view luid, int64_t item_id) {
  // OR REPLACE lets a luid point to a new item id.
  Statement s(db_, "INSERT OR REPLACE INTO id_maps(database_id, device_id, luid, item_id) VALUES(?, ?, ?, ?)");
  return s.bind(1, database_id).bind(2, device_id).bind(3, luid).bind(4, item_id).run();
}

bool Store::remove_id_map(int64_t database_id, std::string_view device_id, std::string_view luid) {
  Statement s(db_, "DELETE FROM id_maps WHERE database_id = ? AND device_id = ? AND luid = ?");
  return s.bind(1, database_id).bind(2, device_id).bind(3, luid).run();
}

// ---- devices

std::optional<std::string> Store::nonce(int64_t account_id, std::string_view device_id) {
  // Only nonces issued within the last kNonceLifetime seconds count. Older rows are treated as
  // absent even before set_nonce trims them.
  Statement s(db_, "SELECT nonce FROM nonces WHERE account_id = ? AND device_id = ? AND issued_at > ?");
  if (!s.bind(1, account_id).bind(2, device_id).bind(3, unix_now() - kNonceLifetime).step()) return std::nullopt;
  return s.text(0);
}

bool Store::set_nonce(int64_t account_id, std::string_view device_id, std::string_view nonce) {
  int64_t now = unix_now();
  Statement put(db_, "INSERT OR REPLACE INTO nonces(account_id, device_id, nonce, issued_at) VALUES(?, ?, ?, ?)");
  // Replaces this device's nonce, then trims the account's rows.
  if (!put.bind(1, account_id).bind(2, device_id).bind(3, nonce).bind(4, now).run()) return false;
  // Deletes rows at or past the lifetime, and rows of devices outside the kNoncesPerAccount most
  // recently issued. Equal issue times are ordered by rowid.
  Statement trim(db_,
                 "DELETE FROM nonces WHERE account_id = ? AND (issued_at <= ? OR device_id NOT IN ("
                 "SELECT device_id FROM nonces WHERE account_id = ? ORDER BY issued_at DESC, rowid DESC LIMIT ?))");
  return trim.bind(1, account_id).bind(2, now - kNonceLifetime).bind(3, account_id).bind(4, kNoncesPerAccount).run();
}

bool Store::has_device_info(std::string_view device_id) {
  // A devices row without devinf does not count.
  Statement s(db_, "SELECT 1 FROM devices WHERE device_id = ? AND devinf IS NOT NULL");
  return s.bind(1, device_id).step();
}

bool Store::put_device_info(std::string_view device_id, std::string_view content_type, std::string_view devinf) {
  // On conflict only devinf_type, devinf and updated_at change, so the row's nonce column is kept.
  Statement s(db_,
              "INSERT INTO devices(device_id, devinf_type, devinf, updated_at) VALUES(?, ?, ?, ?) "
              "ON CONFLICT(device_id) DO UPDATE SET devinf_type = excluded.devinf_type, devinf = excluded.devinf, "
              "updated_at = excluded.updated_at");
  return s.bind(1, device_id).bind(2, content_type).bind_blob(3, devinf).bind(4, unix_now()).run();
}

// ---- reports and sessions

bool Store::add_error_report(std::string_view uid, std::string_view platform, std::string_view body) {
  Statement s(db_, "INSERT INTO error_reports(uid, platform, received_at, body) VALUES(?, ?, ?, ?)");
  return s.bind(1, uid).bind(2, platform).bind(3, unix_now()).bind_blob(4, body).run();
}

std::vector<ErrorReport> Store::error_reports() {
  std::vector<ErrorReport> out;
  Statement s(db_, "SELECT id, uid, platform, received_at, body FROM error_reports ORDER BY id");
  while (s.step()) out.push_back({s.integer(0), s.text(1), s.text(2), s.integer(3), s.blob(4)});
  return out;
}

int64_t Store::error_reports_since(int64_t since, std::optional<std::string_view> uid) {
  // Each of the two SQL texts has its own pooled statement. With a uid, only that uid's reports
  // are counted.
  Statement s(db_, uid ? "SELECT COUNT(*) FROM error_reports WHERE received_at >= ? AND uid = ?"
                       : "SELECT COUNT(*) FROM error_reports WHERE received_at >= ?");
  s.bind(1, since);
  if (uid) s.bind(2, *uid);
  return s.step() ? s.integer(0) : 0;
}

bool Store::add_session(const SessionRecord& session) {
  Statement s(db_,
              "INSERT INTO sessions(account_id, device_id, started_at, finished_at, summary) VALUES(?, ?, ?, ?, ?)");
  s.bind(1, session.account_id).bind(2, session.device_id).bind(3, session.started_at);
  s.bind(4, session.finished_at).bind(5, session.summary);
  return s.run();
}

std::vector<SessionRecord> Store::sessions(int64_t account_id) {
  std::vector<SessionRecord> out;
  // Ordering by id returns sessions in insertion order.
  Statement s(db_,
              "SELECT account_id, device_id, started_at, finished_at, summary FROM sessions WHERE account_id = ? "
              "ORDER BY id");
  s.bind(1, account_id);
  while (s.step()) out.push_back({s.integer(0), s.text(1), s.integer(2), s.integer(3), s.text(4)});
  return out;
}

}  // namespace qm::service
