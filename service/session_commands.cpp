// The client's commands: statuses for what the server sent, Alerts, Syncs
// with their item commands, Maps and device information.

#include <charconv>

#include "http_message.h"
#include "item_match.h"
#include "server_devinf.h"
#include "service_crypto.h"
#include "service_log.h"
#include "syncml_server.h"
#include "syncml_server_message.h"

namespace qm::service {
namespace {

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && iequals(text.substr(0, prefix.size()), prefix);
}

std::optional<int64_t> parse_item_id(std::string_view text) {
  int64_t value = 0;
  if (text.empty() || text.size() > 18) return std::nullopt;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size() || value <= 0) return std::nullopt;
  return value;
}

DatabaseSync* find_database(SyncSession& s, std::string_view loc_uri) {
  std::string name = database_name_of(loc_uri);
  for (DatabaseSync& d : s.databases) {
    if (d.db.name == name) return &d;
  }
  return nullptr;
}

// Meta of an item or, failing that, of its command.
std::string_view meta_text(const Element& command, const Element& item, Tag tag) {
  std::string_view v = item.text_at({tags::kMeta, tag});
  return v.empty() ? command.text_at({tags::kMeta, tag}) : v;
}

}  // namespace

void SyncmlServer::add_status_for(Message& m, std::string_view cmd_id, std::string_view cmd_name, int code,
                                  std::string_view target_ref, std::string_view source_ref, Element extra) {
  if (m.header_noresp) return;
  Element st(tags::kStatus);
  st.add(tags::kCmdID, next_cmd_id(m));
  st.add(tags::kMsgRef, m.client_msg_id);
  st.add(tags::kCmdRef, cmd_id.empty() ? std::string("0") : std::string(cmd_id));
  st.add(tags::kCmd, std::string(cmd_name));
  if (!target_ref.empty()) st.add(tags::kTargetRef, std::string(target_ref));
  if (!source_ref.empty()) st.add(tags::kSourceRef, std::string(source_ref));
  st.add(tags::kData, std::to_string(code));
  if (extra.tag == tags::kItem) st.add(std::move(extra));
  m.body->add(std::move(st));
}

void SyncmlServer::add_status(Message& m, const Element& command, int code, std::string_view target_ref,
                              std::string_view source_ref, Element extra) {
  if (command.has(tags::kNoResp)) return;
  add_status_for(m, command.text_at({tags::kCmdID}), tag_name(command.tag), code, target_ref, source_ref,
                 std::move(extra));
}

void SyncmlServer::run_commands(Message& m, const Element& body) {
  for (const Element& command : body.children) {
    if (command.tag == tags::kStatus) on_status(m, command);
    else if (command.tag == tags::kAlert) on_alert(m, command);
    else if (command.tag == tags::kSync) on_sync(m, command);
    else if (command.tag == tags::kMap) on_map(m, command);
    else if (command.tag == tags::kPut || command.tag == tags::kResults) on_devinf(m, command);
    else if (command.tag == tags::kGet) on_get(m, command);
    else if (command.tag == tags::kFinal) m.final = true;
    else on_unsupported(m, command);
  }
}

void SyncmlServer::on_unsupported(Message& m, const Element& command) {
  // Optional features this server does not offer, and commands that belong
  // inside a Sync.
  add_status(m, command, 406);
}

// ---- statuses for the server's commands

