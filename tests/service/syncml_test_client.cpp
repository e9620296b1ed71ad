#include "syncml_test_client.h"

#include <algorithm>

#include "service_crypto.h"

namespace qm::service::test {
namespace {

std::string decimal(uint64_t v) { return std::to_string(v); }

Element status(std::string_view msg_ref, std::string_view cmd_ref, std::string_view cmd, int code,
               std::string_view target_ref = {}, std::string_view source_ref = {}) {
  Element st(tags::kStatus);
  st.add(tags::kCmdID, "0");  // numbered when the message is finished
  st.add(tags::kMsgRef, std::string(msg_ref));
  st.add(tags::kCmdRef, std::string(cmd_ref));
  st.add(tags::kCmd, std::string(cmd));
  if (!target_ref.empty()) st.add(tags::kTargetRef, std::string(target_ref));
  if (!source_ref.empty()) st.add(tags::kSourceRef, std::string(source_ref));
  st.add(tags::kData, std::to_string(code));
  return st;
}

Element client_devinf(const std::string& device) {
  Element d(tags::kDevDevInf);
  d.add(tags::kDevVerDTD, "1.1");
  d.add(tags::kDevMan, "Tests");
  d.add(tags::kDevMod, "test client");
  d.add(tags::kDevDevID, device);
  d.add(tags::kDevDevTyp, "workstation");
  return d;
}

}  // namespace

std::string ClientDatabase::add(std::string data) {
  std::string luid = "c" + std::to_string(next_luid++);
  items[luid] = std::move(data);
  added.insert(luid);
  return luid;
}

void ClientDatabase::replace(const std::string& luid, std::string data) {
  items[luid] = std::move(data);
  if (!added.count(luid)) replaced.insert(luid);
}

void ClientDatabase::remove(std::string luid) {
  items.erase(luid);
  if (added.erase(luid)) return;
  replaced.erase(luid);
  deleted.insert(luid);
}

int header_status(const Element& reply) {
  for (const Element* st : statuses_for(reply, "SyncHdr")) return static_cast<int>(parse_decimal(st->text_at({tags::kData})).value_or(0));
  return 0;
}

std::vector<const Element*> statuses_for(const Element& reply, std::string_view cmd) {
  std::vector<const Element*> out;
  const Element* body = reply.find(tags::kSyncBody);
  if (!body) return out;
  for (const Element& e : body->children) {
    if (e.tag == tags::kStatus && e.text_at({tags::kCmd}) == cmd) out.push_back(&e);
  }
  return out;
}

std::vector<const Element*> commands(const Element& reply, Tag tag) {
  std::vector<const Element*> out;
  const Element* body = reply.find(tags::kSyncBody);
  if (!body) return out;
  for (const Element& e : body->children) {
    if (e.tag == tag) out.push_back(&e);
  }
  return out;
}

bool has_final(const Element& reply) {
  const Element* body = reply.find(tags::kSyncBody);
  return body && body->has(tags::kFinal);
}

std::string make_contact(std::string_view family, std::string_view given, std::string_view phone) {
  return "BEGIN:VCARD\r\nVERSION:2.1\r\nN:" + std::string(family) + ";" + std::string(given) + "\r\nTEL;CELL:" +
         std::string(phone) + "\r\nEND:VCARD";
}

std::string make_event(std::string_view summary, std::string_view start) {
  return "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nSUMMARY:" + std::string(summary) + "\r\nDTSTART:" +
         std::string(start) + "\r\nEND:VEVENT\r\nEND:VCALENDAR";
}

TestClient::TestClient(uint16_t port, std::string device_id, std::string user, std::string password,
                       AuthScheme scheme, WireFormat format)
    : http_(port),
      device_(std::move(device_id)),
      user_(std::move(user)),
      password_(std::move(password)),
      scheme_(scheme),
      format_(format) {
  new_session();
}

void TestClient::new_session() {
  session_id_ = std::to_string(++sessions_);
  msg_id_ = 1;
  path_ = "/sync";
  token_.clear();
  item_key_ = std::string(16, '\0');
}

Element TestClient::cred() const {
  std::string data;
  std::string plain = user_ + ":" + password_;
  if (scheme_ == AuthScheme::kMd5 && !nonce_.empty()) {
    data = base64_encode(md5_raw(base64_encode(md5_raw(plain)) + ":" + nonce_));
  } else if (scheme_ == AuthScheme::kQumo && !nonce_.empty()) {
    data = base64_encode(xxtea_encrypt(user_ + ":" + nonce_ + ":" + password_, md5_raw(password_)));
  } else {
    data = base64_encode(plain);
  }
  Element c(tags::kCred);
  Element& meta = c.add(tags::kMeta);
  meta.add(tags::kMetType, std::string(auth_type_text(scheme_)));
  meta.add(tags::kMetFormat, "b64");
  c.add(tags::kData, data);
  return c;
}

Element TestClient::start_message(bool with_cred, uint32_t max_msg_size) {
  cmd_id_ = 1;
  Element msg(tags::kSyncML);
  Element& hdr = msg.add(tags::kSyncHdr);
  hdr.add(tags::kVerDTD, "1.1");
  hdr.add(tags::kVerProto, "SyncML/1.1");
  hdr.add(tags::kSessionID, session_id_);
  hdr.add(tags::kMsgID, decimal(msg_id_++));
  hdr.add(loc_element(tags::kTarget, "http://127.0.0.1/sync"));
  Element& source = hdr.add(loc_element(tags::kSource, device_));
  source.add(tags::kLocName, user_);
  if (with_cred) hdr.add(cred());
  Element& meta = hdr.add(tags::kMeta);
  meta.add(tags::kMetMaxMsgSize, decimal(max_msg_size));
  meta.add(tags::kMetMaxObjSize, decimal(4 * 1024 * 1024));
  msg.add(tags::kSyncBody);
  return msg;
}

Element TestClient::slow_sync_message(bool with_cred, uint32_t max_msg_size) {
  Element msg = start_message(with_cred, max_msg_size);
  Element& body = body_of(msg);
  Element& alert = body.add(tags::kAlert);
  alert.add(tags::kCmdID, "1");
  alert.add(tags::kData, "201");
  Element& item = alert.add(tags::kItem);
  item.add(loc_element(tags::kTarget, "cont"));
  item.add(loc_element(tags::kSource, "contacts"));
  item.add(tags::kMeta).add(tags::kMetAnchor).add(tags::kMetNext, "1");
  body.add(tags::kFinal);
  return msg;
}

Element& TestClient::body_of(Element& message) { return *message.find(tags::kSyncBody); }

std::optional<Element> TestClient::send(const Element& message) {
  // Commands written with CmdID "0" are numbered in document order, after
  // any number a test wrote itself.
  Element numbered = message;
  uint32_t highest = 0;
  std::vector<Element*> unnumbered;
  auto walk = [&](auto& self, Element& e) -> void {
    if (e.tag == tags::kCmdID) {
      if (e.text == "0") unnumbered.push_back(&e);
      else highest = std::max(highest, parse_decimal(e.text).value_or(0));
    }
    for (Element& child : e.children) self(self, child);
  };
  walk(walk, body_of(numbered));
  for (Element* e : unnumbered) e->text = decimal(++highest);
  std::string bytes = encode_message(numbered, format_);
  last_answer_ = http_.post(path_, message_content_type(format_), bytes);
  if (!last_answer_ || last_answer_->status != 200 || !wire_format_of(last_answer_->header("Content-Type"))) {
    return std::nullopt;
  }
  largest_answer_ = std::max(largest_answer_, last_answer_->body.size());
  Element reply;
  std::string error;
  if (!decode_message(last_answer_->body, format_, reply, error)) return std::nullopt;
  std::string_view resp = reply.text_at({tags::kSyncHdr, tags::kRespURI});
  if (!resp.empty()) {
    size_t scheme = resp.find("://");
    size_t slash = resp.find('/', scheme == std::string_view::npos ? 0 : scheme + 3);
    if (slash != std::string_view::npos) path_ = std::string(resp.substr(slash));
    size_t sid = resp.find("sid=");
    if (sid != std::string_view::npos) {
      token_ = std::string(resp.substr(sid + 4));
      if (scheme_ == AuthScheme::kQumo) item_key_ = md5_raw(password_ + ":" + token_);
    }
  }
  return reply;
}

void TestClient::take_nonce(const Element& reply) {
  for (const Element* st : statuses_for(reply, "SyncHdr")) {
    std::string_view next = st->text_at({tags::kChal, tags::kMeta, tags::kMetNextNonce});
    if (!next.empty()) nonce_ = base64_decode(next);
  }
}

namespace {

// What a client writes back for the server's header and commands other than
// statuses and Syncs.
std::vector<Element> answer_commands(const Element& reply, const std::string& device) {
  std::vector<Element> out;
  std::string msg_ref(reply.text_at({tags::kSyncHdr, tags::kMsgID}));
  out.push_back(status(msg_ref, "0", "SyncHdr", 200, reply.text_at({tags::kSyncHdr, tags::kSource, tags::kLocURI}),
                       reply.text_at({tags::kSyncHdr, tags::kTarget, tags::kLocURI})));
  const Element* body = reply.find(tags::kSyncBody);
  if (!body) return out;
  for (const Element& e : body->children) {
    if (e.tag == tags::kAlert || e.tag == tags::kPut || e.tag == tags::kResults) {
      out.push_back(status(msg_ref, e.text_at({tags::kCmdID}), tag_name(e.tag), 200));
    } else if (e.tag == tags::kGet) {
      out.push_back(status(msg_ref, e.text_at({tags::kCmdID}), "Get", 200));
      Element results(tags::kResults);
      results.add(tags::kCmdID, "0");
      results.add(tags::kMsgRef, msg_ref);
      results.add(tags::kCmdRef, std::string(e.text_at({tags::kCmdID})));
      results.add(tags::kMeta).add(tags::kMetType, "application/vnd.syncml-devinf+wbxml");
      Element& item = results.add(tags::kItem);
      item.add(loc_element(tags::kSource, "./devinf11"));
      item.add_opaque(tags::kData, encode_devinf(client_devinf(device)));
      out.push_back(std::move(results));
    }
  }
  return out;
}

struct Outgoing {
  ClientDatabase* db;
  Tag command;
  std::string luid;
  std::string data;
  size_t sent = 0;
};

}  // namespace

SyncResult TestClient::sync(const std::vector<ClientDatabase*>& databases, const SyncOptions& options) {
  SyncResult result;
  auto fail = [&](std::string why) {
    result.ok = false;
    for (ClientDatabase* db : databases) db->interrupted = true;
    result.error = std::move(why);
    if (last_answer_ && last_answer_->status != 200) result.error += " (HTTP " + std::to_string(last_answer_->status) + ")";
    if (!last_answer_) result.error += " (no answer)";
    return result;
  };
  new_session();
  std::map<ClientDatabase*, std::string> next_anchor;
  for (ClientDatabase* db : databases) {
    next_anchor[db] = "A" + std::to_string(++anchor_counter_) + "-" + device_;
    db->alert_status = db->server_mode = 0;
    db->statuses.clear();
    db->number_of_changes = -1;
    db->received_adds = db->received_replaces = db->received_deletes = db->received_encrypted = 0;
    db->largest_message = 0;
  }

  // Package 1: credentials and Alerts, sent again once after a challenge.
  std::optional<Element> reply;
  for (int attempt = 0; attempt < 2; ++attempt) {
    Element msg = start_message(true, options.max_msg_size);
    Element& body = body_of(msg);
    if (options.send_devinf) {
      Element put(tags::kPut);
      put.add(tags::kCmdID, "0");
      put.add(tags::kMeta).add(tags::kMetType, std::string(devinf_content_type(format_)));
      Element& item = put.add(tags::kItem);
      item.add(loc_element(tags::kSource, "./devinf11"));
      if (format_ == WireFormat::kWbxml) item.add_opaque(tags::kData, encode_devinf(client_devinf(device_)));
      else item.add(tags::kData).add(client_devinf(device_));
      body.add(std::move(put));
    }
    for (ClientDatabase* db : databases) {
      Element alert(tags::kAlert);
      alert.add(tags::kCmdID, "0");
      int mode = db->mode;
      if (db->interrupted && (mode == 200 || mode == 202 || mode == 204)) ++mode;
      alert.add(tags::kData, std::to_string(mode));
      Element& item = alert.add(tags::kItem);
      item.add(loc_element(tags::kTarget, db->server_uri));
      item.add(loc_element(tags::kSource, db->local_uri));
      Element& meta = item.add(tags::kMeta);
      Element& anchor = meta.add(tags::kMetAnchor);
      if (!db->last_anchor.empty()) anchor.add(tags::kMetLast, db->last_anchor);
      anchor.add(tags::kMetNext, next_anchor[db]);
      meta.add(tags::kMetMaxObjSize, decimal(options.max_obj_size));
      body.add(std::move(alert));
    }
    body.add(tags::kFinal);
    reply = send(msg);
    ++result.messages_sent;
    if (!reply) return fail("no SyncML answer to the first package");
    result.header_status = header_status(*reply);
    take_nonce(*reply);
    if ((result.header_status == 401 || result.header_status == 407) && attempt == 0) continue;
    break;
  }
  if (result.header_status != 200 && result.header_status != 212) {
    return fail("credentials refused with " + std::to_string(result.header_status));
  }
  for (const Element* st : statuses_for(*reply, "Alert")) {
    for (ClientDatabase* db : databases) {
      if (st->text_at({tags::kSourceRef}) == db->local_uri) {
        db->alert_status = static_cast<int>(parse_decimal(st->text_at({tags::kData})).value_or(0));
      }
    }
  }
  for (const Element* alert : commands(*reply, tags::kAlert)) {
    for (ClientDatabase* db : databases) {
      if (alert->text_at({tags::kItem, tags::kTarget, tags::kLocURI}) == db->local_uri) {
        db->server_mode = static_cast<int>(parse_decimal(alert->text_at({tags::kData})).value_or(0));
      }
    }
  }
  for (ClientDatabase* db : databases) {
    if (db->server_mode == 0) return fail("no server Alert for " + db->local_uri);
  }
  uint32_t server_limit = parse_decimal(reply->text_at({tags::kSyncHdr, tags::kMeta, tags::kMetMaxMsgSize})).value_or(0);
  uint32_t limit = server_limit ? std::min(server_limit, options.max_msg_size) : options.max_msg_size;

  // Package 3: the client's modifications, in as many messages as needed.
  std::vector<Outgoing> queue;
  for (ClientDatabase* db : databases) {
    int mode = db->server_mode;
    if (mode == 205) db->items.clear();
    if (mode == 201 || mode == 203) {
      for (const auto& [luid, data] : db->items) queue.push_back({db, tags::kAdd, luid, data});
    } else if (mode == 200 || mode == 202) {
      for (const std::string& luid : db->deleted) queue.push_back({db, tags::kDelete, luid, ""});
      for (const std::string& luid : db->added) queue.push_back({db, tags::kAdd, luid, db->items[luid]});
      for (const std::string& luid : db->replaced) queue.push_back({db, tags::kReplace, luid, db->items[luid]});
    }
  }
  size_t next = 0;
  std::set<ClientDatabase*> sync_sent;
  for (int guard = 0;; ++guard) {
    if (guard > 10000) return fail("package 3 does not end");
    Element msg = start_message(false, options.max_msg_size);
    Element& body = body_of(msg);
    for (Element& a : answer_commands(*reply, device_)) body.add(std::move(a));
    bool full = false;
    for (ClientDatabase* db : databases) {
      if (full) break;
      bool pending = false;
      for (size_t i = next; i < queue.size(); ++i) pending = pending || queue[i].db == db;
      if (!pending && sync_sent.count(db)) continue;
      Element sync(tags::kSync);
      sync.add(tags::kCmdID, "0");
      sync.add(loc_element(tags::kTarget, db->server_uri));
      sync.add(loc_element(tags::kSource, db->local_uri));
      while (next < queue.size() && queue[next].db == db) {
        Outgoing& out = queue[next];
        if (options.encrypt_items && out.command != tags::kDelete && out.sent == 0 && !out.data.empty() &&
            out.data.rfind("BEGIN:", 0) == 0) {
          // Base64 of the encrypted bytes, in lines of 52 characters.
          std::string b64 = base64_encode(xxtea_encrypt(out.data, item_key_));
          out.data.clear();
          for (size_t i = 0; i < b64.size(); i += 52) {
            if (i) out.data += "\r\n ";
            out.data += b64.substr(i, 52);
          }
        }
        Element cmd(out.command);
        cmd.add(tags::kCmdID, "0");
        if (out.command != tags::kDelete) {
          cmd.add(tags::kMeta).add(tags::kMetType, (options.encrypt_items ? "en" : "") + db->content_type);
        }
        Element& item = cmd.add(tags::kItem);
        item.add(loc_element(tags::kSource, out.luid));
        size_t base = encoded_size(msg, format_) + encoded_size(sync, format_) + 64;
        if (out.command == tags::kDelete) {
          if (base + encoded_size(cmd, format_) > limit) {
            full = true;
            break;
          }
          sync.add(std::move(cmd));
          ++next;
          continue;
        }
        Element whole = cmd;
        whole.children.back().add_opaque(tags::kData, out.data.substr(out.sent));
        if (base + encoded_size(whole, format_) <= limit) {
          sync.add(std::move(whole));
          ++next;
          continue;
        }
        // Cut into chunks: Size on the first, MoreData on all but the last.
        size_t overhead = base + encoded_size(cmd, format_) + 24;
        if (overhead + 64 > limit) {
          full = true;
          break;
        }
        size_t take = std::min(limit - overhead, out.data.size() - out.sent);
        if (out.sent == 0) cmd.find(tags::kMeta)->add(tags::kMetSize, decimal(out.data.size()));
        Element& chunk_item = cmd.children.back();
        chunk_item.add_opaque(tags::kData, out.data.substr(out.sent, take));
        out.sent += take;
        bool last = out.sent == out.data.size();
        if (!last) chunk_item.add(tags::kMoreData);
        sync.add(std::move(cmd));
        if (last) {
          ++next;
          continue;
        }
        full = true;
        break;
      }
      body.add(std::move(sync));
      sync_sent.insert(db);
    }
    bool done = next >= queue.size() && !full;
    for (ClientDatabase* db : databases) done = done && sync_sent.count(db);
    if (done) body.add(tags::kFinal);
    std::string bytes = encode_message(msg, format_);
    for (ClientDatabase* db : databases) db->largest_message = std::max<int>(db->largest_message, static_cast<int>(bytes.size()));
    reply = send(msg);
    ++result.messages_sent;
    if (!reply) return fail("no SyncML answer to the client's modifications");
    if (header_status(*reply) != 200) return fail("header refused with " + std::to_string(header_status(*reply)));
    for (const char* name : {"Add", "Replace", "Delete"}) {
      for (const Element* st : statuses_for(*reply, name)) {
        std::string luid(st->text_at({tags::kSourceRef}));
        for (ClientDatabase* db : databases) {
          if (db->items.count(luid) || db->deleted.count(luid)) {
            db->statuses[luid] = static_cast<int>(parse_decimal(st->text_at({tags::kData})).value_or(0));
          }
        }
      }
    }
    if (done) break;
  }

  bool one_way = true;
  for (ClientDatabase* db : databases) one_way = one_way && (db->server_mode == 202 || db->server_mode == 203);
  if (one_way) {
    if (!has_final(*reply)) return fail("no Final after a one-way sync");
  } else {
    // Packages 4 to 6: the server's modifications, our statuses and maps.
    std::map<std::string, std::string> partial;  // incoming large objects by server id
    for (int guard = 0;; ++guard) {
      if (guard > 10000) return fail("package 4 does not end");
      std::string msg_ref(reply->text_at({tags::kSyncHdr, tags::kMsgID}));
      std::vector<Element> item_statuses;
      std::map<ClientDatabase*, std::vector<std::pair<std::string, std::string>>> maps;
      for (const Element* sync : commands(*reply, tags::kSync)) {
        ClientDatabase* db = nullptr;
        for (ClientDatabase* d : databases) {
          if (sync->text_at({tags::kTarget, tags::kLocURI}) == d->local_uri) db = d;
        }
        item_statuses.push_back(status(msg_ref, sync->text_at({tags::kCmdID}), "Sync", db ? 200 : 404,
                                       sync->text_at({tags::kTarget, tags::kLocURI}),
                                       sync->text_at({tags::kSource, tags::kLocURI})));
        if (!db) continue;
        if (auto n = parse_decimal(sync->text_at({tags::kNumberOfChanges}))) db->number_of_changes = static_cast<int>(*n);
        for (const Element& cmd : sync->children) {
          if (cmd.tag != tags::kAdd && cmd.tag != tags::kReplace && cmd.tag != tags::kDelete) continue;
          for (const Element& item : cmd.children) {
            if (item.tag != tags::kItem) continue;
            std::string source(item.text_at({tags::kSource, tags::kLocURI}));
            std::string target(item.text_at({tags::kTarget, tags::kLocURI}));
            std::string data(item.text_at({tags::kData}));
            std::string_view type = item.text_at({tags::kMeta, tags::kMetType});
            if (type.empty()) type = cmd.text_at({tags::kMeta, tags::kMetType});
            int code = 200;
            if (item.has(tags::kMoreData)) {
              partial[source] += data;
              item_statuses.push_back(status(msg_ref, cmd.text_at({tags::kCmdID}), tag_name(cmd.tag), 213, target, source));
              continue;
            }
            if (auto it = partial.find(source); it != partial.end()) {
              data = it->second + data;
              partial.erase(it);
            }
            if (type.size() > 2 && (type.substr(0, 2) == "en" || type.substr(0, 2) == "EN")) {
              std::string plain;
              if (xxtea_decrypt(quoted_printable_decode(data), item_key_, plain)) {
                data = plain;
                db->received_encrypted++;
              }
            }
            if (cmd.tag == tags::kDelete) {
              code = db->items.erase(target) ? 200 : 211;
              db->received_deletes++;
            } else if (cmd.tag == tags::kReplace && db->items.count(target)) {
              db->items[target] = data;
              db->received_replaces++;
            } else {
              std::string luid = "s" + std::to_string(db->next_luid++);
              db->items[luid] = data;
              maps[db].emplace_back(source, luid);
              target = luid;
              code = 201;
              db->received_adds++;
            }
            item_statuses.push_back(status(msg_ref, cmd.text_at({tags::kCmdID}), tag_name(cmd.tag), code, target, source));
          }
        }
      }
      bool server_final = has_final(*reply);
      Element msg = start_message(false, options.max_msg_size);
      Element& body = body_of(msg);
      for (Element& a : answer_commands(*reply, device_)) body.add(std::move(a));
      for (Element& st : item_statuses) body.add(std::move(st));
      for (auto& [db, pairs] : maps) {
        Element map(tags::kMap);
        map.add(tags::kCmdID, "0");
        map.add(loc_element(tags::kTarget, db->server_uri));
        map.add(loc_element(tags::kSource, db->local_uri));
        for (const auto& [server_id, luid] : pairs) {
          Element& mi = map.add(tags::kMapItem);
          mi.add(loc_element(tags::kTarget, server_id));
          mi.add(loc_element(tags::kSource, luid));
        }
        body.add(std::move(map));
      }
      if (server_final) {
        body.add(tags::kFinal);
      } else {
        Element alert(tags::kAlert);
        alert.add(tags::kCmdID, "0");
        alert.add(tags::kData, "222");
        Element& item = alert.add(tags::kItem);
        item.add(loc_element(tags::kTarget, "http://127.0.0.1/sync"));
        item.add(loc_element(tags::kSource, device_));
        body.add(std::move(alert));
      }
      reply = send(msg);
      ++result.messages_sent;
      if (!reply) return fail("no SyncML answer to the client's statuses");
      if (header_status(*reply) != 200) return fail("header refused with " + std::to_string(header_status(*reply)));
      if (server_final) {
        if (!has_final(*reply)) return fail("no Final at the end");
        break;
      }
    }
  }
  for (ClientDatabase* db : databases) {
    db->last_anchor = next_anchor[db];
    db->interrupted = false;
    db->added.clear();
    db->replaced.clear();
    db->deleted.clear();
  }
  result.ok = true;
  return result;
}

}  // namespace qm::service::test
