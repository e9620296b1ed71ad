#pragma once

// Reading texts received from the server: command names, decimal numbers and
// case-insensitive prefix matches.

#include <cstdint>
#include <string_view>

// The session's numbering of SyncML commands.
enum wsync_command_kind : std::uint8_t {
  WSYNC_CMD_NONE = 0,
  WSYNC_CMD_SYNCHDR = 1,
  WSYNC_CMD_ADD = 2,
  WSYNC_CMD_ALERT = 3,
  WSYNC_CMD_ATOMIC = 4,
  WSYNC_CMD_COPY = 5,
  WSYNC_CMD_DELETE = 6,
  WSYNC_CMD_EXEC = 7,
  WSYNC_CMD_GET = 8,
  WSYNC_CMD_MAP = 9,
  WSYNC_CMD_PUT = 10,
  WSYNC_CMD_REPLACE = 11,
  WSYNC_CMD_RESULTS = 12,
  WSYNC_CMD_SEARCH = 13,
  WSYNC_CMD_SEQUENCE = 14,
  WSYNC_CMD_STATUS = 15,
  WSYNC_CMD_SYNC = 16,
};

// "SyncHdr", "Add", ... for kinds 1 to 16; null otherwise.
const char* wsync_command_name(int kind);

// Kind named by a received Cmd text: the first name that is a
// case-insensitive prefix of the text (within S: SyncHdr, Status, Sync,
// Search, Sequence). A text shorter than a name never matches it. No match
// is WSYNC_CMD_NONE.
wsync_command_kind wsync_match_command(std::string_view text);

// A received number: decimal digits only, anything else (an empty text, a
// sign, a blank, a letter, a value above 32 bits) reads as 0.
std::uint32_t wsync_read_decimal(std::string_view text);

// True when `text` starts with `name`, ignoring ASCII case. A text shorter
// than the name is no match.
bool wsync_prefix_matches(std::string_view text, std::string_view name);

// True when `text` equals `name`, ignoring ASCII case.
bool wsync_equals_ignore_case(std::string_view text, std::string_view name);
