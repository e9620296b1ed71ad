#include "pc_sync_item.h"

#include <algorithm>
#include <span>

#include "item_base64.h"
#include "item_date.h"
#include "item_number.h"
#include "item_text.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// One written line: a slot, its label, and the length its value must
// exceed to be written (a name or address made of separators alone is
// left out). A body line is base64 followed by an empty line.
struct line_format {
  int slot;
  std::string_view label;
  size_t longer_than = 0;
  bool body = false;
};

constexpr line_format kContactLines[] = {
    {item_slot::name, "N;CHARSET=UTF-8:"},
    {item_slot::organisation, "ORG;CHARSET=UTF-8:", 1},
    {item_slot::job_title, "TITLE;CHARSET=UTF-8:"},
    {item_slot::business_phone, "TEL;WORK:"},
    {item_slot::business_phone2, "TEL;WORK2:"},
    {item_slot::home_phone, "TEL;HOME:"},
    {item_slot::mobile_phone, "TEL;CELL:"},
    {item_slot::car_phone, "TEL;CAR:"},
    {item_slot::pager, "TEL;PAGER:"},
    {item_slot::business_fax, "TEL;WORK;FAX:"},
    {item_slot::home_fax, "TEL;HOME;FAX:"},
    {item_slot::other_phone, "TEL:"},
    {item_slot::business_address, "ADR;WORK;CHARSET=UTF-8:", 6},
    {item_slot::home_address, "ADR;HOME;CHARSET=UTF-8:", 6},
    {item_slot::other_address, "ADR;OTHER;CHARSET=UTF-8:", 6},
    {item_slot::web_page, "URL;WORK:"},
    {item_slot::note, "NOTE;ENCODING=BASE64;CHARSET=UTF8:\r\n  ", 0, true},
    {item_slot::email1, "EMAIL;PREF;INTERNET:"},
    {item_slot::email2, "EMAIL;PREF;INTERNET:"},
    {item_slot::email3, "EMAIL;PREF;INTERNET:"},
    {item_slot::birthday, "BDAY:"},
};

constexpr line_format kTaskLines[] = {
    {item_slot::task_due, "DUE:"},
    {item_slot::task_second_date, "DURATION:"},
    {item_slot::task_start, "DTSTART:"},
    {item_slot::task_complete, "X-COMPLETE:"},
    {item_slot::task_reminder_set, "X-REMINDERSET:"},
    {item_slot::task_reminder_sound, "X-REMINDERPLAYSOUND:"},
    {item_slot::task_percent_complete, "PERCENT-COMPLETE:"},
    {item_slot::task_comment, "COMMENT;CHARSET=UTF-8:"},
    {item_slot::task_companies, "X-COMPANIES;CHARSET=UTF-8:"},
    {item_slot::task_contacts, "CONTACT;CHARSET=UTF-8:"},
    {item_slot::task_geo, "GEO:"},
    {item_slot::task_resources, "RESOURCES;CHARSET=UTF-8:"},
    {item_slot::task_subject, "SUMMARY;CHARSET=UTF-8:"},
    {item_slot::task_body, "DESCRIPTION;ENCODING=BASE64:\r\n  ", 0, true},
};

constexpr line_format kAppointmentLines[] = {
    {item_slot::all_day, "X-AllDayEvent:"},
    {item_slot::event_body, "DESCRIPTION;ENCODING=BASE64:\r\n  ", 0, true},
    {item_slot::busy_status, "X-BusyStatus:"},
    {item_slot::categories, "CATEGORIES;CHARSET=UTF-8:"},
    {item_slot::conference_allows_external, "X-CSAE:"},
    {item_slot::conference_password, "X-CSP:"},
    {item_slot::duration, "X-Duration:"},
    {item_slot::event_end_time, "DUE:"},
    {item_slot::location, "Location;CHARSET=UTF-8:"},
    {item_slot::meeting_status, "X-MeetingStatus:"},
    {item_slot::netmeeting_auto_start, "X-NMAS:"},
    {item_slot::event_resources, "RESOURCES;CHARSET=UTF-8:"},
    {item_slot::netmeeting_organizer_alias, "X-NMOA:"},
    {item_slot::netmeeting_server, "X-NMS:"},
    {item_slot::netmeeting_type, "X-NMT:"},
    {item_slot::event_complete, "X-COMPLETE:"},
    {item_slot::reminder_minutes, "X-RMBS:"},
    {item_slot::reminder_overrides_default, "X-ROD:"},
    {item_slot::event_reminder_sound, "X-REMINDERPLAYSOUND:"},
    {item_slot::event_reminder_set, "X-REMINDERSET:"},
    {item_slot::reminder_sound_file, "X-RSF;CHARSET=UTF-8:"},
    {item_slot::reply_time, "X-ReplyTime:"},
    {item_slot::response_requested, "X-RR:"},
    {item_slot::event_start, "DTSTART:"},
    {item_slot::event_subject, "SUMMARY;CHARSET=UTF-8:"},
    {item_slot::unread, "X-UnRead:"},
};

