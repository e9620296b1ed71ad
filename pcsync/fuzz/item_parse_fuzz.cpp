// Feeds arbitrary texts to the item parser of every kind and reads every
// slot back the way a store would. The first byte picks the kind.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pc_sync_item.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto kind = static_cast<item_kind>(data[0] % 3);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  pc_sync_item item(kind);
  if (!item.parse(text)) return 0;
  if (item.slot[item_slot::text] != text) std::abort();

  std::size_t total = 0;
  for (int at = 0; at < item_slot::text; ++at) {
    total += item.value(at).size();
    for (int part = 0; part < 8; ++part) total += item.token(at, part).size();
    std::int32_t number = 0;
    item.integer(at, number);
    double date = 0;
    item.date(at, true, date);
    item.date(at, false, date);
  }
  // Parsing is deterministic and its own text parses the same again.
  pc_sync_item again(kind);
  again.parse(item.slot[item_slot::text]);
  for (int at = 0; at < item_slot::count; ++at)
    if (again.slot[at] != item.slot[at]) std::abort();

  item.to_text();
  return static_cast<int>(total & 0);
}
