/*
 * Converts an item read from another program's card or calendar file into the service's dialect:
 * vCard 2.1, or vCalendar 1.0 with the service's own property labels. convert_item checks the
 * item's kind and hands it to a converter. The converter walks the properties once in file order,
 * collects what each field of the target model takes, and writes the output in a fixed property
 * order. Anything it cannot place is named once in out.dropped. A value it cannot read ends the
 * conversion, with error set and out.line at that property.
 */
#include "item_import.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>

#include "item_base64.h"
#include "item_date.h"

namespace qm::mailstore {
namespace {

constexpr const char* kLineEnd = "\r\n";

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// A value on one line: line breaks become spaces, as the writer does.
std::string single_line(std::string_view text) {
  std::string out(trim(text));
  // Each of CR and LF becomes its own space, so "a\r\nb" gives "a  b". Trimming first keeps a
  // trailing break from becoming a trailing space.
  std::replace_if(out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return out;
}

// A part of a structured value (name, organisation, address): one line, and
// no ";" that would shift the parts after it.
std::string part(std::string_view text) {
  std::string out = single_line(text);
  // The parts are already split, so a ";" here came from an escaped "\;". Left in place, it would
  // start a new part when the line is read back. For example, "R;D" gives "R,D".
  std::replace(out.begin(), out.end(), ';', ',');
  return out;
}

// Addresses, numbers and links hold no blanks; a fold inside them may have
// left some.
std::string without_blanks(std::string_view text) {
  std::string out;
  for (char c : trim(text)) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out += c;
  }
  return out;
}

std::string body_line(std::string_view label, std::string_view text) {
  return std::string(label) + ":\r\n  " + qm::pcsync::base64_encode(text) + "\r\n\r\n";
}

// A date in the form YYYYMMDDTHHMMSS, plus Z for UTC, as the item model's parse_date reads it.
// date_only marks a value that had no time and was given 000000.
struct foreign_date {
  std::string text;  // 15 characters (local) or 16 (UTC)
  bool date_only = false;
};

// "YYYYMMDD", "YYYY-MM-DD", each optionally with "THHMMSS" or "THH:MM:SS"
// (seconds optional) and "Z".
std::optional<foreign_date> read_date(std::string_view value) {
  std::string digits;
  bool utc = false;
  bool has_time = false;
  value = trim(value);
  // T is accepted only right after exactly eight digits. "-" is accepted only before the time, ":"
  // only after it, and Z only as the last character of a time. For example, "2024-03-25T14:30Z"
  // leaves the digits 202403251430.
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      digits += c;
    } else if (c == 'T' && !has_time && digits.size() == 8) {
      has_time = true;
    } else if (c == 'Z' && i + 1 == value.size() && has_time) {
      utc = true;
    } else if ((c == '-' && !has_time) || (c == ':' && has_time)) {
      continue;
    } else if (c == '.' && has_time) {
      // Fractions of a second are left out.
      while (i + 1 < value.size() && std::isdigit(static_cast<unsigned char>(value[i + 1]))) ++i;
    } else {
      return std::nullopt;
    }
  }
  // A time without seconds gains 00, so the example above becomes 20240325T143000Z. A date alone
  // becomes midnight with date_only set.
  if (digits.size() == 12 && has_time) digits += "00";
  // Any other digit count is refused, for example seven date digits or a ten-digit time.
  if (!(digits.size() == 8 && !has_time) && !(digits.size() == 14 && has_time)) return std::nullopt;
  foreign_date date;
  date.date_only = !has_time;
  date.text = digits.substr(0, 8) + "T" + (has_time ? digits.substr(8, 6) : "000000") + (utc ? "Z" : "");
  double check = 0;
  // parse_date serves only as a check here; the number it yields is discarded.
  if (!qm::pcsync::parse_date(date.text, false, check)) return std::nullopt;
  return date;
}

// The date of a text as a local automation date.
std::optional<double> local_date(const foreign_date& date) {
  double value = 0;
  // The automation date counts in days, which is why callers add 1 for a day and minutes / 1440
  // for minutes.
  if (!qm::pcsync::parse_date(date.text, true, value)) return std::nullopt;
  return value;
}