// A line break inside a single-line value would end the line early and
// let the rest of the value read as a property of its own.
void append_single_line(std::string& out, std::string_view value) {
  const size_t at = out.size();
  out += value;
  std::replace_if(out.begin() + static_cast<std::ptrdiff_t>(at), out.end(),
                  [](char c) { return c == '\r' || c == '\n'; }, ' ');
}

void write_lines(const pc_sync_item& item, std::span<const line_format> lines, std::string& out) {
  for (const line_format& line : lines) {
    const std::string& value = item.slot[line.slot];
    if (value.empty() || value.size() <= line.longer_than) continue;
    out += line.label;
    if (line.body) {
      out += value;
      out += kLineEnd;
    } else {
      append_single_line(out, value);
    }
    out += kLineEnd;
  }
}

}  // namespace

void pc_sync_item::reset() {
  for (std::string& s : slot) s.clear();
  slot[item_slot::vcard_begin] = "BEGIN:VCARD";
  slot[item_slot::vcard_version] = "VERSION:2.1";
  slot[item_slot::vcard_end] = "END:VCARD";
  slot[item_slot::task_begin] = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VTODO";
  slot[item_slot::task_end] = "END:VTODO\r\nEND:VCALENDAR";
  slot[item_slot::event_begin] = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT";
  slot[item_slot::event_end] = "END:VEVENT\r\nEND:VCALENDAR";
}

const std::string& pc_sync_item::to_text() {
  std::string out;
  switch (kind) {
    case item_kind::contact:
      out += slot[item_slot::vcard_begin];
      out += kLineEnd;
      out += slot[item_slot::vcard_version];
      out += kLineEnd;
      write_lines(*this, kContactLines, out);
      out += slot[item_slot::vcard_end];
      break;
    case item_kind::task:
      out += slot[item_slot::task_begin];
      out += kLineEnd;
      write_lines(*this, kTaskLines, out);
      out += slot[item_slot::task_end];
      break;
    case item_kind::appointment:
      out += slot[item_slot::event_begin];
      out += kLineEnd;
      write_lines(*this, kAppointmentLines, out);
      out += slot[item_slot::event_end];
      break;
  }
  slot[item_slot::text] = std::move(out);
  return slot[item_slot::text];
}

void pc_sync_item::set_text(int at, std::string_view ansi) { slot[at] = qm::pcsync::wire_from_ansi(ansi); }

void pc_sync_item::set_name(std::string_view last, std::string_view first) {
  std::string value = qm::pcsync::wire_from_ansi(last);
  if (!first.empty()) {
    value += ';';
    value += qm::pcsync::wire_from_ansi(first);
  }
  slot[item_slot::name] = std::move(value);
}

void pc_sync_item::set_organisation(std::string_view company, std::string_view department) {
  slot[item_slot::organisation] =
      qm::pcsync::wire_from_ansi(company) + ';' + qm::pcsync::wire_from_ansi(department);
}

void pc_sync_item::set_address(int at, std::string_view street, std::string_view city,
                               std::string_view state, std::string_view postal_code,
                               std::string_view country) {
  std::string value = ";;";
  for (std::string_view part : {street, city, state, postal_code}) {
    value += qm::pcsync::wire_from_ansi(part);
    value += ';';
  }
  value += qm::pcsync::wire_from_ansi(country);
  slot[at] = std::move(value);
}

void pc_sync_item::set_integer(int at, std::int32_t value) { slot[at] = qm::pcsync::encode_integer(value); }

void pc_sync_item::set_local_date(int at, double date) {
  slot[at] = qm::pcsync::is_no_date(date) ? std::string() : qm::pcsync::format_local_date(date);
}

void pc_sync_item::set_utc_date(int at, double date) {
  slot[at] = qm::pcsync::is_no_date(date) ? std::string() : qm::pcsync::format_utc_date(date);
}

void pc_sync_item::set_birthday(double date) {
  slot[item_slot::birthday] =
      qm::pcsync::is_no_birthday(date) ? std::string() : qm::pcsync::format_local_date(date);
}

void pc_sync_item::set_body(int at, std::string_view ansi) {
  slot[at] = qm::pcsync::base64_encode(qm::pcsync::wire_from_ansi(ansi));
}

void pc_sync_item::set_luid(std::string_view luid) { slot[item_slot::luid] = luid; }

std::string_view pc_sync_item::value(int at) const {
  std::string_view line = slot[at];
  const size_t colon = line.find(':');
  return colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
}

std::string_view pc_sync_item::token(int at, int index) const {
  std::string_view rest = value(at);
  for (int i = 0; i < index; ++i) {
    const size_t separator = rest.find(';');
    if (separator == std::string_view::npos) return {};
    rest.remove_prefix(separator + 1);
  }
  return rest.substr(0, rest.find(';'));
}

bool pc_sync_item::integer(int at, std::int32_t& out) const {
  if (slot[at].empty()) return false;
  out = qm::pcsync::decode_integer(value(at));
  return true;
}

bool pc_sync_item::date(int at, bool from_utc, double& out) const {
  if (slot[at].empty()) return false;
  return qm::pcsync::parse_date(value(at), from_utc, out);
}
