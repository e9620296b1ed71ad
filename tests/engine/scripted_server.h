#pragma once

// A scripted server for tests of the sync session. A test states each
// server message with `server_message`, feeds it to the run with
// `scripted_run::respond`, and checks the client's reply (decoded into a
// tree, syncml_tree.h), the calls on the stores' test adapters and the
// status calls the run made.
//
//   scripted_run run;
//   test_adapter& contacts = run.store(1, 200, "cont");
//   ASSERT_TRUE(run.configure());
//   sml_message first = run.begin();
//   sml_message reply = run.respond(server_message(1)
//                                       .header_status(200)
//                                       .alert_status(1, 200, "cont", "contacts")
//                                       .alert(1, 200, "contacts", "cont")
//                                       .final());
//
// Nothing here opens a socket: the bytes go straight to the handle, as the
// socket worker would hand them over.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "recording_status.h"
#include "syncml_test_doc.h"
#include "syncml_tree.h"
#include "temp_dir.h"
#include "test_adapter.h"
#include "wsync_handle.h"

namespace qm::test {

inline constexpr char kServerUrl[] = "http://sync.example/sync";
inline constexpr char kDeviceId[] = "IMEI:350000000000001";

// One Item of a server Add, Replace or Delete:
//   server_item("s-1", "k1", "BEGIN:VCARD...").with_size(9000).more()
struct server_item {
  server_item(std::string source_id = {}, std::string target_id = {}, std::string item_data = {})
      : source(std::move(source_id)), target(std::move(target_id)), data(std::move(item_data)) {}
  server_item& with_type(std::string meta_type) {
    type = std::move(meta_type);
    return *this;
  }
  server_item& with_size(std::uint32_t meta_size) {
    size = meta_size;
    return *this;
  }
  server_item& more() {
    more_data = true;
    return *this;
  }
  server_item& without_data() {
    has_data = false;
    return *this;
  }

  std::string source;  // the server's id; empty: no Source
  std::string target;  // the local id; empty: no Target
  std::string data;
  bool has_data = true;
  std::string type;                   // MetInf Type of the Item; empty: none
  std::optional<std::uint32_t> size;  // MetInf Size
  bool more_data = false;
};

// A message of the server, stated element by element.
class server_message {
 public:
  explicit server_message(std::uint32_t msg_id = 1) : msg_id_(msg_id) {}

  // SyncHdr options.
  server_message& resp_uri(std::string uri) {
    resp_uri_ = std::move(uri);
    return *this;
  }
  server_message& max_msg_size(std::string size) {
    max_msg_size_ = std::move(size);
    return *this;
  }
  server_message& no_resp() {
    no_resp_ = true;
    return *this;
  }
  // Replaces the header's Target and Source (default: device id, server URL).
  server_message& header_locations(std::string target, std::string source) {
    target_ = std::move(target);
    source_ = std::move(source);
    return *this;
  }

