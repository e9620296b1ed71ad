// The server's side of a session: the end of each client message, the
// server's Alerts, and its modifications written into messages no larger
// than the client takes, large items cut into chunks.

#include <algorithm>

#include "service_crypto.h"
#include "service_log.h"
#include "syncml_server.h"
#include "syncml_server_message.h"

namespace qm::service {
namespace {

// Room kept free for the code-page switches around each command.
constexpr size_t kCommandSlack = 8;
// Room kept free for Final and the closing tokens of the message.
constexpr size_t kMessageSlack = 32;
// A chunk smaller than this is not worth a command of its own.
constexpr size_t kMinimumChunk = 64;

std::string large_contact(size_t bytes) {
  std::string head = "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Object;Large\r\nNOTE:";
  std::string tail = "\r\nEND:VCARD";
  std::string note;
  size_t fill = bytes > head.size() + tail.size() ? bytes - head.size() - tail.size() : 1;
  note.reserve(fill);
  for (size_t i = 0; i < fill; ++i) note += static_cast<char>('a' + i % 26);
  return head + note + tail;
}

Element item_command(OutgoingChange::Kind kind) {
  return Element(kind == OutgoingChange::Kind::kAdd       ? tags::kAdd
                 : kind == OutgoingChange::Kind::kReplace ? tags::kReplace
                                                          : tags::kDelete);
}

}  // namespace

bool SyncmlServer::fit_replies(Message& m) {
  SyncSession& s = m.session;
  std::vector<Element>& body = m.body->children;
  // The header's status stays first; older answers go before newer ones.
  size_t keep = !body.empty() && body[0].tag == tags::kStatus && body[0].text_at({tags::kCmdRef}) == "0" ? 1 : 0;
  if (s.queued_replies.empty() && reply_size(m) + kMessageSlack <= m.size_limit) {
    m.final = m.final || s.final_pending;
    s.final_pending = false;
    return true;
  }
  std::vector<Element> waiting = std::move(s.queued_replies);
  s.queued_replies.clear();
  for (size_t i = keep; i < body.size(); ++i) waiting.push_back(std::move(body[i]));
  body.resize(keep);
  m.next_cmd = static_cast<uint32_t>(keep + 1);
  size_t used = reply_size(m) + kMessageSlack;
  for (Element& e : waiting) {
    if (!s.queued_replies.empty()) {
      s.queued_replies.push_back(std::move(e));
      continue;
    }
    // Numbered anew in the message that carries it.
    if (Element* id = e.find(tags::kCmdID)) id->text = std::to_string(m.next_cmd);
    size_t size = encoded_size(e, s.format) + kCommandSlack;
    if (used + size > m.size_limit && body.size() > keep) {
      s.queued_replies.push_back(std::move(e));
      continue;
    }
    ++m.next_cmd;
    used += size;
    body.push_back(std::move(e));
  }
  if (!s.queued_replies.empty()) {
    s.final_pending = s.final_pending || m.final;
    return false;
  }
  m.final = m.final || s.final_pending;
  s.final_pending = false;
  return true;
}

void SyncmlServer::finish_message(Message& m) {
  SyncSession& s = m.session;
  if (s.phase == SessionPhase::kClientChanges && m.final) {
    // The client's package ended inside a large object: it is lost.
    for (DatabaseSync& d : s.databases) {
      if (d.receiving) {
        m.lost_objects.push_back(d.db.name);
        d.receiving.reset();
      }
    }
  }
  for (const std::string& name : m.lost_objects) {
    // An Alert 223 tells the client that its large object did not arrive whole.
    Element alert(tags::kAlert);
    alert.add(tags::kCmdID, next_cmd_id(m));
    alert.add(tags::kData, std::to_string(kNoEndOfData));
    Element& item = alert.add(tags::kItem);
    for (DatabaseSync& d : s.databases) {
      if (d.db.name != name) continue;
      item.add(loc_element(tags::kTarget, d.client_uri));
      item.add(loc_element(tags::kSource, d.server_uri));
    }
    m.body->add(std::move(alert));
  }
  switch (s.phase) {
    case SessionPhase::kInit:
      if (!m.final) return;
      if (s.databases.empty()) {
        // Nothing to synchronise (device information only, or no database
        // the client named exists).
        if (!commit(s)) {
          m.commit_failed = true;
          return;
        }
        s.phase = SessionPhase::kDone;
        m.body->add(tags::kFinal);
        return;
      }
      write_alerts(m);
      m.body->add(tags::kFinal);
      s.phase = SessionPhase::kClientChanges;
      return;
    case SessionPhase::kClientChanges:
      if (!m.final) return;
      for (DatabaseSync& d : s.databases) prepare_outgoing(m, d);
      s.phase = SessionPhase::kServerChanges;
      [[fallthrough]];
    case SessionPhase::kServerChanges: {
      bool any = false;
      for (const DatabaseSync& d : s.databases) any = any || (d.sends_server_changes() && !d.refused);
      if (!any) {
        // One-way from the client: the session ends with this answer.
        if (!commit(s)) {
          m.commit_failed = true;
          return;
        }
        s.phase = SessionPhase::kDone;
        m.body->add(tags::kFinal);
        return;
      }
      if (write_outgoing(m)) {
        m.body->add(tags::kFinal);
        s.phase = SessionPhase::kMapping;
      }
      return;
    }
    case SessionPhase::kMapping:
      if (!m.final) return;
      if (!commit(s)) {
        m.commit_failed = true;
        return;
      }
      s.phase = SessionPhase::kDone;
      m.body->add(tags::kFinal);
      return;
    case SessionPhase::kDone:
      m.body->add(tags::kFinal);
      return;
  }
}

void SyncmlServer::write_alerts(Message& m) {
  SyncSession& s = m.session;
  for (DatabaseSync& d : s.databases) {
    Element alert(tags::kAlert);
    alert.add(tags::kCmdID, next_cmd_id(m));
    alert.add(tags::kData, std::to_string(d.mode));
    Element& item = alert.add(tags::kItem);
    item.add(loc_element(tags::kTarget, d.client_uri));
    item.add(loc_element(tags::kSource, d.server_uri));
    Element& anchor = item.add(tags::kMeta).add(tags::kMetAnchor);
    if (d.had_state && d.mode != kSlowSync) anchor.add(tags::kMetLast, std::to_string(d.prior_seq));
    anchor.add(tags::kMetNext, std::to_string(d.snapshot_seq));
    m.body->add(std::move(alert));
  }
  if (!s.asked_devinf && !s.devinf && !store_.has_device_info(s.device_id)) {
    // We do not know this device yet: ask it to describe itself.
    s.asked_devinf = true;
    Element get(tags::kGet);
    get.add(tags::kCmdID, next_cmd_id(m));
    get.add(tags::kMeta).add(tags::kMetType, std::string(devinf_content_type(s.format)));
    std::string uri = s.version == "1.0" ? "./devinf10" : s.version == "1.2" ? "./devinf12" : "./devinf11";
    get.add(tags::kItem).add(loc_element(tags::kTarget, uri));
    m.body->add(std::move(get));
  }
}

void SyncmlServer::prepare_outgoing(Message& m, DatabaseSync& d) {
  if (d.refused) return;
  if (d.mode == kRefreshFromClient) {
    // The client's items replace the database: what it did not send goes.
    for (const auto& [key, id] : d.unmatched_by_key) {
      if (!d.staged.count(id)) {
        d.staged[id] = std::nullopt;
        d.counters.deleted++;
      }
    }
    d.unmatched_by_key.clear();
    return;
  }
  if (!d.sends_server_changes()) return;
  using Kind = OutgoingChange::Kind;
  if (d.mode == kTwoWay || d.mode == kOneWayFromServer) {
    std::vector<std::pair<int64_t, int64_t>> by_seq;
    for (const auto& [id, seq] : d.pending) by_seq.emplace_back(seq, id);
    std::sort(by_seq.begin(), by_seq.end());
    for (const auto& [seq, id] : by_seq) {
      if (d.client_touched.count(id)) continue;
      bool exists = current_item(d, id).has_value();
      std::optional<std::string> luid = d.luid_of(id);
      if (exists) d.outgoing.push_back({luid ? Kind::kReplace : Kind::kAdd, id, luid.value_or("")});
      else if (luid) d.outgoing.push_back({Kind::kDelete, id, *luid});
    }
    for (int64_t id : d.conflict_copies) d.outgoing.push_back({Kind::kAdd, id, ""});
  } else {
    // Slow sync and refresh from the server: every server item the client
    // does not have already.
    for (const auto& [id, key] : store_.item_keys(d.db.id)) {
      if (d.matched.count(id) || d.staged.count(id)) continue;
      d.outgoing.push_back({Kind::kAdd, id, ""});
    }
    // Server versions that lost to the device's own (paired by its id).
    for (int64_t id : d.conflict_copies) d.outgoing.push_back({Kind::kAdd, id, ""});
  }
  if (d.db.name == "cont") {
    if (auto rule = faults_.take(FaultAction::kLarge, m.number)) {
      int64_t id = store_.reserve_item_id();
      if (id != 0) {
        log_line(LogLevel::kInfo, "fault: sending a contact of " + std::to_string(rule->value) + " bytes");
        stage_new(d, id, "text/x-vcard", large_contact(rule->value), true);
        d.client_touched.insert(id);
        d.outgoing.push_back({Kind::kAdd, id, ""});
      }
    }
  }
}

size_t SyncmlServer::reply_size(const Message& m) const { return encoded_size(m.reply, m.session.format); }

bool SyncmlServer::write_outgoing(Message& m) {
  SyncSession& s = m.session;
  const size_t limit = m.size_limit;
  size_t used = reply_size(m) + kMessageSlack;
  // What a message needs before its first item: header, a Status for the
  // client's header and a Sync around the items.
  size_t fresh = 0;
  {
    Message probe(s);
    probe.reply.add(*m.reply.find(tags::kSyncHdr));
    probe.body = &probe.reply.add(tags::kSyncBody);
    fresh = reply_size(probe) + kMessageSlack + 300;
  }
  bool all_done = true;
  for (size_t index = 0; index < s.databases.size(); ++index) {
    DatabaseSync& d = s.databases[index];
    if (!d.sends_server_changes() || d.refused) continue;
    if (d.sync_sent && !d.sending && d.next_outgoing >= d.outgoing.size()) continue;
    Element sync(tags::kSync);
    sync.add(tags::kCmdID, next_cmd_id(m));
    sync.add(loc_element(tags::kTarget, d.client_uri));
    sync.add(loc_element(tags::kSource, d.server_uri));
    sync.add(tags::kNumberOfChanges, std::to_string(d.outgoing.size()));
    size_t sync_size = encoded_size(sync, s.format) + kCommandSlack;
    if (used + sync_size > limit && d.sync_sent) {
      all_done = false;
      break;
    }
    used += sync_size;
    bool full = false;

    // Writes the next piece of the large object under way; false when the
    // message has no room left for a useful piece.
    auto write_chunk = [&]() -> bool {
      OutgoingObject& obj = *d.sending;
      auto chunk_command = [&](std::string piece, bool last) {
        Element cmd = item_command(obj.change.kind);
        cmd.add(tags::kCmdID, std::to_string(m.next_cmd));
        Element& meta = cmd.add(tags::kMeta);
        meta.add(tags::kMetType, obj.content_type);
        if (obj.sent == 0) meta.add(tags::kMetSize, std::to_string(obj.data.size()));
        Element& item = cmd.add(tags::kItem);
        if (!obj.change.luid.empty()) item.add(loc_element(tags::kTarget, obj.change.luid));
        item.add(loc_element(tags::kSource, std::to_string(obj.change.item_id)));
        item.add_opaque(tags::kData, std::move(piece));
        if (!last) item.add(tags::kMoreData);
        return cmd;
      };
      size_t overhead = encoded_size(chunk_command("", false), s.format) + kCommandSlack + 6;
      if (used + overhead + kMinimumChunk > limit) return false;
      size_t take = std::min(limit - used - overhead, obj.data.size() - obj.sent);
      bool last = obj.sent + take == obj.data.size();
      Element cmd = chunk_command(obj.data.substr(obj.sent, take), last);
      next_cmd_id(m);
      s.sent[{m.msg_id, m.next_cmd - 1}] = SentCommand{index, obj.change, !last};
      used += encoded_size(cmd, s.format) + kCommandSlack;
      sync.add(std::move(cmd));
      obj.sent += take;
      if (last) d.sending.reset();
      return true;
    };

    if (d.sending) {
      if (!write_chunk() || d.sending) full = true;
    }
    while (!full && d.next_outgoing < d.outgoing.size()) {
      OutgoingChange change = d.outgoing[d.next_outgoing];
      std::string data, type;
      if (change.kind != OutgoingChange::Kind::kDelete) {
        std::optional<ItemRecord> item = current_item(d, change.item_id);
        if (!item) {
          // Deleted since the list was made.
          if (change.kind == OutgoingChange::Kind::kReplace) {
            change.kind = OutgoingChange::Kind::kDelete;
          } else {
            ++d.next_outgoing;
            continue;
          }
        } else {
          data = std::move(item->data);
          type = std::move(item->content_type);
          if (s.scheme == AuthScheme::kQumo && d.encrypted) {
            data = quoted_printable_encode(xxtea_encrypt(data, s.item_key));
            type = "en" + type;
          }
          // The client's limit for this database and for the session, whichever is lower.
          uint32_t max_obj = d.client_max_obj_size;
          if (s.client_max_obj_size && (!max_obj || s.client_max_obj_size < max_obj)) max_obj = s.client_max_obj_size;
          if (max_obj && data.size() > max_obj) {
            log_line(LogLevel::kInfo, "session " + s.token + ": item " + std::to_string(change.item_id) + " of " +
                                          std::to_string(data.size()) + " bytes is larger than the client takes");
            d.counters.failed++;
            ++d.next_outgoing;
            continue;
          }
        }
      }
      Element cmd = item_command(change.kind);
      cmd.add(tags::kCmdID, std::to_string(m.next_cmd));
      if (change.kind != OutgoingChange::Kind::kDelete) cmd.add(tags::kMeta).add(tags::kMetType, type);
      Element& item = cmd.add(tags::kItem);
      if (!change.luid.empty()) item.add(loc_element(tags::kTarget, change.luid));
      item.add(loc_element(tags::kSource, std::to_string(change.item_id)));
      if (change.kind != OutgoingChange::Kind::kDelete) item.add_opaque(tags::kData, data);
      size_t size = encoded_size(cmd, s.format) + kCommandSlack;
      if (used + size <= limit) {
        next_cmd_id(m);
        s.sent[{m.msg_id, m.next_cmd - 1}] = SentCommand{index, change, false};
        used += size;
        sync.add(std::move(cmd));
        ++d.next_outgoing;
        continue;
      }
      if (change.kind == OutgoingChange::Kind::kDelete || size + fresh <= limit) {
        full = true;  // it fits whole into the next message
        break;
      }
      // Too large for any message: it goes in chunks, starting here.
      ++d.next_outgoing;
      d.sending = OutgoingObject{change, type, std::move(data), 0};
      if (!write_chunk() || d.sending) full = true;
    }
    m.body->add(std::move(sync));
    d.sync_sent = true;
    if (full || d.sending || d.next_outgoing < d.outgoing.size()) {
      all_done = false;
      break;
    }
  }
  return all_done;
}

}  // namespace qm::service
