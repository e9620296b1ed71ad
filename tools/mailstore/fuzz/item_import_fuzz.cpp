// Feeds arbitrary files to the reader of other programs' cards and
// calendars and converts every item read into each kind; whatever comes out
// must parse as the service's dialect and keep its header.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "item_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const qm::mailstore::foreign_file file = qm::mailstore::read_foreign_items(text);
  for (const qm::mailstore::foreign_item& item : file.items) {
    for (item_kind kind : {item_kind::contact, item_kind::appointment, item_kind::task}) {
      qm::mailstore::converted_item out;
      std::string error;
      if (!qm::mailstore::convert_item(item, kind, out, error)) continue;
      pc_sync_item parsed(kind);
      if (!parsed.parse(out.text)) std::abort();
      const std::string_view begin = kind == item_kind::contact ? "BEGIN:VCARD\r\n" : "BEGIN:VCALENDAR\r\n";
      if (!out.text.starts_with(begin)) std::abort();
    }
  }
  return 0;
}