// An ISO 8601 duration ("-PT15M", "P1DT2H", "PT1H30M") in minutes.
std::optional<long> duration_minutes(std::string_view text) {
  text = trim(text);
  bool negative = false;
  // A sign and P come first. "-PT15M" gives -15, and "P1DT2H" gives 1440 + 120 = 1560.
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text[0] != 'P') return std::nullopt;
  text.remove_prefix(1);
  long minutes = 0;
  long number = 0;
  bool have_number = false;
  for (char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c))) {
      number = number * 10 + (c - '0');
      if (number > 10'000'000) return std::nullopt;
      have_number = true;
      continue;
    }
    // T is skipped wherever it stands, so M is read as minutes both before and after it. Seconds
    // are cut to whole minutes: PT90S gives 1.
    if (c == 'T') continue;
    if (!have_number) return std::nullopt;
    switch (c) {
      case 'W': minutes += number * 7 * 24 * 60; break;
      case 'D': minutes += number * 24 * 60; break;
      case 'H': minutes += number * 60; break;
      case 'M': minutes += number; break;
      case 'S': minutes += number / 60; break;
      default: return std::nullopt;
    }
    number = 0;
    have_number = false;
  }
  // Digits with no unit letter after them, as in "PT15", refuse the duration.
  if (have_number) return std::nullopt;
  return negative ? -minutes : minutes;
}

// The service's own properties, read back from an item text it wrote: the
// name as this reader sees it (upper case) and the label it is written with.
struct own_property {
  std::string_view name;
  std::string_view label;
  // When set, the value must read as a date and is written back normalised. Only X-REPLYTIME has
  // it.
  bool date = false;
};

// Properties an event keeps from text the service wrote. own() copies each one back under its
// label, so a round trip keeps them.
constexpr own_property kOwnEventProperties[] = {
    {"X-ALLDAYEVENT", "X-AllDayEvent:"},
    {"X-BUSYSTATUS", "X-BusyStatus:"},
    {"X-CSAE", "X-CSAE:"},
    {"X-CSP", "X-CSP:"},
    {"X-DURATION", "X-Duration:"},
    {"X-MEETINGSTATUS", "X-MeetingStatus:"},
    {"X-NMAS", "X-NMAS:"},
    {"RESOURCES", "RESOURCES;CHARSET=UTF-8:"},
    {"X-NMOA", "X-NMOA:"},
    {"X-NMS", "X-NMS:"},
    {"X-NMT", "X-NMT:"},
    {"X-COMPLETE", "X-COMPLETE:"},
    {"X-RMBS", "X-RMBS:"},
    {"X-ROD", "X-ROD:"},
    {"X-REMINDERPLAYSOUND", "X-REMINDERPLAYSOUND:"},
    {"X-REMINDERSET", "X-REMINDERSET:"},
    {"X-RSF", "X-RSF;CHARSET=UTF-8:"},
    {"X-REPLYTIME", "X-ReplyTime:", true},
    {"X-RR", "X-RR:"},
    {"X-UNREAD", "X-UnRead:"},
};

// The same for tasks. DURATION is absent because task() handles it before own() is asked.
constexpr own_property kOwnTaskProperties[] = {
    {"X-COMPLETE", "X-COMPLETE:"},
    {"X-REMINDERSET", "X-REMINDERSET:"},
    {"X-REMINDERPLAYSOUND", "X-REMINDERPLAYSOUND:"},
    {"COMMENT", "COMMENT;CHARSET=UTF-8:"},
    {"X-COMPANIES", "X-COMPANIES;CHARSET=UTF-8:"},
    {"CONTACT", "CONTACT;CHARSET=UTF-8:"},
    {"GEO", "GEO:"},
    {"RESOURCES", "RESOURCES;CHARSET=UTF-8:"},
};

// Serves a single conversion; it holds references to the item, the output and the error text. Each
// public method returns false after fail has set error_ and out_.line. own_lines_ collects service
// lines that are written just before END.
class converter {
 public:
  converter(const foreign_item& item, converted_item& out, std::string& error)
      : item_(item), out_(out), error_(error) {}

