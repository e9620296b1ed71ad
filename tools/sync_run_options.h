#pragma once

// The command line of qm_sync_run.

#include <optional>
#include <string>
#include <vector>

enum class sync_run_kind { general, background, backup, restore };

struct sync_run_options {
  sync_run_kind kind = sync_run_kind::general;
  std::optional<std::string> url;
  std::optional<std::string> user;
  std::optional<std::string> password;
  std::string profile;  // empty: QM_MAILSTORE or the default profile
  bool quiet = false;   // no event lines
  bool help = false;
};

constexpr const char* kSyncRunUsage =
    "usage: qm_sync_run [--kind general|background|backup|restore] [--url URL]\n"
    "                   [--user NAME] [--password TEXT] [--profile FILE] [--quiet]\n"
    "       qm_sync_run --help\n"
    "Runs one synchronisation the way the add-in does: the account from the registry\n"
    "(QM_REGISTRY), the items of the mail profile (QM_MAILSTORE, or --profile).\n"
    "--url, --user and --password replace the registry's values for this run only.\n"
    "Kinds: general (the configured mode, by default), background (two-way, up to\n"
    "three attempts), backup (the PC's items replace the server's), restore (the\n"
    "server's items are merged into the PC's).\n"
    "Exit status: 0 when the run finished, 1 when it failed, 2 on a usage error.\n";

// Reads the arguments (without the program name); false with a reason in
// *error when they are not usable.
bool parse_sync_run_options(const std::vector<std::string>& arguments, sync_run_options* options,
                            std::string* error);

const char* sync_run_kind_name(sync_run_kind kind);
