#include "wsync_counters.h"

#include "wsync_status_handle.h"

namespace {
wsync_counter_block local_counts;
wsync_counter_block server_counts;
}  // namespace

void wsync_counter_block::zero() {
  adds.store(0, std::memory_order_relaxed);
  replaces.store(0, std::memory_order_relaxed);
  deletes.store(0, std::memory_order_relaxed);
  total.store(0, std::memory_order_relaxed);
  spare.store(0, std::memory_order_relaxed);
}

void wsync_counter_block::count(int kind) {
  switch (kind) {
    case WSYNC_KIND_ADD:
      adds.fetch_add(1, std::memory_order_relaxed);
      break;
    case WSYNC_KIND_REPLACE:
      replaces.fetch_add(1, std::memory_order_relaxed);
      break;
    case WSYNC_KIND_DELETE:
      deletes.fetch_add(1, std::memory_order_relaxed);
      break;
    default:
      break;
  }
  total.fetch_add(1, std::memory_order_relaxed);
}

wsync_counter_block& wsync_local_counts() { return local_counts; }
wsync_counter_block& wsync_server_counts() { return server_counts; }

void wsync_zero_counter_blocks() {
  local_counts.zero();
  server_counts.zero();
}
