#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::service {

// A prepared statement, taken from and given back to a cache of the
// database's statements of the same SQL text. Binding is by 1-based index; step() returns true
// while there is a row. Errors are remembered on the owning database.
class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  Statement& bind(int index, int64_t value);
  Statement& bind(int index, std::string_view text);
  Statement& bind_blob(int index, std::string_view bytes);
  Statement& bind_null(int index);
  Statement& bind_optional(int index, const std::optional<std::string>& text);

  // Advances to the next row; false at the end or on an error (see error()).
  bool step();
  // Runs a statement that returns no rows; true when it succeeded.
  bool run();
  void reset();

  int64_t integer(int column) const;
  std::string text(int column) const;
  std::string blob(int column) const;
  bool is_null(int column) const;

  int error() const { return error_; }

 private:
  sqlite3* db_;
  std::string sql_;
  sqlite3_stmt* stmt_ = nullptr;
  int error_ = SQLITE_OK;
};

// Finalizes the statements kept for reuse on `db`; call before closing it.
void forget_statements(sqlite3* db);

// Runs one or more statements without results; true on success.
bool exec_sql(sqlite3* db, std::string_view sql, std::string* error = nullptr);

}  // namespace qm::service