void SyncmlServer::on_status(Message& m, const Element& status) {
  SyncSession& s = m.session;
  std::string_view cmd = status.text_at({tags::kCmd});
  int code = static_cast<int>(parse_decimal(status.text_at({tags::kData})).value_or(0));
  if (code >= 300 && log_level() >= LogLevel::kDebug) {
    log_line(LogLevel::kDebug, "session " + s.token + ": the client answered " + std::string(cmd) + " " +
                                   std::string(status.text_at({tags::kCmdRef})) + " with " + std::to_string(code));
  }
  if (iequals(cmd, "Alert")) {
    // The client turns a database down by refusing our Alert for it.
    if (code >= 300) {
      std::string_view ref = status.text_at({tags::kSourceRef});
      if (ref.empty()) ref = status.text_at({tags::kTargetRef});
      for (DatabaseSync& d : s.databases) {
        if (database_name_of(d.server_uri) == database_name_of(ref) || d.client_uri == ref) {
          d.refused = true;
          log_line(LogLevel::kInfo, "session " + s.token + ": the client refused the alert for " + d.db.name + " (" +
                                        std::to_string(code) + ")");
        }
      }
    }
    return;
  }
  if (!iequals(cmd, "Add") && !iequals(cmd, "Replace") && !iequals(cmd, "Delete")) return;
  auto msg_ref = parse_decimal(status.text_at({tags::kMsgRef}));
  auto cmd_ref = parse_decimal(status.text_at({tags::kCmdRef}));
  uint32_t msg = msg_ref.value_or(m.msg_id > 1 ? m.msg_id - 1 : 0);
  auto it = s.sent.find({msg, cmd_ref.value_or(0)});
  if (it == s.sent.end()) return;
  SentCommand sent = it->second;
  s.sent.erase(it);
  if (sent.database >= s.databases.size()) return;
  DatabaseSync& d = s.databases[sent.database];
  bool ok = (code >= 200 && code < 300) || code == 418;
  if (sent.partial && code == 213) return;
  if (!ok || sent.partial) {
    // Not taken: the device gets it again in a later session.
    d.failed_deliveries.insert(sent.change.item_id);
    d.counters.failed++;
    if (sent.partial) d.sending.reset();
    return;
  }
  switch (sent.change.kind) {
    case OutgoingChange::Kind::kAdd: d.counters.sent_added++; break;
    case OutgoingChange::Kind::kReplace: d.counters.sent_replaced++; break;
    case OutgoingChange::Kind::kDelete:
      d.counters.sent_deleted++;
      d.map_remove(sent.change.luid);
      break;
  }
}

// ---- Alert

