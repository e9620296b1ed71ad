#include "ws_change_tracker.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "syncml_text.h"
#include "wsync_debug.h"

namespace {

bool is_one_way_from_server(std::uint32_t mode) { return mode == 204 || mode == 205; }

bool is_success(std::uint32_t status) { return status >= 200 && status <= 299; }

std::string_view luid_of(const ws_db_item& item) {
  if (item.luid == nullptr) return {};
  return {item.luid, item.luid_length};
}

}  // namespace

void ws_release_item(ws_db_item* item) {
  if (item->owned != 0) {
    std::free(const_cast<char*>(item->data));
    std::free(const_cast<char*>(item->luid));
  }
  *item = ws_db_item{};
}

void ws_change_tracker::reset() {
  stored_bytes_.clear();
  stored_bytes_.shrink_to_fit();
  stored_.clear();
  stored_.shrink_to_fit();
  stored_left_ = 0;
  current_.clear();
  deletions_.clear();
  deletions_.shrink_to_fit();
  next_deletion_ = 0;
  deletions_queued_ = false;
  phase_ = WS_PHASE_NOT_STARTED;
  last_error_ = 0;
}

ws_load_result ws_change_tracker::load(const std::string& path) {
  stored_.clear();
  stored_left_ = 0;
  try {
    if (!ws_read_change_file(path, &stored_bytes_)) {
      stored_bytes_.clear();
      return ws_load_result::cannot_open;
    }
    // A written file lists each LUID once in ascending order; any other
    // file is put in order, keeping the first of equal LUIDs.
    bool ordered = true;
    const ws_entries_read read =
        ws_walk_change_entries(stored_bytes_, [&](std::string_view luid, std::uint32_t stamp) {
          if (!stored_.empty() && !(stored_.back().luid < luid)) ordered = false;
          stored_.push_back(stored_entry{luid, stamp, false});
        });
    if (!ordered) {
      std::stable_sort(
          stored_.begin(), stored_.end(),
          [](const stored_entry& a, const stored_entry& b) { return a.luid < b.luid; });
      stored_.erase(std::unique(stored_.begin(), stored_.end(),
                                [](const stored_entry& a, const stored_entry& b) {
                                  return a.luid == b.luid;
                                }),
                    stored_.end());
    }
    stored_left_ = stored_.size();
    return read == ws_entries_read::ok ? ws_load_result::ok : ws_load_result::read_error;
  } catch (const std::bad_alloc&) {
    stored_left_ = stored_.size();
    return ws_load_result::no_memory;
  }
}

ws_change_tracker::stored_entry* ws_change_tracker::find_stored(std::string_view luid) {
  auto at =
      std::lower_bound(stored_.begin(), stored_.end(), luid,
                       [](const stored_entry& e, std::string_view key) { return e.luid < key; });
  if (at == stored_.end() || at->luid != luid || at->taken) return nullptr;
  return &*at;
}

ws_item_class ws_change_tracker::classify(std::string_view luid, std::uint32_t stamp,
                                          std::uint32_t sync_mode) {
  ws_change_entry entry{stamp,
                        static_cast<std::uint8_t>(is_one_way_from_server(sync_mode) ? 1 : 0)};
  stored_entry* stored = find_stored(luid);
  if (stored != nullptr) {
    stored->taken = true;
    --stored_left_;
  }
  const auto [at, inserted] = current_.try_emplace(std::string(luid), entry);
  if (stored == nullptr) return ws_item_class::added;
  if (stored->stamp != stamp) return ws_item_class::modified;
  if (inserted) at->second.verified = 1;
  return ws_item_class::unchanged;
}

void ws_change_tracker::carry_stored_entries() {
  for (stored_entry& entry : stored_) {
    if (entry.taken) continue;
    entry.taken = true;
    current_.try_emplace(std::string(entry.luid), ws_change_entry{entry.stamp, 1});
  }
  stored_left_ = 0;
}

void ws_change_tracker::queue_deletions() {
  deletions_queued_ = true;
  deletions_.reserve(stored_left_);
  for (stored_entry& entry : stored_) {
    if (entry.taken) continue;
    entry.taken = true;
    deletions_.push_back(entry.luid);
  }
  stored_left_ = 0;
  next_deletion_ = 0;
}

