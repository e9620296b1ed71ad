#pragma once

// The two process-wide counter blocks of a run: changes applied locally and
// answers from the server. The socket worker writes them while the receiver
// of the events reads them through the pointer the event carries, so each
// counter is atomic.

#include <atomic>
#include <cstdint>

struct wsync_counter_block {
  std::atomic<std::int32_t> adds{0};
  std::atomic<std::int32_t> replaces{0};
  std::atomic<std::int32_t> deletes{0};
  std::atomic<std::int32_t> total{0};
  std::atomic<std::int32_t> spare{0};

  void zero();
  // One more of `kind` (1 add, 2 replace, 3 delete; other kinds count only
  // in the total) and one more in total.
  void count(int kind);
};

static_assert(sizeof(wsync_counter_block) == 5 * sizeof(std::int32_t));

wsync_counter_block& wsync_local_counts();
wsync_counter_block& wsync_server_counts();
// Zeroes both blocks.
void wsync_zero_counter_blocks();