  // A later N, ORG, TITLE or BDAY replaces an earlier one, while TEL, ADR, URL, EMAIL and NOTE
  // accumulate. An empty value is skipped unless it is binary, so a binary PHOTO still reaches
  // drop.
  bool contact() {
    std::string last, first, company, department, title, birthday, notes;
    std::vector<std::string> lines;
    for (const foreign_property& p : item_.properties) {
      const std::string_view value = trim(p.value);
      if (p.name == "VERSION") continue;
      if (value.empty() && !p.binary) continue;
      if (p.name == "N") {
        const std::vector<std::string> parts = split_structured(p.value);
        last = part(parts[0]);
        first = parts.size() > 1 ? part(parts[1]) : "";
        for (size_t i = 2; i < parts.size(); ++i) {
          // Middle name, prefix and suffix have no field; each part that holds text is named once.
          if (!trim(parts[i]).empty()) drop(i == 2 ? "N (middle name)" : i == 3 ? "N (prefix)" : "N (suffix)");
        }
      } else if (p.name == "FN") {
        full_name_ = part(unescape_text(value));
      } else if (p.name == "ORG") {
        const std::vector<std::string> parts = split_structured(p.value);
        company = part(parts[0]);
        // All units after the company join into one department. For example, ORG:Co;R&D;Lab gives
        // the department "R&D, Lab".
        for (size_t i = 1; i < parts.size(); ++i) {
          const std::string unit = part(parts[i]);
          if (unit.empty()) continue;
          if (!department.empty()) department += ", ";
          department += unit;
        }
      } else if (p.name == "TITLE") {
        title = single_line(unescape_text(value));
      } else if (p.name == "TEL") {
        lines.push_back(telephone(p));
      } else if (p.name == "ADR") {
        address(p, lines);
      } else if (p.name == "URL") {
        // A URL with no type, or with WORK or PREF, goes out as the business page; any other type
        // goes out as HOME.
        const bool work = p.types.empty() || p.has_type("WORK") || p.has_type("PREF");
        lines.push_back(std::string(work ? "URL;WORK:" : "URL;HOME:") + without_blanks(value));
        urls_.push_back(without_blanks(value));
      } else if (p.name == "EMAIL") {
        const std::string address = without_blanks(value);
        lines.push_back("EMAIL;PREF;INTERNET:" + address);
        emails_.push_back(address);
      } else if (p.name == "NOTE") {
        if (!notes.empty()) notes += kLineEnd;
        // The untrimmed value is unescaped, so leading blanks survive. Several NOTE properties
        // join with line breaks.
        notes += unescape_text(p.value);
      } else if (p.name == "BDAY") {
        const std::optional<foreign_date> date = read_date(value);
        if (!date) return fail(p, "BDAY is no date: \"" + std::string(value) + "\"");
        // Keeps the first 15 characters, which drops any Z. For example, 1980-05-17 gives
        // 19800517T000000.
        birthday = date->text.substr(0, 15);
      } else {
        drop(p.name);
      }
    }
    // FN serves only when N gave neither part.
    if (last.empty() && first.empty() && !full_name_.empty()) {
      last = full_name_;
      drop("FN (taken as the last name)");
    }
    out_.label = last + (first.empty() ? "" : ", " + first);
    std::string text = "BEGIN:VCARD\r\nVERSION:2.1\r\n";
    // Writes only the family and given parts; any ";" inside each part was already replaced.
    if (!last.empty() || !first.empty()) text += "N;CHARSET=UTF-8:" + last + (first.empty() ? "" : ";" + first) + kLineEnd;
    if (!company.empty() || !department.empty()) text += "ORG;CHARSET=UTF-8:" + company + ";" + department + kLineEnd;
    if (!title.empty()) text += "TITLE;CHARSET=UTF-8:" + title + kLineEnd;
    for (const std::string& line : lines) text += line + kLineEnd;
    if (!notes.empty()) text += body_line("NOTE;ENCODING=BASE64;CHARSET=UTF8", notes);
    if (!birthday.empty()) text += "BDAY:" + birthday + kLineEnd;
    text += "END:VCARD";
    out_.text = std::move(text);
    // Must run after out_.text is set, because it parses the finished card.
    report_unplaced_contact_lines();
    return true;
  }

