// Reading a received vCard or vCalendar text into the slots of a
// pc_sync_item.

#include <new>
#include <span>
#include <vector>

#include "item_base64.h"
#include "item_text.h"
#include "pc_sync_item.h"

namespace {

enum class action {
  text,       // the line goes to the slot, value converted to code page 936
  base64,     // the value runs to the next empty line and is decoded
  ignore,     // known, carried nowhere
  telephone,  // placed by its type parameters, value as received
  address,    // placed by its type parameters
  web_page,
  email,      // first free e-mail slot, value as received
};

struct property {
  std::string_view name;
  action what;
  int slot = -1;
};

// The dispatch orders; the first property whose name matches wins.
constexpr property kContactProperties[] = {
    {"VERSION", action::text, item_slot::vcard_version},
    {"NOTE", action::base64, item_slot::note},
    {"N", action::text, item_slot::name},
    {"FN", action::ignore},
    {"ORG", action::text, item_slot::organisation},
    {"TITLE", action::text, item_slot::job_title},
    {"TEL", action::telephone},
    {"ADR", action::address},
    {"URL", action::web_page},
    {"BDAY", action::text, item_slot::birthday},
    {"EMAIL", action::email},
};

constexpr property kTaskProperties[] = {
    {"SUMMARY", action::text, item_slot::task_subject},
    {"DUE", action::text, item_slot::task_due},
    {"DURATION", action::text, item_slot::task_second_date},
    {"DTSTART", action::text, item_slot::task_start},
    {"X-COMPLETE", action::text, item_slot::task_complete},
    {"X-REMINDERSET", action::text, item_slot::task_reminder_set},
    {"X-REMINDERPLAYSOUND", action::text, item_slot::task_reminder_sound},
    {"PERCENT-COMPLETE", action::text, item_slot::task_percent_complete},
    {"COMMENT", action::text, item_slot::task_comment},
    {"X-COMPANIES", action::text, item_slot::task_companies},
    {"CONTACT", action::text, item_slot::task_contacts},
    {"GEO", action::text, item_slot::task_geo},
    {"RESOURCES", action::text, item_slot::task_resources},
    {"DESCRIPTION", action::base64, item_slot::task_body},
};

// The writer's own label "Location" is not matched: names compare with
// their case.
constexpr property kAppointmentProperties[] = {
    {"X-AllDayEvent", action::text, item_slot::all_day},
    {"DESCRIPTION", action::base64, item_slot::event_body},
    {"X-BusyStatus", action::text, item_slot::busy_status},
    {"CATEGORIES", action::text, item_slot::categories},
    {"X-CSAE", action::text, item_slot::conference_allows_external},
    {"X-CSP", action::text, item_slot::conference_password},
    {"X-Duration", action::text, item_slot::duration},
    {"DUE", action::text, item_slot::event_end_time},
    {"LOCATION", action::text, item_slot::location},
    {"X-MeetingStatus", action::text, item_slot::meeting_status},
    {"X-NMAS", action::text, item_slot::netmeeting_auto_start},
    {"RESOURCES", action::text, item_slot::event_resources},
    {"X-NMOA", action::text, item_slot::netmeeting_organizer_alias},
    {"X-NMS", action::text, item_slot::netmeeting_server},
    {"X-NMT", action::text, item_slot::netmeeting_type},
    {"X-COMPLETE", action::text, item_slot::event_complete},
    {"X-RMBS", action::text, item_slot::reminder_minutes},
    {"X-ROD", action::text, item_slot::reminder_overrides_default},
    {"X-REMINDERPLAYSOUND", action::text, item_slot::event_reminder_sound},
    {"X-REMINDERSET", action::text, item_slot::event_reminder_set},
    {"X-RSF", action::text, item_slot::reminder_sound_file},
    {"X-ReplyTime", action::text, item_slot::reply_time},
    {"ATTENDEE", action::ignore},
    {"X-RR", action::text, item_slot::response_requested},
    {"DTSTART", action::text, item_slot::event_start},
    {"SUMMARY", action::text, item_slot::event_subject},
    {"X-UnRead", action::text, item_slot::unread},
};

// A name part belongs to a property when it is the name itself or the name
// followed by parameters.
bool names(std::string_view name_part, std::string_view name) {
  return name_part.starts_with(name) && (name_part.size() == name.size() || name_part[name.size()] == ';');
}

void remove_first(std::string& text, std::string_view what) {
  const size_t at = text.find(what);
  if (at != std::string::npos) text.erase(at, what.size());
}

// The parameters after the property name, split at ";".
std::vector<std::string_view> parameters(std::string_view name_part, std::string_view name) {
  std::vector<std::string_view> result;
  std::string_view rest = name_part.substr(name.size());
  while (!rest.empty()) {
    rest.remove_prefix(1);  // the ";"
    const size_t next = rest.find(';');
    result.push_back(rest.substr(0, next));
    rest = next == std::string_view::npos ? std::string_view() : rest.substr(next);
  }
  return result;
}

// Where a line ends: the value stops before "\r\n" or a bare "\n"; the next
// line starts after it. Without a line break the line runs to the end.
struct line_end {
  size_t value_end;
  size_t next;
};

line_end find_line_end(std::string_view text, size_t from) {
  const size_t lf = text.find('\n', from);
  if (lf == std::string_view::npos) return {text.size(), text.size()};
  return {lf > from && text[lf - 1] == '\r' ? lf - 1 : lf, lf + 1};
}

// The end of a base64 value: the first empty line (a line break followed
// directly by another), or the end of the text.
line_end find_empty_line(std::string_view text, size_t from) {
  size_t at = from;
  while (true) {
    const line_end first = find_line_end(text, at);
    if (first.next >= text.size()) return {text.size(), text.size()};
    if (text[first.next] == '\n') return {first.value_end, first.next + 1};
    if (text[first.next] == '\r' && first.next + 1 < text.size() && text[first.next + 1] == '\n')
      return {first.value_end, first.next + 2};
    at = first.next;
  }
}

// Where parsing begins: after the kind's BEGIN line, or at the start when
// the text has none.
size_t body_start(std::string_view text, item_kind kind) {
  const std::string_view begin = kind == item_kind::contact ? "BEGIN:VCARD"
                                 : kind == item_kind::task  ? "BEGIN:VTODO"
                                                            : "BEGIN:VEVENT";
  for (size_t at = text.find(begin); at != std::string_view::npos; at = text.find(begin, at + 1)) {
    const size_t after = at + begin.size();
    if (text.substr(after).starts_with("\r\n")) return after + 2;
    if (text.substr(after).starts_with("\n")) return after + 1;
  }
  return 0;
}

std::span<const property> properties_of(item_kind kind) {
  switch (kind) {
    case item_kind::contact: return kContactProperties;
    case item_kind::task: return kTaskProperties;
    case item_kind::appointment: return kAppointmentProperties;
  }
  return {};
}

class parser {
 public:
  explicit parser(pc_sync_item& item) : item_(item) {}