void SyncmlServer::on_alert(Message& m, const Element& alert) {
  SyncSession& s = m.session;
  std::optional<uint32_t> code = parse_decimal(alert.text_at({tags::kData}));
  if (!code) {
    add_status(m, alert, 400);
    return;
  }
  if (*code == kNextMessage) {
    add_status(m, alert, 200);
    return;
  }
  if (*code == kNoEndOfData) {
    // The client gave up on a large object we were sending.
    for (DatabaseSync& d : s.databases) {
      if (d.sending) {
        d.failed_deliveries.insert(d.sending->change.item_id);
        d.sending.reset();
      }
    }
    add_status(m, alert, 200);
    return;
  }
  if (*code < kTwoWay || *code > kRefreshFromServer) {
    add_status(m, alert, 406);
    return;
  }
  const Element* item = alert.find(tags::kItem);
  std::string target = item ? std::string(item->text_at({tags::kTarget, tags::kLocURI})) : std::string();
  std::string source = item ? std::string(item->text_at({tags::kSource, tags::kLocURI})) : std::string();
  if (s.phase != SessionPhase::kInit) {
    add_status(m, alert, 400, target, source);
    return;
  }
  std::optional<DatabaseInfo> db = store_.find_database(s.account->id, database_name_of(target));
  if (!db || source.empty()) {
    add_status(m, alert, 404, target, source);
    return;
  }
  if (find_database(s, target)) {
    add_status(m, alert, 400, target, source);
    return;
  }
  DatabaseSync d;
  d.db = *db;
  d.session = &s;
  d.client_uri = source;
  d.server_uri = target;
  d.requested_mode = static_cast<int>(*code);
  const Element* meta = item->find(tags::kMeta);
  if (!meta) meta = alert.find(tags::kMeta);
  if (meta) {
    d.client_last = std::string(meta->text_at({tags::kMetAnchor, tags::kMetLast}));
    d.client_next = std::string(meta->text_at({tags::kMetAnchor, tags::kMetNext}));
    if (auto size = parse_decimal(meta->text_at({tags::kMetMaxObjSize})); size && *size > 0) {
      d.client_max_obj_size = *size;
    }
  }
  std::optional<SyncState> state = store_.sync_state(d.db.id, s.device_id);
  d.had_state = state.has_value();
  d.prior_seq = state ? state->server_seq : 0;
  d.encrypted = state && state->encrypted;
  d.snapshot_seq = store_.max_seq();
  int status = 200;
  d.mode = d.requested_mode;
  bool incremental = d.mode == kTwoWay || d.mode == kOneWayFromClient || d.mode == kOneWayFromServer;
  if (incremental && (!state || d.client_last.empty() || state->client_anchor != d.client_last)) {
    // The device's last anchor is not the one we recorded: its state and
    // ours have drifted apart, so everything is compared again.
    status = 508;
    d.mode = kSlowSync;
    incremental = false;
  }
  // A slow sync starts a new id map, but pairs by the old one first; what
  // changed on the server since the device's last session decides between
  // taking the device's version and a conflict.
  if (incremental || d.mode == kSlowSync) {
    for (const auto& [luid, id] : store_.id_map(d.db.id, s.device_id)) {
      if (!incremental) {
        d.prior_luid_to_id[luid] = id;
        continue;
      }
      d.luid_to_id[luid] = id;
      d.id_to_luid[id] = luid;
    }
    // The latest change of each item the device has not seen, unless the
    // device made that change itself.
    std::unordered_map<int64_t, ChangeRecord> latest;
    for (ChangeRecord& c : store_.changes(d.db.id, d.prior_seq, d.snapshot_seq, s.device_id)) latest[c.item_id] = c;
    for (const auto& [id, c] : latest) {
      if (!c.only_device && c.origin_device && *c.origin_device == s.device_id) continue;
      d.pending[id] = c.seq;
    }
  }
  if (!incremental) d.map_reset = true;
  if (d.matches_by_content()) {
    for (auto& [id, key] : store_.item_keys(d.db.id)) d.unmatched_by_key.emplace(std::move(key), id);
  }
  Element echo(tags::kItem);
  Element& data = echo.add(tags::kData);
  data.add(tags::kMetAnchor).add(tags::kMetNext, d.client_next);
  add_status(m, alert, status, target, source, std::move(echo));
  log_line(LogLevel::kDebug, "session " + s.token + ": " + d.db.name + " alerted " + std::to_string(d.requested_mode) +
                                 ", runs as " + std::to_string(d.mode));
  s.databases.push_back(std::move(d));
}

// ---- Sync and its items

void SyncmlServer::on_sync(Message& m, const Element& sync) {
  SyncSession& s = m.session;
  std::string target(sync.text_at({tags::kTarget, tags::kLocURI}));
  std::string source(sync.text_at({tags::kSource, tags::kLocURI}));
  DatabaseSync* d = find_database(s, target);
  int refusal = 0;
  if (!d || d->refused) refusal = 404;
  else if (s.phase != SessionPhase::kClientChanges) refusal = 400;
  if (refusal) {
    add_status(m, sync, refusal, target, source);
    for (const Element& command : sync.children) {
      if (command.tag == tags::kAdd || command.tag == tags::kReplace || command.tag == tags::kDelete) {
        add_status(m, command, refusal);
      }
    }
    return;
  }
  add_status(m, sync, 200, target, source);
  for (const Element& command : sync.children) {
    if (command.tag == tags::kAdd || command.tag == tags::kReplace || command.tag == tags::kDelete) {
      for (const Element& item : command.children) {
        if (item.tag == tags::kItem) on_item(m, *d, command, item);
      }
    } else if (command.tag == tags::kAtomic || command.tag == tags::kSequence || command.tag == tags::kCopy ||
               command.tag == tags::kMove) {
      add_status(m, command, 406);
    }
  }
}

