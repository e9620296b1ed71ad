/*
 * Turns the qm_sync_dir arguments into sync_dir_options. Options are read in one pass of
 * name-value pairs, and --remote and --mode values are only collected during that pass. Once all
 * arguments are read, the required options are checked, names and modes are applied to the stores,
 * kinds named without a store are refused and the URL scheme is screened. This order lets --remote
 * and --mode come before or after the --store they refer to.
 */
#include "sync_dir_options.h"

#include <map>

#include "run_report.h"

namespace {

struct store_kind {
  const char* name;
  std::uint32_t type_bit;
  const char* remote_name;
};

// Each kind's type bit and default remote name are copied into its store; tasks uses bit 64, not
// 4.
constexpr store_kind kKinds[] = {
    {"contacts", 1, "cont"},
    {"calendar", 2, "cal"},
    {"tasks", 64, "task"},
};

// Matching is exact and case-sensitive, so "Contacts" is unknown.
const store_kind* find_kind(const std::string& name) {
  for (const store_kind& kind : kKinds) {
    if (name == kind.name) return &kind;
  }
  return nullptr;
}

// The split is at the first '=', so "contacts=a=b" gives key "contacts" and value "a=b". A leading
// '=' gives an empty key, which find_kind then refuses.
bool split_pair(const std::string& text, std::string* key, std::string* value) {
  const std::size_t equals = text.find('=');
  if (equals == std::string::npos) return false;
  *key = text.substr(0, equals);
  *value = text.substr(equals + 1);
  return true;
}

bool parse_mode(const std::string& text, std::uint32_t* mode) {
  // Exactly three digits are required before std::stoul runs, so it cannot throw here. "0201",
  // "+20" and "2O1" are all refused.
  if (text.size() != 3 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const unsigned long value = std::stoul(text);
  if (value < 200 || value > 205) return false;
  *mode = static_cast<std::uint32_t>(value);
  return true;
}

}  // namespace

bool parse_sync_dir_options(const std::vector<std::string>& arguments, sync_dir_options* options,
                            std::string* error) {
  std::map<std::string, std::string> remote_names;
  std::map<std::string, std::uint32_t> modes;
  // This mode applies to stores with no per-kind --mode. The last kind-less --mode wins, and a
  // per-kind mode beats it whatever the order of the options.
  std::uint32_t all_modes = 200;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    // --help returns at once, even when required options are missing.
    if (name == "--help" || name == "-h") {
      options->help = true;
      return true;
    }
    // Every other option takes the next argument as its value, even one that starts with "--"; the
    // ++i below consumes it.
    if (i + 1 >= arguments.size()) {
      *error = "missing value after " + name;
      return false;
    }
    const std::string& value = arguments[++i];
    std::string key;
    std::string rest;
    if (name == "--url") {
      options->url = value;
    } else if (name == "--user") {
      options->user = value;
    } else if (name == "--password") {
      options->password = value;
    } else if (name == "--device-id") {
      options->device_id = value;
    } else if (name == "--changes") {
      options->changes_folder = value;
    } else if (name == "--auth") {
      if (value == "basic") {
        options->auth_kind = 1;
      } else if (value == "md5") {
        options->auth_kind = 2;
      } else if (value == "qumo") {
        options->auth_kind = 3;
      } else {
        *error = "unknown auth kind " + value;
        return false;
      }
    } else if (name == "--store") {
      // kind is null both when there is no '=' and when the kind is unknown, so both give the same
      // message.
      const store_kind* kind = split_pair(value, &key, &rest) ? find_kind(key) : nullptr;
      if (kind == nullptr || rest.empty()) {
        *error = "--store wants KIND=DIR, not " + value;
        return false;
      }
      // A second --store for one kind is refused rather than replacing the first.
      for (const sync_dir_store& store : options->stores) {
        if (store.kind == key) {
          *error = "store " + key + " given twice";
          return false;
        }
      }
      sync_dir_store store;
      store.kind = kind->name;
      store.type_bit = kind->type_bit;
      store.folder = rest;
      store.remote_name = kind->remote_name;
      options->stores.push_back(store);
    } else if (name == "--remote") {
      if (!split_pair(value, &key, &rest) || find_kind(key) == nullptr || rest.empty()) {
        *error = "--remote wants KIND=NAME, not " + value;
        return false;
      }
      // A later --remote for the same kind overwrites the earlier one.
      remote_names[key] = rest;
    } else if (name == "--mode") {
      std::uint32_t mode = 0;
      if (split_pair(value, &key, &rest)) {
        if (find_kind(key) == nullptr || !parse_mode(rest, &mode)) {
          *error = "--mode wants [KIND=]CODE, not " + value;
          return false;
        }
        modes[key] = mode;
      } else if (parse_mode(value, &mode)) {
        all_modes = mode;
      } else {
        *error = "--mode wants [KIND=]CODE, not " + value;
        return false;
      }
    } else {
      *error = "unknown option " + name;
      return false;
    }
  }
  // Required options are checked only after the loop, so their order on the command line does not
  // matter.
  if (options->url.empty() || options->user.empty() || options->password.empty() ||
      options->changes_folder.empty() || options->stores.empty()) {
    *error = "--url, --user, --password, --changes and at least one --store are needed";
    return false;
  }
  // Per-kind settings are applied only now, because their --store may come later on the command
  // line.
  for (sync_dir_store& store : options->stores) {
    if (auto found = remote_names.find(store.kind); found != remote_names.end()) {
      store.remote_name = found->second;
    }
    auto found = modes.find(store.kind);
    store.mode = found != modes.end() ? found->second : all_modes;
  }
  const auto has_store = [&](const std::string& kind) {
    for (const sync_dir_store& store : options->stores) {
      if (store.kind == kind) return true;
    }
    return false;
  };
  // A --remote or --mode for a kind with no --store is an error rather than being ignored.
  for (const auto& [kind, remote] : remote_names) {
    if (!has_store(kind)) {
      *error = "--remote names " + kind + ", which has no --store";
      return false;
    }
  }
  for (const auto& [kind, mode] : modes) {
    if (!has_store(kind)) {
      *error = "--mode names " + kind + ", which has no --store";
      return false;
    }
  }
  // The scheme is checked last, so a wrong scheme is reported only when everything else is usable.
  if (const std::string problem = url_scheme_problem(options->url); !problem.empty()) {
    *error = problem;
    return false;
  }
  return true;
}
