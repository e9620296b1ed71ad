#include "sync_session.h"

namespace qm::service {

std::optional<int64_t> DatabaseSync::item_of(const std::string& luid) const {
  auto it = luid_to_id.find(luid);
  if (it == luid_to_id.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> DatabaseSync::luid_of(int64_t item_id) const {
  auto it = id_to_luid.find(item_id);
  if (it == id_to_luid.end()) return std::nullopt;
  return it->second;
}

void DatabaseSync::map_put(const std::string& luid, int64_t item_id) {
  // One client id per item and one item per client id.
  if (auto old = id_to_luid.find(item_id); old != id_to_luid.end() && old->second != luid) {
    luid_to_id.erase(old->second);
    dirty_luids.insert(old->second);
  }
  if (auto old = luid_to_id.find(luid); old != luid_to_id.end() && old->second != item_id) {
    id_to_luid.erase(old->second);
  }
  luid_to_id[luid] = item_id;
  id_to_luid[item_id] = luid;
  dirty_luids.insert(luid);
}

void DatabaseSync::map_remove(const std::string& luid) {
  auto it = luid_to_id.find(luid);
  if (it == luid_to_id.end()) return;
  id_to_luid.erase(it->second);
  luid_to_id.erase(it);
  dirty_luids.insert(luid);
}

}  // namespace qm::service
