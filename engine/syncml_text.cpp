#include "syncml_text.h"

namespace {

constexpr const char* kCommandNames[] = {
    nullptr, "SyncHdr", "Add",     "Alert",   "Atomic", "Copy",     "Delete", "Exec", "Get",
    "Map",   "Put",     "Replace", "Results", "Search", "Sequence", "Status", "Sync",
};

// The order in which received Cmd texts are tried.
constexpr wsync_command_kind kMatchOrder[] = {
    WSYNC_CMD_ADD,    WSYNC_CMD_ALERT,   WSYNC_CMD_ATOMIC,  WSYNC_CMD_COPY,
    WSYNC_CMD_DELETE, WSYNC_CMD_EXEC,    WSYNC_CMD_GET,     WSYNC_CMD_MAP,
    WSYNC_CMD_PUT,    WSYNC_CMD_REPLACE, WSYNC_CMD_RESULTS, WSYNC_CMD_SYNCHDR,
    WSYNC_CMD_STATUS, WSYNC_CMD_SYNC,    WSYNC_CMD_SEARCH,  WSYNC_CMD_SEQUENCE,
};

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

const char* wsync_command_name(int kind) {
  if (kind < WSYNC_CMD_SYNCHDR || kind > WSYNC_CMD_SYNC) return nullptr;
  return kCommandNames[kind];
}

wsync_command_kind wsync_match_command(std::string_view text) {
  for (wsync_command_kind kind : kMatchOrder) {
    if (wsync_prefix_matches(text, kCommandNames[kind])) return kind;
  }
  return WSYNC_CMD_NONE;
}

std::uint32_t wsync_read_decimal(std::string_view text) {
  if (text.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 0xFFFFFFFFu) return 0;
  }
  return static_cast<std::uint32_t>(value);
}

bool wsync_prefix_matches(std::string_view text, std::string_view name) {
  if (text.size() < name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (lower(text[i]) != lower(name[i])) return false;
  }
  return true;
}

bool wsync_equals_ignore_case(std::string_view text, std::string_view name) {
  return text.size() == name.size() && wsync_prefix_matches(text, name);
}
