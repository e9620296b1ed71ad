#pragma once

// The engine's record of one store in a run, made by add_database from the
// run driver's descriptor.

#include <cstdint>
#include <string>

#include "ws_change_tracker.h"
#include "ws_db_adapter.h"

struct wsync_database {
  // Current Alert code; the server's Alert may change it during the run.
  std::uint32_t sync_mode = 0;
  const char* local_name = "";  // from the type bit
  std::string remote_name;
  std::string change_file_path;
  std::uint32_t type_bit = 0;
  std::uint32_t encrypt = 0;  // 1: items travel encrypted
  ws_db_adapter* adapter = nullptr;
  // "en" when encrypted, then the kind's content type.
  std::string content_type;
  std::uint32_t last_anchor = 0;  // from the change file; 0 when none
  std::uint32_t next_anchor = 0;  // seconds since 1970 when the store was added
  // Stored and current maps, deletion queue, enumeration phase.
  ws_change_tracker changes;
  std::uint8_t resume = 0;
  // For matching the server's statuses: the CmdID of the store's first Sync
  // of the run and the next CmdID after its last command; 0 when not noted.
  std::uint32_t first_cmd_id = 0;
  std::uint32_t last_cmd_id = 0;
  // The store's own failure (a change file that could not be read whole).
  int error = 0;
};
