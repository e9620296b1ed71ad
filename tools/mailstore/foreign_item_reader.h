#pragma once

// Reads vCard (2.1, 3.0) and vCalendar/iCalendar (1.0, 2.0) files written by
// other programs into their items and properties: lines unfolded, soft line
// breaks of quoted-printable values joined, values decoded from
// quoted-printable or base64 and converted from their character set to
// UTF-8. What each property means is left to the importer.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qm::mailstore {

struct foreign_property {
  std::string name;                  // upper case, without a group prefix
  std::vector<std::string> types;    // upper case: bare parameters and TYPE= lists
  std::map<std::string, std::string> parameters;  // other named ones, key upper case
  std::string value;                 // decoded, UTF-8; escapes still in place
  bool binary = false;               // a base64 value that is not text (photo, key)
  int line = 0;                      // where the property begins in the file, from 1

  bool has_type(std::string_view type) const;
};

struct foreign_item {
  std::string kind;     // "VCARD", "VEVENT", "VTODO", "VALARM"
  std::string version;  // of the card or of the calendar around the item
  int line = 0;         // of its BEGIN line
  std::vector<foreign_property> properties;
  std::vector<foreign_item> components;  // nested ones (alarms)
  // Calendar-level properties around an event or task (TZ, PRODID, ...).
  std::vector<foreign_property> calendar_properties;

  // The first property of that name, or null.
  const foreign_property* find(std::string_view name) const;
};

struct foreign_error {
  int line = 0;
  std::string message;
};

struct foreign_file {
  std::vector<foreign_item> items;   // the items that were read whole
  std::vector<foreign_error> errors;  // one per item that was left out
};

// Reads every card, event and task of a file's text. A malformed item (no
// END, a line that is neither a property nor a continuation, an unknown
// character set) is left out whole and reported with its line.
foreign_file read_foreign_items(std::string_view text);

// Splits a structured value at the ";" that are not escaped and unescapes
// each part.
std::vector<std::string> split_structured(std::string_view value);

// Undoes the text escapes: "\n" and "\N" give a line break, "\\", "\;",
// "\," and "\:" the character itself.
std::string unescape_text(std::string_view value);

}  // namespace qm::mailstore
