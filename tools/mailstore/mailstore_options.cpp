/*
 * Checks the qm_mailstore command line in one pass: leading --profile options, then a command
 * word, then the arguments that command needs. It fills a mailstore_options or puts the first
 * problem in *error. Each command family has its own argument counts checked here, so
 * qm_mailstore.cpp reads options->arguments[0] and splits PROPERTY=VALUE without checking again.
 */
#include "mailstore_options.h"

namespace {

bool is_item_kind(const std::string& kind) { return kind == "contacts" || kind == "calendar" || kind == "tasks"; }

}  // namespace

bool parse_mailstore_options(const std::vector<std::string>& arguments, mailstore_options* options,
                             std::string* error) {
  size_t at = 0;
  // Options are read only before the command word; after it every argument goes to the command as
  // written, even one that starts with "--".
  while (at < arguments.size() && arguments[at].starts_with("--")) {
    if (arguments[at] == "--profile" && at + 1 < arguments.size()) {
      options->profile = arguments[at + 1];
      at += 2;
      continue;
    }
    *error = arguments[at] == "--profile" ? "--profile needs a file" : "unknown option " + arguments[at];
    return false;
  }
  if (at == arguments.size()) {
    *error = "no command";
    return false;
  }
  options->command = arguments[at++];
  const std::vector<std::string> rest(arguments.begin() + static_cast<std::ptrdiff_t>(at), arguments.end());
  const std::string& c = options->command;
  if (c == "list" || c == "import" || c == "export" || c == "clear") {
    if (rest.empty()) {
      *error = c + " needs a kind";
      return false;
    }
    options->kind = rest[0];
    // outbox is accepted only for list, so "import outbox" or "clear outbox" fails here.
    if (!is_item_kind(options->kind) && !(c == "list" && options->kind == "outbox")) {
      *error = "unknown kind " + options->kind;
      return false;
    }
    options->arguments.assign(rest.begin() + 1, rest.end());
    // export needs exactly one folder, and list and clear take nothing after the kind; import is
    // checked apart as one file or more.
    const size_t wanted = c == "export" ? 1 : 0;
    if ((c == "import" && options->arguments.empty()) ||
        (c != "import" && options->arguments.size() != wanted)) {
      *error = c == "import"   ? "import needs at least one file"
               : c == "export" ? "export needs one folder"
                               : c + " takes only a kind";
      return false;
    }
    return true;
  }
  if (c == "show" || c == "edit" || c == "delete") {
    options->arguments = rest;
    if (rest.empty() || (c == "show" && rest.size() != 1) || (c == "edit" && rest.size() < 2)) {
      *error = c == "show" ? "show needs one EntryID" : c == "edit" ? "edit needs an EntryID and PROPERTY=VALUE" : "delete needs an EntryID";
      return false;
    }
    if (c == "edit") {
      for (size_t i = 1; i < rest.size(); ++i) {
        const size_t equals = rest[i].find('=');
        // The property name before '=' must be nonempty, so "=x" and "Name" are rejected while
        // "Name=" is accepted and sets an empty value.
        if (equals == std::string::npos || equals == 0) {
          *error = "not PROPERTY=VALUE: " + rest[i];
          return false;
        }
      }
    }
    return true;
  }
  *error = "unknown command " + c;
  return false;
}