  // A Status; empty references are left out.
  server_message& status(std::string cmd, std::string cmd_ref, std::uint32_t code,
                         std::string source_ref = {}, std::string target_ref = {}) {
    return push([=](syncml_doc& d, cmd_ids& ids) {
      d.open(sml_tag::Status).text(sml_tag::CmdID, ids.next());
      d.text(sml_tag::MsgRef, "1").text(sml_tag::CmdRef, cmd_ref).text(sml_tag::Cmd, cmd);
      if (!target_ref.empty()) d.text(sml_tag::TargetRef, target_ref);
      if (!source_ref.empty()) d.text(sml_tag::SourceRef, source_ref);
      d.text(sml_tag::Data, std::to_string(code)).end();
    });
  }
  server_message& header_status(std::uint32_t code = 200) {
    return status("SyncHdr", "0", code, kDeviceId, kServerUrl);
  }
  // A Status for the SyncHdr with a Chal.
  server_message& challenge(std::uint32_t code, std::string type, std::string format,
                            std::string nonce) {
    return push([=](syncml_doc& d, cmd_ids& ids) {
      d.open(sml_tag::Status).text(sml_tag::CmdID, ids.next());
      d.text(sml_tag::MsgRef, "1").text(sml_tag::CmdRef, "0").text(sml_tag::Cmd, "SyncHdr");
      d.open(sml_tag::Chal).open(sml_tag::Meta);
      if (!format.empty()) d.text(metinf_tag::Format, format);
      d.text(metinf_tag::Type, type);
      if (!nonce.empty()) d.text(metinf_tag::NextNonce, nonce);
      d.end().end();
      d.text(sml_tag::Data, std::to_string(code)).end();
    });
  }
  // The Status of a store's Alert: SourceRef is the client's local name.
  server_message& alert_status(std::uint32_t cmd_ref, std::uint32_t code, std::string remote,
                               std::string local) {
    return status("Alert", std::to_string(cmd_ref), code, local, remote);
  }
  // A server Alert for a store: Target is the client's local name.
  server_message& alert(std::uint32_t code, std::string target, std::string source,
                        bool no_resp = false) {
    return push([=](syncml_doc& d, cmd_ids& ids) {
      d.open(sml_tag::Alert).text(sml_tag::CmdID, ids.next());
      if (no_resp) d.empty(sml_tag::NoResp);
      d.text(sml_tag::Data, std::to_string(code));
      d.open(sml_tag::Item).location(sml_tag::Target, target).location(sml_tag::Source, source);
      d.open(sml_tag::Meta).open(metinf_tag::Anchor).text(metinf_tag::Next, "42").end().end();
      d.end().end();
    });
  }
  server_message& get_devinf() {
    return push([=](syncml_doc& d, cmd_ids& ids) {
      d.open(sml_tag::Get).text(sml_tag::CmdID, ids.next());
      d.open(sml_tag::Meta).text(metinf_tag::Type, "application/vnd.syncml-devinf+wbxml").end();
      d.open(sml_tag::Item).location(sml_tag::Target, "./devinf11").end().end();
    });
  }
  server_message& put_devinf() {
    return push([=](syncml_doc& d, cmd_ids& ids) {
      d.open(sml_tag::Put).text(sml_tag::CmdID, ids.next());
      d.open(sml_tag::Item).location(sml_tag::Source, "./devinf11");
      d.opaque_text(sml_tag::Data, "devinf").end().end();
    });
  }
  // Opens a Sync; items follow, then end_sync().
  server_message& sync(std::string target, std::string source,
                       std::optional<std::uint32_t> number_of_changes = std::nullopt) {
    return push([=](syncml_doc& d, cmd_ids& ids) {
      d.open(sml_tag::Sync).text(sml_tag::CmdID, ids.next());
      d.location(sml_tag::Target, target).location(sml_tag::Source, source);
      if (number_of_changes) d.text(sml_tag::NumberOfChanges, std::to_string(*number_of_changes));
    });
  }
  server_message& add(server_item item) { return item_command(sml_tag::Add, std::move(item)); }
  server_message& replace(server_item item) {
    return item_command(sml_tag::Replace, std::move(item));
  }
  server_message& remove(server_item item) {
    item.has_data = false;
    return item_command(sml_tag::Delete, std::move(item));
  }
  server_message& end_sync() {
    return push([](syncml_doc& d, cmd_ids&) { d.end(); });
  }
  server_message& final() {
    return push([](syncml_doc& d, cmd_ids&) { d.empty(sml_tag::Final); });
  }
  // Anything else, written at this point of SyncBody.
  server_message& raw(std::function<void(syncml_doc&)> write) {
    return push([write](syncml_doc& d, cmd_ids&) { write(d); });
  }

  std::vector<unsigned char> bytes() const {
    cmd_ids ids;
    wsync_builder builder;
    syncml_doc d(builder);
    d.header().open(sml_tag::SyncML).open(sml_tag::SyncHdr);
    d.text(sml_tag::VerDTD, "1.1").text(sml_tag::VerProto, "SyncML/1.1");
    d.text(sml_tag::SessionID, "1").text(sml_tag::MsgID, std::to_string(msg_id_));
    d.location(sml_tag::Target, target_).location(sml_tag::Source, source_);
    if (!resp_uri_.empty()) d.text(sml_tag::RespURI, resp_uri_);
    if (no_resp_) d.empty(sml_tag::NoResp);
    if (!max_msg_size_.empty()) {
      d.open(sml_tag::Meta).text(metinf_tag::MaxMsgSize, max_msg_size_).end();
    }
    d.end().open(sml_tag::SyncBody);
    for (const auto& write : body_) write(d, ids);
    d.end().end();
    EXPECT_TRUE(d.ok());
    return std::vector<unsigned char>(builder.output.data,
                                      builder.output.data + builder.output.length);
  }

