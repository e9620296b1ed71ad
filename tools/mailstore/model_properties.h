#pragma once

// Every property of the mail client's items by name, as text: what
// qm_mailstore shows and edits. Texts are UTF-8 with line breaks written as
// "\n"; dates "YYYY-MM-DD HH:MM:SS" in local time or "none"; booleans
// "true"/"false"; numbers in decimal.

#include <string>
#include <string_view>
#include <vector>

#include "mailclient/object_model.h"

namespace qm::mailstore {

std::string utf8_from_wide(std::u16string_view text);
std::u16string wide_from_utf8(std::string_view text);

// "YYYY-MM-DD HH:MM:SS", or "none" for the mail client's no-date.
std::string date_text(DATE date);

struct property_value {
  std::string name;
  std::string value;
};

// The item's class name ("contact", "appointment", "task", "mail") and
// every property; false when the object is none of them.
bool describe_item(IDispatch* item, std::string& kind, std::vector<property_value>& properties);

// Sets one property from its text form (without saving). False with a reason
// for an unknown property, a value of the wrong form or a refused setting.
bool set_property(IDispatch* item, std::string_view name, std::string_view value, std::string& error);

// Saves or deletes whatever kind of item it is.
HRESULT save_item(IDispatch* item);
HRESULT delete_item(IDispatch* item);

}  // namespace qm::mailstore
