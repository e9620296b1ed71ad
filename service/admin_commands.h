#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "store.h"

namespace qm::service {

// The administration commands of the program:
//   account create NUMBER|auto PASSWORD   account list
//   account disable NUMBER                 account enable NUMBER
//   account password NUMBER PASSWORD       account reset NUMBER
//   items list NUMBER DB                   items export NUMBER DB [FOLDER]
//   items import NUMBER DB FILE...         sessions NUMBER
//   reports
// Returns the process exit code (0 success, 1 failure, 2 bad usage).
int run_admin_command(Store& store, const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Whether the word starts an administration command.
bool is_admin_command(const std::string& word);
// Whether the command only reads the store (and so never creates one).
bool is_read_only_admin_command(const std::vector<std::string>& args);

}  // namespace qm::service
