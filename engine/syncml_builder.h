#pragma once

// Element writers of every SyncML construct the client sends. Each writer
// appends complete elements (with their END tokens) to the builder's output
// buffer; on failure the buffer is left as it was before the call.
// Results: 0, 6 (the buffer cannot grow), 9 (missing argument), 14
// (unrecognised command kind).
//
// Texts are string views. A view with no data (a default-constructed view,
// or the view of a received text that was absent) is a missing argument
// where a text is required; an empty view with data is an empty text.

#include <cstdint>
#include <string>
#include <string_view>

#include "syncml_text.h"
#include "wsync_buffer.h"

// Free bytes a writer makes sure of before writing its command.
constexpr std::uint32_t WSYNC_RESERVE_COMMAND = 200;        // Alert, Sync, command Status
constexpr std::uint32_t WSYNC_RESERVE_SMALL_COMMAND = 100;  // item Status, Map, Put, Get
constexpr std::uint32_t WSYNC_RESERVE_RESULTS = 500;
constexpr std::uint32_t WSYNC_RESERVE_CRED = 300;
constexpr std::uint32_t WSYNC_RESERVE_LOCATION = 50;         // Target, Source
constexpr std::uint32_t WSYNC_RESERVE_FIRST_PACKAGE = 2048;  // also its growth step
constexpr std::uint32_t WSYNC_RESERVE_DEVINF = 2000;         // also its growth step

constexpr std::uint32_t WSYNC_MESSAGE_INITIAL_CAPACITY = 8704;
constexpr std::uint32_t WSYNC_DEFAULT_SIZE_LIMIT = 8192;
constexpr std::uint32_t WSYNC_MAX_OBJ_SIZE = 32768;
// Bytes an item command leaves free under the size limit.
constexpr std::uint32_t WSYNC_ITEM_RESERVE = 100;
// Bytes that may follow the last item command of a message: END of the
// Sync, Final, END of SyncBody, END of SyncML.
constexpr std::uint32_t WSYNC_MESSAGE_TAIL = 4;

struct wsync_builder {
  wsync_buffer output;
  // The received message being answered (bytes owned by the transport).
  const unsigned char* input = nullptr;
  std::uint32_t input_length = 0;
  std::uint32_t next_cmd_id = 1;
  std::uint32_t next_msg_id = 1;
  std::string server_url;
  std::string device_id;
  std::string server_msg_id;
  std::uint32_t size_limit = WSYNC_DEFAULT_SIZE_LIMIT;
};

// Credentials of a SyncHdr: the auth kind names the scheme, `data` is the
// credential text already encoded.
struct wsync_cred_out {
  std::uint8_t auth_kind = 0;
  std::string_view data;
};

// A Status to write.
struct wsync_status_out {
  int cmd_kind = WSYNC_CMD_NONE;  // the command answered
  std::string_view cmd_ref;       // its CmdID
  std::string_view target_ref;
  std::string_view source_ref;
  std::uint32_t code = 0;
};

// An item command (Add, Replace or Delete) to write, possibly a chunk of a
// large object.
struct wsync_item_out {
  int kind = WSYNC_CMD_NONE;
  std::string_view content_type;
  std::string_view luid;
  const unsigned char* data = nullptr;
  std::uint32_t total_length = 0;  // the whole item's data length
  std::uint32_t offset = 0;        // bytes sent in earlier chunks
};

enum class wsync_item_fit : std::uint8_t { whole, chunk, full };

struct wsync_item_plan {
  wsync_item_fit fit = wsync_item_fit::full;
  std::uint32_t chunk_length = 0;  // data bytes written
};

// Document header of a SyncML 1.1 message.
int wsync_write_document_start(wsync_builder& builder);
int wsync_write_syncml_start(wsync_builder& builder);
int wsync_write_body_start(wsync_builder& builder);
// SyncHdr with the builder's MsgID (then incremented), server URL, device id,
// `user` as LocName, the Cred when `cred` is given, and Meta MaxMsgSize 8192
// and MaxObjSize 32768.
int wsync_write_sync_hdr(wsync_builder& builder, std::string_view user, const wsync_cred_out* cred);
// Cred: Meta (Format "b64", Type = scheme name of the auth kind), Data = the
// credential text.
int wsync_write_cred(wsync_builder& builder, const wsync_cred_out& cred);
int wsync_write_cmd_id(wsync_builder& builder);
int wsync_write_target(wsync_builder& builder, std::string_view loc_uri);
int wsync_write_source(wsync_builder& builder, std::string_view loc_uri);
// Alert with a code, its Item targeting the server URL from the device id
// (the Alerts 222 and 223).
int wsync_write_alert(wsync_builder& builder, std::uint32_t code);
// Alert of a store: Data = mode, Item Target remote name, Source local name,
// Meta with Anchor (Last and Next, each only when not 0) and MaxObjSize.
int wsync_write_store_alert(wsync_builder& builder, std::uint32_t mode,
                            std::string_view remote_name, std::string_view local_name,
                            std::uint32_t last_anchor, std::uint32_t next_anchor);
// Status answering a command: CmdRef "0" when the command had no CmdID,
// TargetRef and SourceRef when known.
int wsync_write_status(wsync_builder& builder, const wsync_status_out& status);
// Status answering an item command: CmdRef when known, SourceRef = the
// server id, or TargetRef = the local id when there is no server id.
int wsync_write_item_status(wsync_builder& builder, const wsync_status_out& status);
// Opens a Sync (the session closes it with wsync_write_end).
int wsync_write_sync_start(wsync_builder& builder, std::string_view remote_name,
                           std::string_view local_name);
// How much of an item command fits in the message. `message_has_last_chunk`
// is set when the message already completed a chunked item.
wsync_item_plan wsync_plan_item_command(const wsync_builder& builder, const wsync_item_out& item,
                                        bool message_has_last_chunk);
// Bytes the item command takes besides its data bytes.
std::uint32_t wsync_item_command_overhead(const wsync_builder& builder, const wsync_item_out& item,
                                          bool with_size, bool more_data,
                                          std::uint32_t data_length);
// Writes the item command as planned; `plan` receives what was written
// (nothing when the message is full).
int wsync_write_item_command(wsync_builder& builder, const wsync_item_out& item,
                             bool message_has_last_chunk, wsync_item_plan* plan);
int wsync_write_map(wsync_builder& builder, std::string_view remote_name,
                    std::string_view local_name, std::string_view server_id,
                    std::string_view local_id);
int wsync_write_final(wsync_builder& builder);
// END of the innermost open element (a Sync).
int wsync_write_end(wsync_builder& builder);
// END of SyncBody, END of SyncML.
int wsync_write_message_end(wsync_builder& builder);