  void run(std::string_view text) {
    const std::span<const property> table = properties_of(item_.kind);
    size_t position = body_start(text, item_.kind);
    while (position < text.size()) {
      const size_t colon = text.find(':', position);
      if (colon == std::string_view::npos) break;
      const line_end end = find_line_end(text, position);
      if (end.value_end < colon) {
        // A line without a colon carries no property.
        position = end.next;
        continue;
      }
      std::string name_part(text.substr(position, colon - position));
      remove_first(name_part, ";PREF");
      remove_first(name_part, ";VOICE");
      if (item_.kind == item_kind::contact && name_part == "END") break;

      const property* match = nullptr;
      for (const property& p : table) {
        if (names(name_part, p.name)) {
          match = &p;
          break;
        }
      }
      if (match && match->what == action::base64) {
        const line_end body_end = find_empty_line(text, colon + 1);
        item_.slot[match->slot] =
            name_part + ':' +
            qm::pcsync::gbk_from_wire(qm::pcsync::base64_decode(
                text.substr(colon + 1, body_end.value_end - (colon + 1))));
        position = body_end.next;
        continue;
      }
      if (match) place(*match, name_part, text.substr(colon, end.value_end - colon));
      position = end.next;
    }
    place_overflow();
  }

 private:
  // `value` starts with the colon.
  void place(const property& p, const std::string& name_part, std::string_view value) {
    switch (p.what) {
      case action::text:
        item_.slot[p.slot] = name_part + qm::pcsync::gbk_from_wire(value);
        break;
      case action::telephone:
        place_telephone(name_part, name_part + std::string(value));
        break;
      case action::address:
        place_address(name_part, name_part + qm::pcsync::gbk_from_wire(value));
        break;
      case action::web_page:
        place_web_page(name_part, name_part + qm::pcsync::gbk_from_wire(value));
        break;
      case action::email:
        for (int at : {item_slot::email1, item_slot::email2, item_slot::email3}) {
          if (item_.slot[at].empty()) {
            item_.slot[at] = name_part + std::string(value);
            break;
          }
        }
        break;
      case action::base64:
      case action::ignore:
        break;
    }
  }

