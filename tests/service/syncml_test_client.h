#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "http_client.h"
#include "syncml_auth.h"
#include "syncml_codec.h"
#include "syncml_element.h"

namespace qm::service::test {

// The client's side of one database: its items by local id, the changes
// since its last successful sync, its anchor, and what the last run saw.
struct ClientDatabase {
  ClientDatabase(std::string local, std::string server, std::string type)
      : local_uri(std::move(local)), server_uri(std::move(server)), content_type(std::move(type)) {}

  std::string local_uri;
  std::string server_uri;
  std::string content_type;
  std::map<std::string, std::string> items;
  std::set<std::string> added, replaced, deleted;
  std::string last_anchor;
  int next_luid = 1;
  int mode = 200;  // requested
  // The last run failed: like a real client whose state may be half
  // applied, the next run escalates to slow sync or refresh.
  bool interrupted = false;

  // What the last run saw.
  int alert_status = 0;
  int server_mode = 0;
  std::map<std::string, int> statuses;  // our item commands by local id -> the server's status
  int number_of_changes = -1;
  int received_adds = 0, received_replaces = 0, received_deletes = 0;
  int received_encrypted = 0;  // items that came encrypted (and were decrypted)
  int largest_message = 0;

  std::string add(std::string data);
  void replace(const std::string& luid, std::string data);
  void remove(std::string luid);  // a copy: callers pass keys of `items`
};

struct SyncOptions {
  uint32_t max_msg_size = 65536;   // announced to the server and kept by our own messages
  uint32_t max_obj_size = 4 * 1024 * 1024;
  bool send_devinf = false;
  bool encrypt_items = false;  // the product's item encryption (needs the product's scheme)
};

struct SyncResult {
  bool ok = false;
  std::string error;
  int header_status = 0;
  int messages_sent = 0;
};

// A SyncML client for tests that builds its messages as element trees with
// the service's codec: one session at a time, the whole of a sync run with
// the usual packages, or single messages built by a test.
class TestClient {
 public:
  TestClient(uint16_t port, std::string device_id, std::string user, std::string password,
             AuthScheme scheme = AuthScheme::kMd5, WireFormat format = WireFormat::kWbxml);

  SyncResult sync(const std::vector<ClientDatabase*>& databases, const SyncOptions& options = {});

  // Single messages.
  void new_session();
  Element start_message(bool with_cred, uint32_t max_msg_size = 65536);
  // A whole first message: one Alert of a slow sync of the contacts
  // ("cont" from "contacts") and Final.
  Element slow_sync_message(bool with_cred, uint32_t max_msg_size = 65536);
  static Element& body_of(Element& message);
  std::string next_cmd_id() { return std::to_string(cmd_id_++); }
  // Posts to the current address (the last RespURI); the decoded answer, or
  // nothing when the answer is not a SyncML message (see last_answer()).
  std::optional<Element> send(const Element& message);
  const std::optional<HttpAnswer>& last_answer() const { return last_answer_; }
  Element cred() const;
  // Takes the NextNonce of a Chal in the answer's header status, if any.
  void take_nonce(const Element& reply);
  const std::string& nonce() const { return nonce_; }
  void set_nonce(std::string nonce) { nonce_ = std::move(nonce); }
  const std::string& path() const { return path_; }
  const std::string& session_token() const { return token_; }
  const std::string& item_key() const { return item_key_; }
  HttpClient& http() { return http_; }
  // The largest SyncML answer body received so far.
  size_t largest_answer() const { return largest_answer_; }
  WireFormat format() const { return format_; }

 private:
  HttpClient http_;
  std::string device_, user_, password_;
  AuthScheme scheme_;
  WireFormat format_;
  std::string session_id_;
  uint32_t msg_id_ = 1;
  uint32_t cmd_id_ = 1;
  uint32_t sessions_ = 0;
  std::string path_ = "/sync";
  std::string token_;
  std::string nonce_;
  std::string item_key_;
  uint32_t anchor_counter_ = 0;
  std::optional<HttpAnswer> last_answer_;
  size_t largest_answer_ = 0;
};

// Helpers to read answers.
int header_status(const Element& reply);
std::vector<const Element*> statuses_for(const Element& reply, std::string_view cmd);
std::vector<const Element*> commands(const Element& reply, Tag tag);
bool has_final(const Element& reply);

// Test data.
std::string make_contact(std::string_view family, std::string_view given, std::string_view phone);
std::string make_event(std::string_view summary, std::string_view start);

}  // namespace qm::service::test
