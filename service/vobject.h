#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::service {

// One property of a vCard or vCalendar text after unfolding, e.g.
// "TEL;WORK;VOICE:123" gives name "TEL", params {"WORK", ""}, {"VOICE", ""}
// (a bare vCard 2.1 parameter has an empty value) and raw value "123".
struct VProperty {
  std::string group;
  std::string name;
  std::vector<std::pair<std::string, std::string>> params;
  std::string value;  // as written, still encoded
};

// Splits an item text into properties. Folded lines (a line starting with a
// blank continues the one before) and quoted-printable soft line breaks are
// joined; lines end with CRLF or a bare LF; empty lines are skipped.
std::vector<VProperty> parse_vobject(std::string_view text);

// Splits a file holding several top-level BEGIN:...END: objects into one text
// per object, lines ending in CRLF.
std::vector<std::string> split_vobjects(std::string_view text);

// "text/x-vcard" for a vCard, "text/x-vcalendar" for a vCalendar 1.0,
// "text/calendar" for an iCalendar 2.0, "" for anything else.
std::string vobject_content_type(std::string_view text);

}  // namespace qm::service
