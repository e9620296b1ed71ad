#pragma once

// Helpers shared by the platform's SQLite databases (the registry and the
// mail profile).

#include <sqlite3.h>

#include <string>

namespace qm::platform {

// Creates the missing folders above `path` with mode 0700, as the XDG
// conventions ask for new folders of the user's data and configuration.
bool CreateParentFolders(const std::string& path);

// True for the results that mean another connection holds the database.
inline bool IsSqliteBusy(int rc) { return (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED; }

// Resets a statement when the call using it ends, so the next call finds it
// ready and no read lock is kept by an unfinished statement.
class StatementReset {
 public:
  explicit StatementReset(sqlite3_stmt* statement) : statement_(statement) {}
  ~StatementReset() {
    if (statement_) {
      sqlite3_reset(statement_);
      sqlite3_clear_bindings(statement_);
    }
  }
  StatementReset(const StatementReset&) = delete;
  StatementReset& operator=(const StatementReset&) = delete;

 private:
  sqlite3_stmt* statement_;
};

}  // namespace qm::platform