 private:
  // CmdIDs of the commands as they are written: 1, 2, ...
  struct cmd_ids {
    std::uint32_t value = 1;
    std::string next() { return std::to_string(value++); }
  };
  server_message& push(std::function<void(syncml_doc&, cmd_ids&)> write) {
    body_.push_back(std::move(write));
    return *this;
  }
  server_message& item_command(sml_tag tag, server_item item) {
    return push([=](syncml_doc& d, cmd_ids& ids) {
      d.open(tag).text(sml_tag::CmdID, ids.next());
      d.open(sml_tag::Item);
      if (!item.target.empty()) d.location(sml_tag::Target, item.target);
      if (!item.source.empty()) d.location(sml_tag::Source, item.source);
      if (!item.type.empty() || item.size) {
        d.open(sml_tag::Meta);
        if (!item.type.empty()) d.text(metinf_tag::Type, item.type);
        if (item.size) d.text(metinf_tag::Size, std::to_string(*item.size));
        d.end();
      }
      if (item.has_data) d.opaque_text(sml_tag::Data, item.data);
      if (item.more_data) d.empty(sml_tag::MoreData);
      d.end().end();
    });
  }

  std::uint32_t msg_id_;
  std::string target_ = kDeviceId;
  std::string source_ = kServerUrl;
  std::string resp_uri_;
  std::string max_msg_size_;
  bool no_resp_ = false;
  std::vector<std::function<void(syncml_doc&, cmd_ids&)>> body_;
};

// The server's answer to a client message: Status 200 for its header and
// each Sync, 213 for each chunk that announces more, and for each other
// Add, Replace and Delete the given code (201 for Add, 200 for the others
// when 0), SourceRef = the item's local id.
inline server_message answer_to(const sml_message& client, std::uint32_t msg_id,
                                std::uint32_t code = 0) {
  server_message message(msg_id);
  message.header_status(200);
  for (const sml_node* sync : client.all("Sync")) {
    message.status("Sync", sync->at("CmdID"), 200, sync->at("Source/LocURI"),
                   sync->at("Target/LocURI"));
    for (const sml_node& command : sync->children) {
      if (command.name != "Add" && command.name != "Replace" && command.name != "Delete") continue;
      std::uint32_t answer = code != 0 ? code : command.name == "Add" ? 201 : 200;
      if (command.has("Item/MoreData")) answer = 213;
      message.status(command.name, command.at("CmdID"), answer, command.at("Item/Source/LocURI"));
    }
  }
  return message;
}

// The item commands of every Sync of a client message, as
// "Add <luid> <data length>" lines.
inline std::vector<std::string> item_lines(const sml_message& client) {
  std::vector<std::string> lines;
  for (const sml_node* sync : client.all("Sync")) {
    for (const sml_node& command : sync->children) {
      if (command.name != "Add" && command.name != "Replace" && command.name != "Delete") continue;
      std::string line = command.name + " " + command.at("Item/Source/LocURI");
      if (command.has("Item/Data")) line += " " + std::to_string(command.at("Item/Data").size());
      if (command.has("Meta/Size")) line += " size=" + command.at("Meta/Size");
      if (command.has("Item/MoreData")) line += " more";
      lines.push_back(line);
    }
  }
  return lines;
}

// The CmdID of the client's item command for `luid` (its first one), or
// "<absent>".
inline std::string cmd_id_of(const sml_message& client, const std::string& luid) {
  for (const sml_node* sync : client.all("Sync")) {
    for (const sml_node& command : sync->children) {
      if (command.at("Item/Source/LocURI") == luid) return command.at("CmdID");
    }
  }
  return "<absent>";
}

// A change file stated by hand.
inline std::string change_file_bytes(
    std::uint8_t type_bit, std::uint8_t mode, std::uint8_t incomplete, std::uint32_t anchor,
    const std::vector<std::pair<std::string, std::uint32_t>>& entries) {
  auto u32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                       static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
  };
  std::string bytes{'\x02', static_cast<char>(type_bit), static_cast<char>(mode),
                    static_cast<char>(incomplete)};
  bytes += u32(anchor) + std::string(8, '\0');
  for (const auto& [luid, stamp] : entries) bytes += u32(luid.size()) + luid + u32(stamp) + '\x01';
  return bytes + std::string(8, '\0');
}

inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// One run of the session against a scripted server.
class scripted_run {
 public:
  scripted_run() {
    account.user = "bob";
    account.password = "secret";
    account.auth_kind = 1;
    account.server_url = kServerUrl;
    account.device_id = kDeviceId;
    account.status_handle = &status;
  }

