#pragma once

// Everything one run knows between two messages: the builder with its
// counters, the credentials, the stores, the protocol state and the large
// objects under way.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "syncml_builder.h"
#include "wsync_auth.h"
#include "wsync_database.h"
#include "wsync_status_handle.h"

enum class wsync_state : std::uint8_t {
  INIT_SENT = 0,      // the first package is built
  AUTH_RETRY = 1,     // a 401/407 was answered with a new first package
  AUTHENTICATED = 2,  // the server accepted the credentials
  SENDING = 3,        // local modifications are being sent
  SENT = 4,           // all local modifications were sent with Final
  RECEIVING = 5,      // a server Sync is being applied
  CLOSING = 6,        // the client answered the server's modifications
  FAILED = 7,         // the run ends after the current message
  DONE = 8,           // the run is over
};

constexpr std::size_t WSYNC_MAX_DATABASES = 7;

// A local item being sent in chunks.
struct wsync_outgoing_object {
  bool active = false;
  std::size_t database = 0;
  int kind = 0;
  std::string luid;
  std::string data;
  std::uint32_t offset = 0;  // bytes sent in earlier chunks
};

// A server item arriving in chunks.
struct wsync_incoming_object {
  bool active = false;
  std::size_t database = 0;
  int kind = 0;
  std::string cmd_id;
  std::string server_id;  // Source LocURI
  bool has_server_id = false;
  std::string local_id;  // Target LocURI
  bool has_local_id = false;
  std::string type;  // MetInf Type
  // The data so far; it grows with the chunks, never beyond the declared
  // total.
  std::string data;
  std::uint32_t total = 0;
  std::uint64_t received = 0;  // also counts bytes beyond the total
};

// What the session keeps of the server's SyncHdr.
struct wsync_header_info {
  std::string target;
  std::string source;
  bool no_resp = false;
};

struct wsync_context {
  // Output buffer (the message), CmdID and MsgID counters, server URL,
  // device id, server MsgID and size limit.
  wsync_builder builder;
  wsync_credentials credentials;
  wsync_item_key item_key{};
  std::array<std::unique_ptr<wsync_database>, WSYNC_MAX_DATABASES> databases;
  std::size_t database_count = 0;
  wsync_status_handle* status = nullptr;
  wsync_outgoing_object outgoing;
  wsync_incoming_object incoming;
  std::size_t send_index = 0;
  wsync_header_info header;
  bool final_flag = false;
  // A modification went out or a server command was applied: from then on
  // the stores' change files carry the incomplete mark until the run's end
  // writes them. A run that fails before leaves them as they were.
  bool changes_begun = false;
  wsync_state state = wsync_state::INIT_SENT;
  std::uint32_t error = 0;
};
