#pragma once

// What the walker collects from a received message. Texts are positions and
// lengths inside the received bytes; nothing is copied. The one exception is
// a text that the sender split into several pieces (an inline string after a
// string-table reference, say): its pieces are joined in the walker's
// scratch buffer and the reference points there.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "syncml_text.h"

struct wsync_text_ref {
  std::uint32_t position = 0;
  std::uint32_t length = 0;
  bool present = false;
  bool joined = false;  // in the walker's scratch buffer, not in the received bytes
};

// The received bytes the records point into.
struct wsync_received {
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  const char* scratch = nullptr;  // joined texts; valid during a handler call

  // The text of a reference; a view with no data when the text was absent.
  std::string_view text(const wsync_text_ref& ref) const {
    if (!ref.present) return {};
    if (ref.joined) return {scratch + ref.position, ref.length};
    return {reinterpret_cast<const char*>(data) + ref.position, ref.length};
  }
};

struct wsync_header_record {
  wsync_text_ref target;  // Target LocURI
  wsync_text_ref source;  // Source LocURI
  wsync_text_ref msg_id;
  wsync_text_ref resp_uri;
  wsync_text_ref max_msg_size_text;  // MetInf MaxMsgSize
  std::uint32_t max_msg_size = 0;    // its decimal value, 0 when absent or not a number
  bool no_resp = false;
};

struct wsync_status_record {
  wsync_text_ref cmd;
  wsync_text_ref cmd_ref;
  wsync_text_ref data;
  wsync_text_ref source_ref;
  wsync_text_ref target_ref;
  wsync_text_ref chal_type;                      // MetInf Type of the Chal
  wsync_text_ref chal_format;                    // MetInf Format of the Chal
  wsync_text_ref next_nonce;                     // MetInf NextNonce of the Chal
  wsync_command_kind cmd_kind = WSYNC_CMD_NONE;  // the command answered
  std::uint32_t cmd_ref_number = 0;
  std::uint32_t code = 0;
  bool has_chal = false;
  std::uint8_t chal_auth_kind = 0;  // scheme the Chal's Type names (AUTH_BASIC when unknown)
};

// Alert, Get, Put, Results or Sync.
struct wsync_command_record {
  wsync_command_kind kind = WSYNC_CMD_NONE;
  wsync_text_ref cmd_id;
  wsync_text_ref data;    // Data of the command itself (the Alert code)
  wsync_text_ref target;  // Target LocURI (of the Item; of the Sync itself for a Sync)
  wsync_text_ref source;  // Source LocURI (likewise)
  wsync_text_ref number_of_changes_text;
  std::uint32_t data_number = 0;        // Data read as a decimal number
  std::uint32_t number_of_changes = 0;  // decimal value of NumberOfChanges
  bool no_resp = false;
};

// One item of an Add, Replace or Delete inside a Sync. A command carrying
// several Items gives one record per Item, each with the command's CmdID.
struct wsync_item_command {
  wsync_command_kind kind = WSYNC_CMD_NONE;
  wsync_text_ref cmd_id;
  wsync_text_ref data;
  wsync_text_ref source;  // Source LocURI: the server's id
  wsync_text_ref target;  // Target LocURI: the local id
  wsync_text_ref type;    // MetInf Type (the Item's own, else the command's)
  wsync_text_ref size_text;
  std::uint32_t size = 0;  // MetInf Size; with MoreData and no Size, the chunk's length
  bool has_size = false;   // a MetInf Size was given
  bool more_data = false;
  bool type_encrypted = false;  // Type starts with "en", ignoring case
};