  // Adds a store to configure; its change file lies in the run's folder and
  // is named after the type bit.
  test_adapter& store(std::uint32_t type_bit, std::uint32_t mode, std::string remote_name) {
    auto entry = std::make_unique<store_entry>();
    entry->remote_name = std::move(remote_name);
    entry->path = change_file(type_bit).string();
    entry->config.sync_mode = mode;
    entry->config.type_bit = type_bit;
    entry->config.remote_name = entry->remote_name.c_str();
    entry->config.change_file_path = entry->path.c_str();
    entry->config.adapter = &entry->adapter;
    stores_.push_back(std::move(entry));
    return stores_.back()->adapter;
  }
  wsync_db_config& config(std::size_t index) { return stores_[index]->config; }
  test_adapter& adapter(std::size_t index) { return stores_[index]->adapter; }

  std::filesystem::path change_file(std::uint32_t type_bit) const {
    return folder_ / ("dbconf_" + std::to_string(type_bit) + ".tws");
  }
  // Writes a clean change file for a store, so that it may run two-way.
  void write_change_file(std::uint32_t type_bit, std::uint32_t anchor,
                         const std::vector<std::pair<std::string, std::uint32_t>>& entries,
                         std::uint8_t mode = 200, std::uint8_t incomplete = 0) {
    write_bytes(change_file(type_bit), change_file_bytes(static_cast<std::uint8_t>(type_bit), mode,
                                                         incomplete, anchor, entries));
  }

  // configure with the first store, add_database with the others.
  bool configure() {
    if (!handle.configure(&account, stores_.empty() ? nullptr : &stores_[0]->config)) return false;
    for (std::size_t i = 1; i < stores_.size(); ++i) {
      if (!handle.add_database(&stores_[i]->config)) return false;
    }
    return true;
  }

  // The server's usual answer to the first package: the credentials and
  // every store's Alert accepted, and an Alert per store with the mode the
  // client asked for (or `mode` when given).
  server_message welcome(std::uint32_t msg_id = 1, std::uint32_t mode = 0) {
    server_message message(msg_id);
    message.header_status(200);
    for (std::size_t i = 0; i < handle.database_count(); ++i) {
      const wsync_database& d = *handle.database(i);
      message.alert_status(static_cast<std::uint32_t>(i + 1), 200, d.remote_name, d.local_name);
    }
    for (std::size_t i = 0; i < handle.database_count(); ++i) {
      const wsync_database& d = *handle.database(i);
      message.alert(mode != 0 ? mode : d.sync_mode, d.local_name, d.remote_name);
    }
    return message.final();
  }

  sml_message begin() {
    const wsync_buffer* message = handle.begin();
    if (message == nullptr) {
      ADD_FAILURE() << "begin() gave no message, last error " << std::hex << handle.last_error();
      return {};
    }
    return keep(message);
  }
  // The client's reply, or nothing when the run is over.
  std::optional<sml_message> respond(const server_message& server) {
    return respond_bytes(server.bytes());
  }
  std::optional<sml_message> respond_bytes(const std::vector<unsigned char>& bytes) {
    const wsync_buffer* message =
        handle.respond(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    if (message == nullptr) return std::nullopt;
    return keep(message);
  }
  // Expects a reply.
  sml_message reply(const server_message& server) {
    std::optional<sml_message> message = respond(server);
    if (!message) {
      ADD_FAILURE() << "the run ended, state " << static_cast<int>(handle.state())
                    << ", last error 0x" << std::hex << handle.last_error();
      return {};
    }
    return *message;
  }
  void end() { handle.end(); }

  // The size limit of the client's messages as the run sees it now.
  std::uint32_t size_limit() const { return handle.context().builder.size_limit; }

  wsync_account account;
  recording_status status;
  wsync_handle handle;
  // Every message the client produced, in order.
  std::vector<sml_message> sent;

 private:
  struct store_entry {
    std::string remote_name;
    std::string path;
    wsync_db_config config;
    test_adapter adapter;
  };
  sml_message keep(const wsync_buffer* message) {
    sml_message decoded(message->data, message->length);
    EXPECT_TRUE(decoded.ok()) << "the client's message does not decode: " << decoded.result();
    sent.push_back(decoded);
    return decoded;
  }

  TempDir folder_;
  std::vector<std::unique_ptr<store_entry>> stores_;
};

}  // namespace qm::test