  // Puts the line into the first empty slot of `choices`, or keeps it for
  // the free telephone slots at the end.
  void fill_first_empty(std::initializer_list<int> choices, const std::string& line) {
    for (int at : choices) {
      if (item_.slot[at].empty()) {
        item_.slot[at] = line;
        return;
      }
    }
    overflow_.push_back(line);
  }

  void place_telephone(std::string_view name_part, const std::string& line) {
    const std::vector<std::string_view> params = parameters(name_part, "TEL");
    if (params.empty()) {
      item_.slot[item_slot::other_phone] = line;
      return;
    }
    for (size_t i = 0; i < params.size(); ++i) {
      const std::string_view param = params[i];
      if (param == "FAX") {
        fill_first_empty({item_slot::business_fax, item_slot::home_fax}, line);
      } else if (param == "WORK") {
        const std::string_view next = i + 1 < params.size() ? params[++i] : std::string_view();
        if (next == "FAX")
          fill_first_empty({item_slot::business_fax}, line);
        else
          fill_first_empty({item_slot::business_phone, item_slot::business_phone2}, line);
      } else if (param == "HOME") {
        const std::string_view next = i + 1 < params.size() ? params[++i] : std::string_view();
        if (next == "FAX" && item_.slot[item_slot::home_fax].empty())
          item_.slot[item_slot::home_fax] = line;
        else
          fill_first_empty({item_slot::home_phone}, line);
      } else if (param == "CELL") {
        fill_first_empty({item_slot::mobile_phone}, line);
      } else if (param == "CAR") {
        fill_first_empty({item_slot::car_phone}, line);
      } else if (param == "PAGER") {
        fill_first_empty({item_slot::pager}, line);
      } else {
        overflow_.push_back(line);
      }
    }
  }

  // WORK and HOME place the line; any other parameter is ignored, so a line
  // with neither (OTHER, or none at all) is the other address.
  void place_address(std::string_view name_part, const std::string& line) {
    bool placed = false;
    for (std::string_view param : parameters(name_part, "ADR")) {
      if (param == "WORK") {
        item_.slot[item_slot::business_address] = line;
        placed = true;
      } else if (param == "HOME") {
        item_.slot[item_slot::home_address] = line;
        placed = true;
      }
    }
    if (!placed) item_.slot[item_slot::other_address] = line;
  }

  void place_web_page(std::string_view name_part, const std::string& line) {
    const std::vector<std::string_view> params = parameters(name_part, "URL");
    bool work = params.empty();
    for (std::string_view param : params) work = work || param == "WORK";
    if (work) item_.slot[item_slot::web_page] = line;
  }

  // Telephone lines that found no slot of their own take the first empty
  // telephone slots in slot order; the rest are dropped.
  void place_overflow() {
    for (const std::string& line : overflow_) {
      for (int at = item_slot::business_phone; at <= item_slot::other_phone; ++at) {
        if (item_.slot[at].empty()) {
          item_.slot[at] = line;
          break;
        }
      }
    }
  }

  pc_sync_item& item_;
  std::vector<std::string> overflow_;
};

}  // namespace

bool pc_sync_item::parse(std::string_view text) {
  try {
    std::string whole(text);  // `text` may lie in a slot that reset clears
    reset();
    slot[item_slot::text] = std::move(whole);
    parser(*this).run(slot[item_slot::text]);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}
