#pragma once

// Turns a card, event or task written by another program into the item text
// the stores receive from the service (vCard 2.1 and vCalendar 1.0 in the
// service's dialect), so that an import stores it exactly as a server Add
// would. What the item model has no field for is named, never dropped in
// silence.

#include <string>
#include <vector>

#include "foreign_item_reader.h"
#include "pc_sync_item.h"

namespace qm::mailstore {

struct converted_item {
  item_kind kind = item_kind::contact;
  std::string text;                  // in the service's dialect
  std::string label;                 // a name or subject, for messages
  std::vector<std::string> dropped;  // what has no field, each named once
  int line = 0;                      // of the item's BEGIN line
};

// Converts one item of the wanted kind. False with a reason when the item is
// of another kind or holds a value that cannot be read (a date that is no
// date).
bool convert_item(const foreign_item& item, item_kind wanted, converted_item& out, std::string& error);

// The name of a kind as the tool's commands spell it.
const char* kind_name(item_kind kind);

}  // namespace qm::mailstore
