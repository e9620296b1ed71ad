/*
 * Turns command-line words into a sync_run_options record, reading them left to right. --help or
 * -h ends parsing at once with help set, and --quiet takes no value. Every other name takes the
 * next word as its value. Kind names are matched against sync_run_kind_name, so parsing and naming
 * stay in step, and a URL is kept only after url_scheme_problem finds nothing wrong with it.
 */
#include "sync_run_options.h"

#include "run_report.h"

namespace {

// Compares the text with the name of each of the four kinds. When nothing matches, *kind is left
// as it was; the compare is exact, so "Backup" fails.
bool parse_kind(const std::string& text, sync_run_kind* kind) {
  for (const sync_run_kind candidate : {sync_run_kind::general, sync_run_kind::background,
                                        sync_run_kind::backup, sync_run_kind::restore}) {
    if (text == sync_run_kind_name(candidate)) {
      *kind = candidate;
      return true;
    }
  }
  return false;
}

}  // namespace

const char* sync_run_kind_name(sync_run_kind kind) {
  switch (kind) {
    case sync_run_kind::general:
      return "general";
    case sync_run_kind::background:
      return "background";
    case sync_run_kind::backup:
      return "backup";
    case sync_run_kind::restore:
      return "restore";
  }
  // Reached only for a value outside the four enumerators, which is named as general.
  return "general";
}

bool parse_sync_run_options(const std::vector<std::string>& arguments, sync_run_options* options,
                            std::string* error) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    if (name == "--help" || name == "-h") {
      options->help = true;
      return true;
    }
    if (name == "--quiet") {
      options->quiet = true;
      continue;
    }
    // Any name other than --help, -h and --quiet needs a following word. This check comes before
    // the name is looked at, so a lone trailing "--bogus" reports a missing value rather than an
    // unknown option.
    if (i + 1 >= arguments.size()) {
      *error = "missing value after " + name;
      return false;
    }
    // Moves i onto the value, so the loop's own ++i lands on the next name.
    const std::string& value = arguments[++i];
    if (name == "--kind") {
      if (!parse_kind(value, &options->kind)) {
        *error = "--kind wants general, background, backup or restore, not " + value;
        return false;
      }
    } else if (name == "--url") {
      if (const std::string problem = url_scheme_problem(value); !problem.empty()) {
        *error = problem;
        return false;
      }
      options->url = value;
    } else if (name == "--user") {
      options->user = value;
    } else if (name == "--password") {
      options->password = value;
    } else if (name == "--profile") {
      options->profile = value;
    } else {
      *error = "unknown option " + name;
      return false;
    }
  }
  return true;
}