void SyncmlServer::on_item(Message& m, DatabaseSync& d, const Element& command, const Element& item) {
  std::string_view cmd = tag_name(command.tag);
  std::string luid(item.text_at({tags::kSource, tags::kLocURI}));
  std::string target(item.text_at({tags::kTarget, tags::kLocURI}));
  std::string type(meta_text(command, item, tags::kMetType));
  if (type.empty()) type = d.db.content_type;
  std::optional<uint32_t> size = parse_decimal(meta_text(command, item, tags::kMetSize));
  const Element* data_element = item.find(tags::kData);
  std::string data = data_element ? data_element->text : std::string();
  bool more = item.has(tags::kMoreData);
  auto status = [&](int code) { add_status(m, command, code, luid.empty() ? target : "", luid); };
  auto refuse_object = [&](int code) {
    d.receiving.reset();
    if (more) d.refused_object = DatabaseSync::RefusedObject{std::string(cmd), luid, code};
    status(code);
  };

  if (d.refused_object) {
    if (d.refused_object->command == cmd && d.refused_object->luid == luid) {
      status(d.refused_object->status);
      if (!more) d.refused_object.reset();
      return;
    }
    d.refused_object.reset();
  }
  if (d.receiving) {
    IncomingObject& obj = *d.receiving;
    if (obj.command == cmd && obj.luid == luid && obj.target == target) {
      obj.data += data;
      if (obj.data.size() > limits_.max_object) {
        refuse_object(413);
        return;
      }
      if (more) {
        status(213);
        return;
      }
      if (obj.declared_size && obj.data.size() != *obj.declared_size) {
        log_line(LogLevel::kInfo, "session " + m.session.token + ": large object of " + std::to_string(obj.data.size()) +
                                      " bytes, " + std::to_string(*obj.declared_size) + " announced");
        d.receiving.reset();
        status(424);
        return;
      }
      data = std::move(obj.data);
      type = obj.content_type;
      d.receiving.reset();
      status(apply_client_item(m, d, cmd, luid, target, type, std::move(data)));
      return;
    }
    // Another item before the end of the object: the object is lost.
    d.receiving.reset();
    m.lost_objects.push_back(d.db.name);
  }
  if (more && command.tag != tags::kDelete) {
    if (!d.takes_client_changes()) {
      refuse_object(403);
      return;
    }
    if ((size && *size > limits_.max_object) || data.size() > limits_.max_object) {
      refuse_object(413);
      return;
    }
    // The first chunk announces the object's size; a chunk without one
    // belongs to an object that was dropped and must not start a new one.
    if (!size) {
      refuse_object(424);
      return;
    }
    IncomingObject obj;
    obj.command = std::string(cmd);
    obj.luid = luid;
    obj.target = target;
    obj.content_type = type;
    if (size) obj.declared_size = *size;
    obj.data = std::move(data);
    d.receiving = std::move(obj);
    status(213);
    return;
  }
  status(apply_client_item(m, d, cmd, luid, target, type, std::move(data)));
}

std::optional<ItemRecord> SyncmlServer::current_item(DatabaseSync& d, int64_t item_id) {
  auto it = d.staged.find(item_id);
  if (it != d.staged.end()) {
    if (!it->second) return std::nullopt;
    ItemRecord r;
    r.id = item_id;
    r.database_id = d.db.id;
    r.content_type = it->second->content_type;
    r.data = it->second->data;
    r.match_key = it->second->match_key;
    return r;
  }
  return store_.item(d.db.id, item_id);
}

void SyncmlServer::stage_new(DatabaseSync& d, int64_t item_id, std::string content_type, std::string data,
                             bool is_new, std::string match_key) {
  if (d.session) {
    auto old = d.staged.find(item_id);
    if (old != d.staged.end() && old->second) d.session->staged_bytes -= old->second->data.size();
    d.session->staged_bytes += data.size();
    if (is_new) d.session->staged_new_items++;
  }
  StagedItem staged;
  staged.content_type = std::move(content_type);
  staged.match_key = match_key.empty() ? match_key_of(normalise_item(data)) : std::move(match_key);
  staged.data = std::move(data);
  staged.is_new = is_new;
  d.staged[item_id] = std::move(staged);
}