ws_next_result ws_change_tracker::next_change(ws_db_adapter& adapter, std::uint32_t sync_mode,
                                              ws_db_item* item, ws_outgoing_change* change,
                                              int* failure) {
  *change = ws_outgoing_change{};
  try {
    while (phase_ != WS_PHASE_FINISHED) {
      const bool first = phase_ == WS_PHASE_NOT_STARTED;
      phase_ = WS_PHASE_ENUMERATING;
      *item = ws_db_item{};
      const int result = adapter.next_item(item, first);
      if (result != WS_DB_OK) {
        ws_release_item(item);
        phase_ = WS_PHASE_FINISHED;
        if (result == WS_DB_NO_MORE_ITEMS) break;
        if (result == WS_DB_REFUSED || result == WS_DB_FAILED) {
          last_error_ = result;
          carry_stored_entries();
          return ws_next_result::no_more;
        }
        last_error_ = result;
        *failure = result;
        return ws_next_result::failed;
      }
      const ws_item_class kind = classify(luid_of(*item), item->stamp, sync_mode);
      if (is_one_way_from_server(sync_mode) || kind == ws_item_class::unchanged) {
        ws_release_item(item);
        continue;
      }
      change->kind = kind == ws_item_class::added ? WSYNC_CMD_ADD : WSYNC_CMD_REPLACE;
      change->luid = luid_of(*item);
      change->data = item->data;
      change->data_length = item->data != nullptr ? item->data_length : 0;
      return ws_next_result::change;
    }
    if (!deletions_queued_) queue_deletions();
  } catch (const std::bad_alloc&) {
    ws_release_item(item);
    last_error_ = WS_TRACKER_NO_MEMORY;
    *failure = WS_TRACKER_NO_MEMORY;
    return ws_next_result::failed;
  }
  if (next_deletion_ >= deletions_.size()) return ws_next_result::no_more;
  change->kind = WSYNC_CMD_DELETE;
  change->luid = deletions_[next_deletion_++];
  return ws_next_result::change;
}

bool ws_change_tracker::record_status(int kind, std::string_view luid, std::uint32_t status,
                                      ws_db_adapter& counters) {
  // 213 accepts one chunk of a large object; the answer for the whole item
  // comes with its last chunk.
  if (status == 213 && (kind == WSYNC_CMD_ADD || kind == WSYNC_CMD_REPLACE)) return false;
  ++counters.client_answered;
  const auto at = current_.find(luid);
  switch (kind) {
    case WSYNC_CMD_ADD:
      if (is_success(status) || status == 418) {
        ++counters.adds_confirmed;
        if (at != current_.end()) at->second.verified = 1;
      } else {
        ++counters.client_failed;
        if ((status == 420 || status >= 500) && at != current_.end()) current_.erase(at);
      }
      return true;
    case WSYNC_CMD_REPLACE:
      if (is_success(status)) {
        ++counters.replaces_confirmed;
        if (at != current_.end()) at->second.verified = 1;
      } else {
        ++counters.client_failed;
        if (status >= 500) {
          // Stamp 0 makes the next run send the item again as a Replace.
          try {
            current_.insert_or_assign(std::string(luid), ws_change_entry{0, 1});
          } catch (const std::bad_alloc&) {
            last_error_ = WS_TRACKER_NO_MEMORY;
          }
        }
      }
      return true;
    default:
      if (is_success(status)) {
        ++counters.deletes_confirmed;
      } else {
        ++counters.client_failed;
      }
      return true;
  }
}

int ws_change_tracker::apply_incoming(int kind, ws_db_adapter& adapter, ws_db_item* item) {
  ++adapter.server_received;
  int result = WS_DB_FAILED;
  try {
    switch (kind) {
      case WSYNC_CMD_ADD:
        result = adapter.add_item(item);
        if (result == WS_DB_OK) {
          current_.insert_or_assign(std::string(luid_of(*item)), ws_change_entry{item->stamp, 1});
          ++adapter.server_adds_applied;
        }
        break;
      case WSYNC_CMD_REPLACE:
        result = adapter.replace_item(item);
        if (result == WS_DB_OK) {
          current_.insert_or_assign(std::string(luid_of(*item)), ws_change_entry{item->stamp, 1});
          ++adapter.server_replaces_applied;
        }
        break;
      default: {
        // The entry goes whatever the outcome.
        if (const auto at = current_.find(luid_of(*item)); at != current_.end()) current_.erase(at);
        result = adapter.delete_item(item);
        if (result == WS_DB_OK) ++adapter.server_deletes_applied;
        break;
      }
    }
  } catch (const std::bad_alloc&) {
    last_error_ = WS_TRACKER_NO_MEMORY;
    ++adapter.server_failed;
    return WS_TRACKER_NO_MEMORY;
  }
  if (result != WS_DB_OK) ++adapter.server_failed;
  return result;
}

bool ws_change_tracker::write(const std::string& path, const ws_change_header& header) {
  const bool trace = wsync_debug_enabled();
  std::string bytes;
  std::size_t walked = 0;
  std::size_t written = 0;
  try {
    std::size_t size = WS_CHANGE_HEADER_SIZE + WS_CHANGE_TERMINATOR_SIZE;
    for (const auto& [luid, entry] : current_) {
      if (entry.verified != 0) size += 9 + luid.size();
    }
    bytes.reserve(size);
    ws_begin_change_file(&bytes, header);
    for (const auto& [luid, entry] : current_) {
      ++walked;
      // An empty LUID cannot be written: its zero length would end the list.
      if (entry.verified == 0 || luid.empty()) {
        if (trace) std::printf("not verify: %s\n", luid.c_str());
        continue;
      }
      ws_append_change_entry(&bytes, luid, entry.stamp);
      ++written;
    }
    ws_finish_change_file(&bytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (trace) {
    std::printf("node_num_totle: %d\n", static_cast<int>(walked));
    std::printf("node_num_verify : %d\n", static_cast<int>(written));
    std::fflush(stdout);
  }
  return ws_store_change_file(path, bytes);
}
