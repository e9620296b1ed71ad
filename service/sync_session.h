#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "store.h"
#include "syncml_auth.h"
#include "syncml_codec.h"

namespace qm::service {

// SyncML sync types (Alert codes).
inline constexpr int kTwoWay = 200;
inline constexpr int kSlowSync = 201;
inline constexpr int kOneWayFromClient = 202;
inline constexpr int kRefreshFromClient = 203;
inline constexpr int kOneWayFromServer = 204;
inline constexpr int kRefreshFromServer = 205;
inline constexpr int kNextMessage = 222;
inline constexpr int kNoEndOfData = 223;

// Where a session stands: the client's initialisation, the client's
// modifications, the server's modifications, the client's mapping, done.
enum class SessionPhase { kInit, kClientChanges, kServerChanges, kMapping, kDone };

// An item written by the session but not yet committed.
struct StagedItem {
  std::string content_type;
  std::string data;
  std::string match_key;
  bool is_new = false;
};

// One change the server sends to the client.
struct OutgoingChange {
  enum class Kind { kAdd, kReplace, kDelete };
  Kind kind = Kind::kAdd;
  int64_t item_id = 0;
  std::string luid;  // the client's id, for Replace and Delete
};

// A command the server sent, to be matched with the client's Status.
struct SentCommand {
  size_t database = 0;
  OutgoingChange change;
  bool partial = false;  // a chunk other than the last of a large object
};

// A large object arriving in chunks.
struct IncomingObject {
  std::string command;  // "Add" or "Replace"
  std::string luid;
  std::string target;
  std::string content_type;
  std::optional<size_t> declared_size;
  std::string data;
};

// A large object the server is sending in chunks.
struct OutgoingObject {
  OutgoingChange change;
  std::string content_type;
  std::string data;
  size_t sent = 0;
};

struct DatabaseCounters {
  int added = 0, replaced = 0, deleted = 0, matched = 0, conflicts = 0;  // from the client
  int sent_added = 0, sent_replaced = 0, sent_deleted = 0, failed = 0;  // to the client
};

// One database taking part in a session.
struct SyncSession;

struct DatabaseSync {
  DatabaseInfo db;
  SyncSession* session = nullptr;
  std::string client_uri;  // the client's name for its store (Alert Source)
  std::string server_uri;  // our database as the client named it (Alert Target)
  int requested_mode = 0;
  int mode = 0;
  std::string client_last;
  std::string client_next;
  int64_t prior_seq = 0;     // what the device had of the change log
  int64_t snapshot_seq = 0;  // the change log when the session began
  bool had_state = false;
  bool encrypted = false;  // the client sends (and so receives) encrypted items
  bool refused = false;    // the client turned our Alert down
  bool sync_sent = false;  // at least one server Sync went out
  bool outgoing_ready = false;
  uint32_t client_max_obj_size = 0;  // from the client's Alert; 0: not given

  // The device's id map, as it will be after the session.
  std::unordered_map<std::string, int64_t> luid_to_id;
  std::unordered_map<int64_t, std::string> id_to_luid;
  std::unordered_set<std::string> dirty_luids;
  bool map_reset = false;

  // Items the session writes (nullopt: deleted).
  std::map<int64_t, std::optional<StagedItem>> staged;
  // Server changes the device has not seen: item id -> sequence number.
  std::map<int64_t, int64_t> pending;
  // Items the client changed in this session; its version stands.
  std::unordered_set<int64_t> client_touched;
  // Copies of server versions that lost a conflict, sent as new items.
  std::vector<int64_t> conflict_copies;
  // Slow sync and refresh from the client: server items not yet matched.
  std::unordered_multimap<std::string, int64_t> unmatched_by_key;
  std::unordered_set<int64_t> matched;
  // Slow sync: the device's id map of its last completed session. An item
  // the device sends again under the same id is paired with that server
  // item before any matching by content.
  std::unordered_map<std::string, int64_t> prior_luid_to_id;

  std::vector<OutgoingChange> outgoing;
  size_t next_outgoing = 0;
  std::optional<OutgoingObject> sending;
  std::optional<IncomingObject> receiving;
  // A large object the server refused (command and client id, status):
  // its remaining chunks are refused with it, never taken as new items.
  struct RefusedObject {
    std::string command;
    std::string luid;
    int status = 0;
  };
  std::optional<RefusedObject> refused_object;
  std::set<int64_t> failed_deliveries;
  DatabaseCounters counters;

  bool sends_server_changes() const {
    return mode == kTwoWay || mode == kSlowSync || mode == kOneWayFromServer || mode == kRefreshFromServer;
  }
  bool matches_by_content() const { return mode == kSlowSync || mode == kRefreshFromClient; }
  bool takes_client_changes() const { return mode != kOneWayFromServer && mode != kRefreshFromServer; }

  std::optional<int64_t> item_of(const std::string& luid) const;
  std::optional<std::string> luid_of(int64_t item_id) const;
  void map_put(const std::string& luid, int64_t item_id);
  void map_remove(const std::string& luid);
};

struct SyncSession {
  using Clock = std::chrono::steady_clock;

  std::string token;  // the "sid" of the RespURI
  std::string device_id;
  std::string client_session_id;
  WireFormat format = WireFormat::kWbxml;
  std::string version = "1.1";
  std::optional<Account> account;
  AuthScheme scheme = AuthScheme::kNone;
  bool authenticated = false;
  int auth_failures = 0;
  std::string item_key;  // product scheme: MD5(password ":" token)

  // What the account held when the session logged in, and what the session
  // has staged since.
  int64_t account_items = 0;
  int64_t account_bytes = 0;
  size_t staged_bytes = 0;
  int64_t staged_new_items = 0;

  uint32_t client_max_msg_size = 0;  // 0: not given
  uint32_t client_max_obj_size = 0;
  uint32_t next_msg_id = 1;
  uint32_t messages_received = 0;
  SessionPhase phase = SessionPhase::kInit;
  std::vector<DatabaseSync> databases;
  std::map<std::pair<uint32_t, uint32_t>, SentCommand> sent;  // (MsgID, CmdID)
  // Statuses and Results that did not fit into the client's MaxMsgSize:
  // they lead the next answers, and the client's Final waits behind them.
  std::vector<Element> queued_replies;
  bool final_pending = false;
  bool asked_devinf = false;
  std::optional<std::pair<std::string, std::string>> devinf;  // content type, document

  // The last message and its answer, for a client that sends it again.
  std::string last_client_msg_id;
  std::string last_request_digest;
  std::string first_message_digest;
  std::string last_reply;
  bool last_reply_valid = false;

  int64_t started_at = 0;
  Clock::time_point last_activity = Clock::now();
};

}  // namespace qm::service