int SyncmlServer::quota_refusal(const SyncSession& s, size_t bytes, bool is_new) const {
  if (s.staged_bytes + bytes > limits_.max_session_bytes) return 420;
  if (s.account_bytes + static_cast<int64_t>(s.staged_bytes + bytes) > limits_.max_account_bytes) return 420;
  if (is_new && s.account_items + s.staged_new_items + 1 > limits_.max_account_items) return 420;
  return 0;
}

int SyncmlServer::apply_client_item(Message& m, DatabaseSync& d, std::string_view command, const std::string& luid,
                                    const std::string& target, std::string content_type, std::string data) {
  SyncSession& s = m.session;
  if (!d.takes_client_changes()) return 403;
  if (s.scheme == AuthScheme::kQumo && starts_with_nocase(content_type, "en") && !data.empty()) {
    std::string plain;
    if (!xxtea_decrypt(base64_decode(data), s.item_key, plain)) return 415;
    data = std::move(plain);
    content_type.erase(0, 2);
    d.encrypted = true;
  }
  if (data.size() > limits_.max_object) return 413;
  // The item the client's id stands for; 0 when none.
  int64_t existing = 0;
  if (!luid.empty()) existing = d.item_of(luid).value_or(0);
  if (existing == 0 && !d.matches_by_content()) {
    // A client may name the server's id as the target instead of its own.
    if (auto id = parse_item_id(target); id && !d.luid_of(*id) && current_item(d, *id)) existing = *id;
  }

  if (command == "Delete") {
    if (d.matches_by_content() || existing == 0) return 211;
    int64_t id = existing;
    if (!luid.empty()) d.map_remove(luid);
    if (d.pending.count(id) && !d.client_touched.count(id)) {
      if (store_.item(d.db.id, id)) {
        // Modified on the server: the modification wins and the item goes
        // back to the client.
        d.counters.conflicts++;
        return 419;
      }
      d.pending.erase(id);
      return 200;
    }
    if (!current_item(d, id)) return 200;
    d.staged[id] = std::nullopt;
    d.client_touched.insert(id);
    d.counters.deleted++;
    return 200;
  }

  if (data.empty()) return 400;
  std::string normalised = normalise_item(data);
  std::string key = match_key_of(normalised);
  if (existing == 0 && d.mode == kSlowSync && !luid.empty()) {
    auto prior = d.prior_luid_to_id.find(luid);
    std::optional<ItemRecord> paired;
    if (prior != d.prior_luid_to_id.end() && !d.matched.count(prior->second)) {
      paired = current_item(d, prior->second);
    }
    if (paired) {
      // The same item as before the slow sync, whatever its content now.
      existing = paired->id;
      d.matched.insert(existing);
      d.map_put(luid, existing);
      if (normalise_item(paired->data) == normalised) {
        d.counters.matched++;
        return 200;
      }
    }
  }
  if (d.matches_by_content() && existing == 0) {
    auto [first, last] = d.unmatched_by_key.equal_range(key);
    for (auto it = first; it != last; ++it) {
      int64_t id = it->second;
      if (d.matched.count(id)) continue;  // paired by the device's id
      std::optional<ItemRecord> candidate = store_.item(d.db.id, id);
      if (!candidate || normalise_item(candidate->data) != normalised) continue;
      d.unmatched_by_key.erase(it);
      d.matched.insert(id);
      if (!luid.empty()) d.map_put(luid, id);
      d.counters.matched++;
      return 200;
    }
  }
  if (int full = quota_refusal(s, data.size(), existing == 0); full != 0) return full;
  if (existing == 0) {
    int64_t id = store_.reserve_item_id();
    if (id == 0) return 500;
    stage_new(d, id, std::move(content_type), std::move(data), true, std::move(key));
    if (!luid.empty()) d.map_put(luid, id);
    d.client_touched.insert(id);
    d.counters.added++;
    return 201;
  }
  int64_t id = existing;
  int code = command == "Add" ? 201 : 200;
  if (d.pending.count(id) && !d.client_touched.count(id)) {
    std::optional<ItemRecord> server_version = store_.item(d.db.id, id);
    if (server_version && normalise_item(server_version->data) != normalised) {
      // Both sides changed the item: the client's version takes it, the
      // server's is kept as a new item for everyone.
      int64_t copy = store_.reserve_item_id();
      if (copy == 0) return 500;
      stage_new(d, copy, server_version->content_type, server_version->data, true);
      d.conflict_copies.push_back(copy);
      d.counters.conflicts++;
      code = 208;
    }
    d.pending.erase(id);
  }
  bool is_new = !current_item(d, id).has_value();
  stage_new(d, id, std::move(content_type), std::move(data), is_new, std::move(key));
  d.client_touched.insert(id);
  d.counters.replaced++;
  return code;
}

