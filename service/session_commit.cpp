// The end of a session: everything it staged goes into the store in one
// transaction.

#include "item_match.h"
#include "service_log.h"
#include "syncml_server.h"

namespace qm::service {
namespace {

// Builds one database's part of the session summary: the name and requested mode, then "->" and
// the mode actually used when they differ, then either the refusal or the counters. For example,
// two items added and one replaced by the client reads "+2 ~1 -0".
std::string summary_of(const DatabaseSync& d) {
  const DatabaseCounters& c = d.counters;
  std::string out = d.db.name + " " + std::to_string(d.requested_mode);
  if (d.mode != d.requested_mode) out += "->" + std::to_string(d.mode);
  if (d.refused) return out + " refused by the client";
  out += ": from client +" + std::to_string(c.added) + " ~" + std::to_string(c.replaced) + " -" +
         std::to_string(c.deleted) + " matched " + std::to_string(c.matched) + " conflicts " +
         std::to_string(c.conflicts) + "; to client +" + std::to_string(c.sent_added) + " ~" +
         std::to_string(c.sent_replaced) + " -" + std::to_string(c.sent_deleted) + " failed " +
         std::to_string(c.failed);
  return out;
}

}  // namespace

// Writes everything the session staged inside one store transaction. It returns false at the first
// failed step, before tx.commit() is reached.
bool SyncmlServer::commit(SyncSession& s) {
  Store::Transaction tx(store_);
  if (!tx.active()) return false;
  // A session tied to an account stores nothing once that account is gone or disabled. Sessions
  // without an account skip this check.
  if (s.account) {
    std::optional<Account> account = store_.find_account(s.account->number);
    if (!account || !account->enabled) {
      log_line(LogLevel::kInfo, "session " + s.token + ": the account was disabled; nothing was stored");
      return false;
    }
  }
  const std::optional<std::string> device = s.device_id;
  const int64_t now = unix_now();
  std::string summary;
  for (DatabaseSync& d : s.databases) {
    if (!summary.empty()) summary += "; ";
    summary += summary_of(d);
    // Refused databases still appear in the summary but stage no items, write no id map and get no
    // new sync state.
    if (d.refused) continue;
    for (auto& [id, staged] : d.staged) {
      // Another session changed the item after this one began: its version
      // is kept as a new item rather than overwritten.
      std::optional<ChangeRecord> latest = store_.latest_change(d.db.id, id);
      // A change newer than this session's snapshot that came from a different device is a
      // concurrent edit. Changes the same device made are not treated as conflicts.
      if (latest && latest->seq > d.snapshot_seq && latest->origin_device != device) {
        if (std::optional<ItemRecord> theirs = store_.item(d.db.id, id)) {
          ItemRecord copy = *theirs;
          // The other version gets a fresh id, so the staged write below can keep the original id.
          // A zero id or a failed put aborts the commit.
          copy.id = store_.reserve_item_id();
          if (copy.id == 0 || store_.put_item(copy, true, std::nullopt) == 0) return false;
          d.counters.conflicts++;
        }
      }
      // A staged nullopt means deletion, which is skipped when the item is already gone.
      if (staged) {
        ItemRecord item;
        item.id = id;
        item.database_id = d.db.id;
        item.content_type = staged->content_type;
        item.data = staged->data;
        item.match_key = staged->match_key;
        if (store_.put_item(item, staged->is_new, device) == 0) return false;
      } else if (store_.item(d.db.id, id)) {
        if (store_.delete_item(d.db.id, id, device) == 0) return false;
      }
    }
    for (int64_t id : d.failed_deliveries) {
      if (store_.add_redelivery(d.db.id, id, s.device_id) == 0) return false;
    }
    // After a map reset the device's whole luid map is rebuilt from luid_to_id. Otherwise only
    // dirty luids are written, or removed when they no longer map to an id.
    if (d.map_reset) {
      if (!store_.clear_id_map(d.db.id, s.device_id)) return false;
      for (const auto& [luid, id] : d.luid_to_id) {
        if (!store_.put_id_map(d.db.id, s.device_id, luid, id)) return false;
      }
    } else {
      for (const std::string& luid : d.dirty_luids) {
        auto it = d.luid_to_id.find(luid);
        bool ok = it != d.luid_to_id.end() ? store_.put_id_map(d.db.id, s.device_id, luid, it->second)
                                           : store_.remove_id_map(d.db.id, s.device_id, luid);
        if (!ok) return false;
      }
    }
    SyncState state;
    state.client_anchor = d.client_next;
    // One-way from the client leaves the server's changes for later.
    state.server_seq = d.mode == kOneWayFromClient ? d.prior_seq : d.snapshot_seq;
    state.last_mode = d.mode;
    state.synced_at = now;
    state.encrypted = d.encrypted;
    if (!store_.put_sync_state(d.db.id, s.device_id, state)) return false;
  }
  if (s.devinf && !store_.put_device_info(s.device_id, s.devinf->first, s.devinf->second)) return false;
  SessionRecord record;
  record.account_id = s.account ? s.account->id : 0;
  record.device_id = s.device_id;
  record.started_at = s.started_at;
  record.finished_at = now;
  record.summary = summary.empty() ? "no databases" : summary;
  // Only sessions with an account leave a session record.
  if (s.account && !store_.add_session(record)) return false;
  if (!tx.commit()) return false;
  log_line(LogLevel::kInfo, "session " + s.token + " of device " + s.device_id + " stored: " + record.summary);
  return true;
}

}  // namespace qm::service