  bool event() {
    std::string summary, location, categories, body, all_day, busy;
    std::optional<foreign_date> start, end;
    std::optional<long> duration;
    alarm alarm_found;
    for (const foreign_property& p : item_.properties) {
      const std::string_view value = trim(p.value);
      if (value.empty() && !p.binary) continue;
      if (p.name == "SUMMARY") {
        summary = single_line(unescape_text(value));
      } else if (p.name == "DESCRIPTION") {
        if (!body.empty()) body += kLineEnd;
        body += unescape_text(p.value);
      } else if (p.name == "LOCATION") {
        location = single_line(unescape_text(value));
      } else if (p.name == "CATEGORIES") {
        if (!categories.empty()) categories += ',';
        categories += single_line(unescape_text(value));
      } else if (p.name == "DTSTART" || p.name == "DTEND" || p.name == "DUE") {
        // DTEND replaces any end set before it. DUE sets the end only while none is set, so the
        // first DUE counts only when no DTEND comes before it.
        std::optional<foreign_date> date = read_date(value);
        if (!date) return fail(p, p.name + " is no date: \"" + std::string(value) + "\"");
        note_time_zone(p);
        // The service writes an event's end as DUE.
        if (p.name == "DTSTART") start = date;
        else if (p.name == "DTEND" || !end) end = date;
      } else if (p.name == "DURATION") {
        duration = duration_minutes(value);
        if (!duration) return fail(p, "DURATION is no duration: \"" + std::string(value) + "\"");
      } else if (p.name == "AALARM" || p.name == "DALARM" || p.name == "PALARM" || p.name == "MALARM") {
        if (!read_alarm_time(p, alarm_found)) return false;
      } else if (p.name == "TRANSP") {
        const std::string transp(value);
        // TRANSP 1 or TRANSPARENT writes busy status 0; any other value writes 2.
        busy = transp == "1" || transp == "TRANSPARENT" ? "0" : "2";
      } else if (!own(p, kOwnEventProperties)) {
        // own() returns false both for an unknown name and for a bad date under a known one, and
        // only error_ tells the two apart. The caller's error string must therefore come in empty.
        if (!error_.empty()) return false;
        drop(p.name);
      }
    }
    if (!read_alarm_components(alarm_found)) return false;
    // A date-only start makes the event all-day. With no end, the event ends one local day later.
    if (start && start->date_only) {
      all_day = "/";
      if (!end) {
        // A day without an end lasts the day.
        if (const std::optional<double> day = local_date(*start)) end = foreign_date{qm::pcsync::format_local_date(*day + 1), true};
      }
    }
    // An end worked out from DURATION takes the start's form: a 16-character start, which ends in
    // Z, gives a UTC end. For example, PT1H30M adds 90 / 1440 of a day to the start.
    if (start && !end && duration) {
      if (const std::optional<double> begin = local_date(*start)) {
        const double finish = *begin + static_cast<double>(*duration) / (24 * 60);
        end = foreign_date{start->text.size() == 16 ? qm::pcsync::format_utc_date(finish)
                                                    : qm::pcsync::format_local_date(finish), false};
      }
    } else if (duration && !start) {
      // A duration with no start has nothing to count from.
      drop("DURATION");
    }
    out_.label = summary;
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\n";
    if (!all_day.empty()) text += "X-AllDayEvent:" + all_day + kLineEnd;
    if (!body.empty()) text += body_line("DESCRIPTION;ENCODING=BASE64", body);
    if (!busy.empty()) text += "X-BusyStatus:" + busy + kLineEnd;
    if (!categories.empty()) text += "CATEGORIES;CHARSET=UTF-8:" + categories + kLineEnd;
    if (end) text += "DUE:" + end->text + kLineEnd;
    if (!location.empty()) text += "LOCATION;CHARSET=UTF-8:" + location + kLineEnd;
    // The lead in minutes goes to X-RMBS. If the lead cannot be worked out, only X-REMINDERSET is
    // written.
    if (alarm_found.set) {
      if (const std::optional<long> lead = alarm_found.lead(start)) {
        text += "X-RMBS:" + std::to_string(*lead) + kLineEnd;
      } else {
        drop("alarm time");
      }
      text += "X-REMINDERSET:/\r\n";
    }
    if (start) text += "DTSTART:" + start->text + kLineEnd;
    if (!summary.empty()) text += "SUMMARY;CHARSET=UTF-8:" + summary + kLineEnd;
    for (const std::string& line : own_lines_) text += line + kLineEnd;
    text += "END:VEVENT\r\nEND:VCALENDAR";
    out_.text = std::move(text);
    return true;
  }

