#include "wsync_store_kinds.h"

#include "syncml_text.h"

namespace {

constexpr wsync_store_kind kKinds[] = {
    {1, "contacts", "text/x-vcard"},   {2, "events", "text/x-vcalendar"},
    {4, "sms", "text/x-vmessage"},     {8, "mms", "text/x-vmms"},
    {16, "medias", "text/x-vmedia"},   {32, "rss", "text/x-vrss"},
    {64, "tasks", "text/x-vcalendar"}, {128, "notes", "text/plain"},
};

constexpr std::uint32_t kNotes = 128;

}  // namespace

const wsync_store_kind* wsync_find_store_kind(std::uint32_t type_bit) {
  for (const wsync_store_kind& kind : kKinds) {
    if (kind.type_bit == type_bit) return &kind;
  }
  return nullptr;
}

std::uint32_t wsync_type_bit_of_name(std::string_view name) {
  if (name.data() == nullptr) return 0;
  for (const wsync_store_kind& kind : kKinds) {
    if (kind.type_bit != kNotes && wsync_prefix_matches(name, kind.local_name)) {
      return kind.type_bit;
    }
  }
  return 0;
}
