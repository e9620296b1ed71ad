/*
 * Wraps SQLite prepared statements so that each Statement borrows a compiled statement from a
 * process-wide idle pool, keyed by database handle and SQL text, and prepares a new one only when
 * the pool has none. The destructor resets the statement, clears its bindings and returns it to
 * the pool, so the next Statement with the same text reuses it. forget_statements finalizes a
 * handle's pooled statements and has to run before that handle is closed. Binding, stepping and
 * resetting do nothing while preparation has failed. exec_sql runs unprepared text that may hold
 * several statements.
 */
#include "sqlite_db.h"

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace qm::service {

namespace {

// Prepared statements kept for reuse, per database and SQL text: a sync
// runs the same few statements for every item, and preparing them anew
// cost more than running them.
struct StatementCache {
  // Serialises every take and return, since one pool serves all handles.
  std::mutex mutex;
  // Handle, then SQL text, then a stack of statements not in use. One text can have several
  // entries when Statements with the same SQL are alive at the same time.
  std::unordered_map<sqlite3*, std::unordered_map<std::string, std::vector<sqlite3_stmt*>>> idle;
};

StatementCache& cache() {
  // Never deleted, so the pool stays valid for a Statement destroyed during static destruction.
  static StatementCache* statements = new StatementCache;  // lives until the process ends
  return *statements;
}

// Returns nullptr when the handle or the text has no idle statement. Otherwise it pops the most
// recently returned one. The view is copied into a std::string because the map is keyed by string.
sqlite3_stmt* take_cached(sqlite3* db, std::string_view sql) {
  StatementCache& c = cache();
  std::lock_guard lock(c.mutex);
  auto database = c.idle.find(db);
  if (database == c.idle.end()) return nullptr;
  auto found = database->second.find(std::string(sql));
  if (found == database->second.end() || found->second.empty()) return nullptr;
  sqlite3_stmt* stmt = found->second.back();
  found->second.pop_back();
  return stmt;
}

}  // namespace

// sql_ is an owned copy because the destructor uses it as the pool key after the caller's text may
// be gone. SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be kept and reused. On
// failure stmt_ stays null, error_ keeps the code and ok() is false.
Statement::Statement(sqlite3* db, std::string_view sql) : db_(db), sql_(sql) {
  stmt_ = take_cached(db, sql);
  if (stmt_ != nullptr) return;
  error_ = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                              &stmt_, nullptr);
  if (error_ != SQLITE_OK) stmt_ = nullptr;
}

// The reset ends any unfinished step and the cleared bindings stop the next borrower from
// inheriting this one's values. Only then is the statement pushed back.
Statement::~Statement() {
  if (stmt_ == nullptr) return;
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  StatementCache& c = cache();
  std::lock_guard lock(c.mutex);
  c.idle[db_][sql_].push_back(stmt_);
}

// Finalizes only statements sitting idle in the pool, then drops the handle's entry so a later
// handle at the same address starts empty.
void forget_statements(sqlite3* db) {
  StatementCache& c = cache();
  std::lock_guard lock(c.mutex);
  auto database = c.idle.find(db);
  if (database == c.idle.end()) return;
  for (auto& [sql, statements] : database->second) {
    for (sqlite3_stmt* stmt : statements) sqlite3_finalize(stmt);
  }
  c.idle.erase(database);
}

Statement& Statement::bind(int index, int64_t value) {
  if (stmt_) sqlite3_bind_int64(stmt_, index, value);
  return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may refer to a temporary. For
  // example, the password_verifier result bound in create_schema dies before run().
  if (stmt_) sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::bind_blob(int index, std::string_view bytes) {
  if (stmt_) sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::bind_null(int index) {
  if (stmt_) sqlite3_bind_null(stmt_, index);
  return *this;
}

Statement& Statement::bind_optional(int index, const std::optional<std::string>& text) {
  // An engaged optional binds its text. An empty one binds SQL NULL.
  return text ? bind(index, std::string_view(*text)) : bind_null(index);
}

// SQLITE_DONE ends the rows without setting error_. Any other code is kept in error_.
bool Statement::step() {
  if (!stmt_) return false;
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) error_ = rc;
  return false;
}

// Only the first step runs, and a row counts as success, so a statement with RETURNING also
// reports true.
bool Statement::run() {
  if (!stmt_) return false;
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
  error_ = rc;
  return false;
}

// Needed before reusing one Statement in a loop, as create_schema does. Without it the next step
// would continue the finished run.
void Statement::reset() {
  if (stmt_) {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
}

int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

// The pointer is fetched before the length, as SQLite requires. A NULL column has a null pointer
// and yields an empty string.
std::string Statement::text(int column) const {
  const unsigned char* p = sqlite3_column_text(stmt_, column);
  int n = sqlite3_column_bytes(stmt_, column);
  return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

std::string Statement::blob(int column) const {
  const void* p = sqlite3_column_blob(stmt_, column);
  int n = sqlite3_column_bytes(stmt_, column);
  return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

bool Statement::is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

// The copy gives sqlite3_exec the null-terminated text it needs. The error is SQLite's message
// when there is one, else the generic text for the code, and the message is freed in both cases.
bool exec_sql(sqlite3* db, std::string_view sql, std::string* error) {
  std::string text(sql);
  char* message = nullptr;
  int rc = sqlite3_exec(db, text.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK && error) *error = message ? message : sqlite3_errstr(rc);
  sqlite3_free(message);
  return rc == SQLITE_OK;
}

}  // namespace qm::service