  // Unlike an event, a task keeps DUE and DTSTART apart. STATUS:COMPLETED, or any COMPLETED that
  // reads as a date, marks the task complete.
  bool task() {
    std::string summary, body, percent;
    std::optional<foreign_date> due, start;
    bool complete = false;
    alarm alarm_found;
    for (const foreign_property& p : item_.properties) {
      const std::string_view value = trim(p.value);
      if (value.empty() && !p.binary) continue;
      if (p.name == "SUMMARY") {
        summary = single_line(unescape_text(value));
      } else if (p.name == "DESCRIPTION") {
        if (!body.empty()) body += kLineEnd;
        body += unescape_text(p.value);
      } else if (p.name == "DUE" || p.name == "DTSTART") {
        std::optional<foreign_date> date = read_date(value);
        if (!date) return fail(p, p.name + " is no date: \"" + std::string(value) + "\"");
        note_time_zone(p);
        (p.name == "DUE" ? due : start) = date;
      } else if (p.name == "STATUS") {
        if (value == "COMPLETED") complete = true;
      } else if (p.name == "COMPLETED") {
        if (!read_date(value)) return fail(p, "COMPLETED is no date: \"" + std::string(value) + "\"");
        complete = true;
        drop("COMPLETED (the date; the task is marked complete)");
      } else if (p.name == "PERCENT-COMPLETE") {
        const std::string digits(value);
        // Accepts one to three digits up to 100. The stoi round trip writes "007" as 7, and three
        // digits cannot overflow stoi.
        if (digits.empty() || digits.size() > 3 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) ||
            std::stoi(digits) > 100)
          return fail(p, "PERCENT-COMPLETE is no percentage: \"" + digits + "\"");
        percent = std::to_string(std::stoi(digits));
      } else if (p.name == "AALARM" || p.name == "DALARM" || p.name == "PALARM" || p.name == "MALARM") {
        if (!read_alarm_time(p, alarm_found)) return false;
      } else if (p.name == "DURATION" && read_date(value)) {
        // The service's second date of a task.
        own_lines_.push_back("DURATION:" + read_date(value)->text);
      } else if (!own(p, kOwnTaskProperties)) {
        if (!error_.empty()) return false;
        drop(p.name);
      }
    }
    if (!read_alarm_components(alarm_found)) return false;
    // A task carries only the fact that a reminder is set.
    if (alarm_found.set) drop("alarm time (only that a reminder is set is carried)");
    out_.label = summary;
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VTODO\r\n";
    if (due) text += "DUE:" + due->text + kLineEnd;
    if (start) text += "DTSTART:" + start->text + kLineEnd;
    if (complete) text += "X-COMPLETE:/\r\n";
    if (alarm_found.set) text += "X-REMINDERSET:/\r\n";
    if (!percent.empty()) text += "PERCENT-COMPLETE:" + percent + kLineEnd;
    if (!summary.empty()) text += "SUMMARY;CHARSET=UTF-8:" + summary + kLineEnd;
    if (!body.empty()) text += body_line("DESCRIPTION;ENCODING=BASE64", body);
    for (const std::string& line : own_lines_) text += line + kLineEnd;
    text += "END:VTODO\r\nEND:VCALENDAR";
    out_.text = std::move(text);
    return true;
  }

 private:
  // Keeps the first alarm found: either a time from a vCalendar alarm property, or an iCalendar
  // trigger as minutes before the start.
  struct alarm {
    bool set = false;
    std::optional<foreign_date> when;  // an alarm at a time
    std::optional<long> before;        // or minutes before the start

    // before wins over when, and a negative lead becomes 0. For example, a start at 09:00 with an
    // alarm at 08:45 gives (begins - at) * 1440 = 15, rounded to the nearest minute.
    std::optional<long> lead(const std::optional<foreign_date>& start) const {
      if (before) return *before < 0 ? 0 : *before;
      if (!when || !start) return std::nullopt;
      const std::optional<double> at = local_date(*when);
      const std::optional<double> begins = local_date(*start);
      if (!at || !begins) return std::nullopt;
      const long minutes = std::lround((*begins - *at) * 24 * 60);
      return minutes < 0 ? 0 : minutes;
    }
  };

  // Always returns false, so callers can return its result directly.
  bool fail(const foreign_property& p, const std::string& message) {
    error_ = message;
    out_.line = p.line;
    return false;
  }

  // A property of the service's own: kept as it was written. False when the
  // property is not one of them (or, with error_ set, when its date is none).
  template <size_t N>
  bool own(const foreign_property& p, const own_property (&table)[N]) {
    // Only the first matching entry is used. Every repeat of a property is kept as its own line,
    // with its line breaks turned into spaces.
    for (const own_property& o : table) {
      if (p.name != o.name) continue;
      std::string value = single_line(p.value);
      if (o.date) {
        const std::optional<foreign_date> date = read_date(value);
        if (!date) {
          fail(p, p.name + " is no date: \"" + value + "\"");
          return false;
        }
        value = date->text;
      }
      own_lines_.push_back(std::string(o.label) + value);
      return true;
    }
    return false;
  }

  void drop(const std::string& what) {
    // A name reported twice is listed once.
    if (std::find(out_.dropped.begin(), out_.dropped.end(), what) == out_.dropped.end()) out_.dropped.push_back(what);
  }

  void note_time_zone(const foreign_property& p) {
    // The time digits stay unchanged and are read as local time.
    if (p.parameters.count("TZID")) drop("TZID (the time is taken as local time)");
  }

  // vCalendar alarms: the run time comes first, the rest (snooze, repeat,
  // sound or text) has no field.
  bool read_alarm_time(const foreign_property& p, alarm& found) {
    // Any vCalendar alarm property sets the reminder, even when its time is empty.
    found.set = true;
    const std::string when = split_structured(p.value)[0];
    if (trim(when).empty()) return true;
    std::optional<foreign_date> date = read_date(when);
    if (!date) return fail(p, p.name + " holds no date: \"" + when + "\"");
    // Only the first alarm time is kept.
    if (!found.when) found.when = date;
    return true;
  }

  // iCalendar alarms: a trigger relative to the start, or at a time.
  bool read_alarm_components(alarm& found) {
    // Every VALARM sets the reminder. A trigger is read only while no alarm time or lead is known,
    // so an alarm found earlier takes precedence.
    for (const foreign_item& component : item_.components) {
      if (component.kind != "VALARM") continue;
      found.set = true;
      const foreign_property* trigger = component.find("TRIGGER");
      if (trigger == nullptr || found.before || found.when) continue;
      const auto value = trigger->parameters.find("VALUE");
      if (value != trigger->parameters.end() && value->second == "DATE-TIME") {
        found.when = read_date(trigger->value);
        if (!found.when) return fail(*trigger, "TRIGGER holds no date: \"" + trigger->value + "\"");
      } else if (const std::optional<long> minutes = duration_minutes(trigger->value)) {
        const auto related = trigger->parameters.find("RELATED");
        if (related != trigger->parameters.end() && related->second == "END") {
          drop("TRIGGER relative to the end");
        } else {
          // TRIGGER:-PT15M stores a lead of 15. A trigger after the start gives a negative lead,
          // which lead() turns into 0.
          found.before = -*minutes;
        }
      } else {
        return fail(*trigger, "TRIGGER is no duration: \"" + trigger->value + "\"");
      }
    }
    return true;
  }

  // Telephone types the item model places; the others are kept so the
  // number goes to the first free telephone field.
  std::string telephone(const foreign_property& p) {
    std::string label = "TEL";
    for (const std::string& type : p.types) {
      // Other types keep their file order. For example, TEL;TYPE=WORK,VOICE gives TEL;WORK.
      if (type == "VOICE" || type == "PREF" || type == "INTERNET") continue;
      label += ";" + type;
    }
    // The number keeps its inner blanks; phones_ records it as written so it can be looked up
    // later.
    const std::string number = single_line(p.value);
    phones_.push_back(number);
    return label + ":" + number;
  }

  void address(const foreign_property& p, std::vector<std::string>& lines) {
    std::vector<std::string> parts = split_structured(p.value);
    // Padding to seven parts lets each part up to the country be read, even from a short ADR.
    parts.resize(std::max<size_t>(parts.size(), 7));
    if (!trim(parts[0]).empty()) drop("ADR (post office box)");
    if (!trim(parts[1]).empty()) drop("ADR (extended address)");
    for (size_t i = 7; i < parts.size(); ++i) {
      if (!trim(parts[i]).empty()) drop("ADR (parts after the country)");
    }
    // The box and extended parts are written empty. For example, a street, town, postal code and
    // country give ";;Main St;Town;;12345;Land".
    std::string value = ";;" + part(parts[2]);
    for (size_t i = 3; i < 7; ++i) value += ";" + part(parts[i]);
    std::string types;
    if (p.has_type("WORK")) types += ";WORK";
    if (p.has_type("HOME")) types += ";HOME";
    if (types.empty()) types = ";OTHER";
    // Six separators alone are no address.
    if (value.size() <= 6) return;
    lines.push_back("ADR" + types + ";CHARSET=UTF-8:" + value);
  }

  // Telephone numbers, e-mail addresses and links that found no field of
  // the item are named.
  void report_unplaced_contact_lines() {
    // Reparses the finished card with the item model and looks for each recorded value in its
    // field range. A value not found there found no field.
    pc_sync_item parsed(item_kind::contact);
    parsed.parse(out_.text);
    auto placed = [&](int first, int last, const std::string& value) {
      for (int at = first; at <= last; ++at) {
        if (parsed.value(at) == value) return true;
      }
      return false;
    };
    // Each placed value is matched once.
    for (const std::string& number : phones_) {
      if (!placed(item_slot::business_phone, item_slot::other_phone, number)) drop("TEL (no free telephone field)");
    }
    int emails_kept = 0;
    for (const std::string& address : emails_) {
      // The fourth address and those after it are dropped without a lookup. The first three must
      // appear in email1 to email3.
      if (++emails_kept > 3 || !placed(item_slot::email1, item_slot::email3, address)) drop("EMAIL (only three are kept)");
    }
    int urls_placed = 0;
    for (const std::string& url : urls_) {
      // Only the first URL equal to the web page counts as placed. Every other URL is named
      // dropped, including a second copy of that one.
      if (parsed.value(item_slot::web_page) == url && urls_placed++ == 0) continue;
      drop("URL (only one business web page is kept)");
    }
  }

  // These three are references, so the caller's objects must outlive the converter.
  const foreign_item& item_;
  converted_item& out_;
  std::string& error_;
  std::string full_name_;
  // Values as written, kept to check placement once the card is built.
  std::vector<std::string> phones_;
  std::vector<std::string> emails_;
  std::vector<std::string> urls_;
  // Lines from own() and the task's date DURATION, written in file order just before END.
  std::vector<std::string> own_lines_;
};

}  // namespace

const char* kind_name(item_kind kind) {
  switch (kind) {
    case item_kind::contact: return "contacts";
    case item_kind::appointment: return "calendar";
    case item_kind::task: return "tasks";
  }
  return "";
}

bool convert_item(const foreign_item& item, item_kind wanted, converted_item& out, std::string& error) {
  // out is reset even when the kinds do not match, so a failed call keeps nothing from an earlier
  // one. error is not cleared.
  out = converted_item();
  out.kind = wanted;
  out.line = item.line;
  // For example, a VTODO asked for as an appointment fails with "a VTODO is not an item of
  // calendar".
  const char* expected = wanted == item_kind::contact ? "VCARD" : wanted == item_kind::task ? "VTODO" : "VEVENT";
  if (item.kind != expected) {
    error = "a " + item.kind + " is not an item of " + kind_name(wanted);
    return false;
  }
  converter c(item, out, error);
  switch (wanted) {
    case item_kind::contact: return c.contact();
    case item_kind::appointment: return c.event();
    case item_kind::task: return c.task();
  }
  return false;
}

}  // namespace qm::mailstore
