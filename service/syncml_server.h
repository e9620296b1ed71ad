#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "fault_plan.h"
#include "http_server.h"
#include "store.h"
#include "sync_session.h"
#include "syncml_auth.h"

namespace qm::service {

struct SyncmlLimits {
  // The largest message the service takes and announces as its MaxMsgSize
  // (the HTTP body limit).
  uint32_t max_message = 1024 * 1024;
  // The largest item it takes, announced as MaxObjSize.
  uint32_t max_object = 4 * 1024 * 1024;
  // What one session may stage before it commits: beyond, items are refused
  // as for a full device (420), which also bounds the time its commit takes.
  size_t max_session_bytes = 32 * 1024 * 1024;
  // What one account may hold in all its databases.
  int64_t max_account_items = 250000;
  int64_t max_account_bytes = int64_t{1} << 30;
  // After this many wrong logins of an account (or from one client
  // address), logins wait: login_backoff, doubled with every further wrong
  // one, up to max_login_backoff.
  int account_failures_free = 5;
  int address_failures_free = 20;
  std::chrono::milliseconds login_backoff{1000};
  std::chrono::milliseconds max_login_backoff{15 * 60 * 1000};
  std::chrono::seconds session_timeout{600};
  // Sessions whose credentials were never accepted go sooner.
  std::chrono::seconds unauthenticated_timeout{60};
  // At most this many authenticated sessions are kept; beyond, a new login
  // is asked to come back later.
  size_t max_sessions = 1000;
  // Sessions not (yet) logged in have a cap of their own; the quietest of
  // them goes first, and they never push out a logged-in session.
  size_t max_unauthenticated = 200;
};

// The SyncML 1.1 server: answers the POST requests of the synchronisation URL.
// Each request carries one client message; the server finds or starts the
// session it belongs to, authenticates it, runs its commands against the
// session's databases and answers with the next server message. Sessions
// stage their effects in memory and write them to the store in one
// transaction when they end, so a session cut off half-way leaves no trace
// but the device's next nonce.
//
// Conflicts (the client changed an item that changed on the server since the
// device last synchronised): nothing is discarded. When both sides modified
// it, the client's version takes the item (status 208) and the server's
// version is kept as a new item that the client receives in the same
// session. A modification beats a deletion: an item the client deleted but
// another device modified is sent back to the client (status 419), an item
// the client modified but another device deleted is brought back with the
// client's version.
class SyncmlServer {
 public:
  SyncmlServer(Store& store, AuthPolicy policy, SyncmlLimits limits, FaultPlan& faults);
  ~SyncmlServer();

  // `base_url` is the scheme and authority the client used ("http://host:port");
  // `peer_address` the client's address.
  HttpReply handle(const HttpRequest& request, std::string_view base_url, std::string_view peer_address = {});
  // Drops sessions that have been quiet longer than the session time-out.
  void expire_sessions();
  size_t session_count() const { return sessions_.size(); }

 private:
  struct Message;
  // Wrong logins of one account or from one address.
  struct LoginFailures {
    int count = 0;
    SyncSession::Clock::time_point blocked_until{};
  };

  // Whether logins of the account or from the address must wait now.
  bool login_blocked(const std::string& account, const std::string& address) const;
  void count_login(const std::string& account, const std::string& address, bool accepted);

  SyncSession& new_session();
  void end_session(SyncSession& session);

  void start_reply(Message& m, const Element& header, std::string_view base_url);
  bool authenticate(Message& m, const Element& header);
  void refuse_commands(Message& m, const Element& body, int code);
  void run_commands(Message& m, const Element& body);
  void finish_message(Message& m);
  // Moves the answers to the client's commands that do not fit into the
  // message to the session's queue; true when none is left waiting.
  bool fit_replies(Message& m);

  // Commands of the client.
  void on_status(Message& m, const Element& status);
  void on_alert(Message& m, const Element& alert);
  void on_sync(Message& m, const Element& sync);
  void on_item(Message& m, DatabaseSync& d, const Element& command, const Element& item);
  void on_map(Message& m, const Element& map);
  // Put of device information, or Results answering our Get.
  void on_devinf(Message& m, const Element& command);
  void on_get(Message& m, const Element& get);
  void on_unsupported(Message& m, const Element& command);
  void add_status(Message& m, const Element& command, int code, std::string_view target_ref = {},
                  std::string_view source_ref = {}, Element extra = Element());
  void add_status_for(Message& m, std::string_view cmd_id, std::string_view cmd_name, int code,
                      std::string_view target_ref, std::string_view source_ref, Element extra = Element());
  std::string next_cmd_id(Message& m);

  // Items of the client.
  int apply_client_item(Message& m, DatabaseSync& d, std::string_view command, const std::string& luid,
                        const std::string& target, std::string content_type, std::string data);
  std::optional<ItemRecord> current_item(DatabaseSync& d, int64_t item_id);
  // `match_key`: the data's match key when the caller has it already.
  void stage_new(DatabaseSync& d, int64_t item_id, std::string content_type, std::string data, bool is_new,
                 std::string match_key = {});
  // 420 when staging `bytes` more (a new item when `is_new`) would pass the
  // session's or the account's quota, else 0.
  int quota_refusal(const SyncSession& s, size_t bytes, bool is_new) const;

  // The server's side.
  void write_alerts(Message& m);
  void prepare_outgoing(Message& m, DatabaseSync& d);
  bool write_outgoing(Message& m);
  size_t reply_size(const Message& m) const;
  bool commit(SyncSession& session);

  Store& store_;
  Authenticator auth_;
  SyncmlLimits limits_;
  FaultPlan& faults_;
  std::unordered_map<std::string, std::unique_ptr<SyncSession>> sessions_;  // by token
  std::unordered_map<std::string, LoginFailures> failures_by_account_;
  std::unordered_map<std::string, LoginFailures> failures_by_address_;
  // Digest of a session's first message -> token: a client that missed the
  // answer to its first message sends it again without the session id.
  std::unordered_map<std::string, std::string> by_first_message_;
};

// The name of a database in a LocURI: "./cont", "cont" and ".../cont?x" all
// name "cont".
std::string database_name_of(std::string_view loc_uri);

}  // namespace qm::service