// ---- Map

void SyncmlServer::on_map(Message& m, const Element& map) {
  std::string target(map.text_at({tags::kTarget, tags::kLocURI}));
  std::string source(map.text_at({tags::kSource, tags::kLocURI}));
  DatabaseSync* d = find_database(m.session, target);
  if (!d) {
    add_status(m, map, 404, target, source);
    return;
  }
  for (const Element& item : map.children) {
    if (item.tag != tags::kMapItem) continue;
    std::optional<int64_t> id = parse_item_id(item.text_at({tags::kTarget, tags::kLocURI}));
    std::string luid(item.text_at({tags::kSource, tags::kLocURI}));
    if (!id || luid.empty() || !current_item(*d, *id)) continue;
    d->map_put(luid, *id);
  }
  add_status(m, map, 200, target, source);
}

// ---- device information

void SyncmlServer::on_devinf(Message& m, const Element& put) {
  SyncSession& s = m.session;
  const Element* item = put.find(tags::kItem);
  const Element* data = item ? item->find(tags::kData) : nullptr;
  std::string type(item ? meta_text(put, *item, tags::kMetType) : put.text_at({tags::kMeta, tags::kMetType}));
  std::string source = item ? std::string(item->text_at({tags::kSource, tags::kLocURI})) : std::string();
  std::string document;
  if (data && data->find(tags::kDevDevInf)) {
    document = encode_devinf(*data->find(tags::kDevDevInf), WireFormat::kXml);
  } else if (data) {
    document = data->text;
  }
  Element parsed;
  std::string error;
  if (document.empty() || !decode_devinf(document, parsed, error)) {
    log_line(LogLevel::kInfo, "session " + s.token + ": unreadable device information: " + error);
    add_status(m, put, 400, {}, source);
    return;
  }
  s.devinf = std::make_pair(type.empty() ? std::string(devinf_content_type(s.format)) : type, document);
  add_status(m, put, 200, {}, source);
}

void SyncmlServer::on_get(Message& m, const Element& get) {
  SyncSession& s = m.session;
  const Element* item = get.find(tags::kItem);
  std::string target = item ? std::string(item->text_at({tags::kTarget, tags::kLocURI})) : std::string();
  std::string name = database_name_of(target);
  if (name != "devinf11" && name != "devinf10" && name != "devinf12") {
    add_status(m, get, 404, target);
    return;
  }
  add_status(m, get, 200, target);
  Element results(tags::kResults);
  results.add(tags::kCmdID, next_cmd_id(m));
  results.add(tags::kMsgRef, m.client_msg_id);
  results.add(tags::kCmdRef, std::string(get.text_at({tags::kCmdID})));
  results.add(tags::kMeta).add(tags::kMetType, std::string(devinf_content_type(s.format)));
  results.add(tags::kTargetRef, target);
  Element& out = results.add(tags::kItem);
  out.add(loc_element(tags::kSource, target));
  if (s.format == WireFormat::kWbxml) {
    out.add_opaque(tags::kData, encode_devinf(server_devinf()));
  } else {
    out.add(tags::kData).add(server_devinf());
  }
  m.body->add(std::move(results));
}

}  // namespace qm::service
