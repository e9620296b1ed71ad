#pragma once

// The one record through which every item conversion passes: 73 text slots
// and the item kind. A store loads a mail-client item into the slots with
// the set_* operations and writes the text with to_text; or it parses a
// received text and writes the slots back into an item with the value
// accessors.
//
// After a load, a slot holds the wire form of one value (UTF-8 text,
// integer digits, a date). After a parse, a slot holds one received line
// without its line break: the name part, ":" and the value, the value in
// code page 936 (telephone numbers and e-mail addresses as received). Slot
// 71 holds the item's LUID and slot 72 the whole item text.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

enum class item_kind : int { contact = 0, appointment = 1, task = 2 };

namespace item_slot {
// vCard
inline constexpr int vcard_begin = 0;
inline constexpr int vcard_version = 1;
inline constexpr int name = 2;  // last name;first name
inline constexpr int organisation = 4;  // company;department
inline constexpr int job_title = 5;
inline constexpr int business_phone = 6;
inline constexpr int business_phone2 = 7;
inline constexpr int home_phone = 8;
inline constexpr int mobile_phone = 9;
inline constexpr int car_phone = 10;
inline constexpr int pager = 11;
inline constexpr int business_fax = 12;
inline constexpr int home_fax = 13;
inline constexpr int other_phone = 14;
inline constexpr int business_address = 15;  // ;;street;city;state;postal code;country
inline constexpr int home_address = 16;
inline constexpr int other_address = 17;
inline constexpr int web_page = 18;
inline constexpr int birthday = 19;
inline constexpr int email1 = 20;
inline constexpr int email2 = 21;
inline constexpr int email3 = 22;
inline constexpr int note = 23;
inline constexpr int vcard_end = 24;
// vCalendar task
inline constexpr int task_begin = 25;
inline constexpr int task_due = 26;
inline constexpr int task_second_date = 27;
inline constexpr int task_start = 28;
inline constexpr int task_complete = 29;
inline constexpr int task_reminder_set = 30;
inline constexpr int task_reminder_sound = 31;
inline constexpr int task_percent_complete = 32;
inline constexpr int task_comment = 33;
inline constexpr int task_companies = 34;
inline constexpr int task_contacts = 35;
inline constexpr int task_geo = 36;
inline constexpr int task_resources = 37;
inline constexpr int task_subject = 38;
inline constexpr int task_body = 39;
inline constexpr int task_end = 40;
// vCalendar appointment
inline constexpr int event_begin = 41;
inline constexpr int all_day = 42;
inline constexpr int event_body = 43;
inline constexpr int busy_status = 44;
inline constexpr int categories = 45;
inline constexpr int conference_allows_external = 46;
inline constexpr int conference_password = 47;
inline constexpr int duration = 48;
inline constexpr int event_end_time = 49;
inline constexpr int location = 51;
inline constexpr int meeting_status = 52;
inline constexpr int netmeeting_auto_start = 53;
inline constexpr int event_resources = 54;
inline constexpr int netmeeting_organizer_alias = 55;
inline constexpr int netmeeting_server = 56;
inline constexpr int netmeeting_type = 57;
inline constexpr int event_complete = 58;
inline constexpr int reminder_minutes = 59;
inline constexpr int reminder_overrides_default = 60;
inline constexpr int event_reminder_sound = 61;
inline constexpr int event_reminder_set = 62;
inline constexpr int reminder_sound_file = 63;
inline constexpr int reply_time = 64;
inline constexpr int response_requested = 66;
inline constexpr int event_start = 67;
inline constexpr int event_subject = 68;
inline constexpr int unread = 69;
inline constexpr int event_end = 70;
// All kinds
inline constexpr int luid = 71;
inline constexpr int text = 72;
inline constexpr int count = 73;
}  // namespace item_slot

struct pc_sync_item {
  std::array<std::string, item_slot::count> slot;
  item_kind kind = item_kind::contact;

  explicit pc_sync_item(item_kind k = item_kind::contact) : kind(k) { reset(); }

  // Fixed header and trailer texts; every other slot empty.
  void reset();

  // Builds the text of the record's kind into slot 72 and returns it: the
  // header, one line per non-empty slot in the kind's order, the trailer.
  const std::string& to_text();

  // Takes `text` into slot 72 and fills the slots of the record's kind.
  // Returns false only when memory runs out.
  bool parse(std::string_view text);

  // Loading: texts are given in the ANSI code page and stored in wire form.
  void set_text(int at, std::string_view ansi);
  void set_name(std::string_view last, std::string_view first);
  void set_organisation(std::string_view company, std::string_view department);
  void set_address(int at, std::string_view street, std::string_view city, std::string_view state,
                   std::string_view postal_code, std::string_view country);
  void set_integer(int at, std::int32_t value);  // booleans too: -1 true, 0 false
  void set_local_date(int at, double date);      // nothing for "no date"
  void set_utc_date(int at, double date);        // nothing for "no date"
  void set_birthday(double date);                // local form; skips 4501-01-01 only
  void set_body(int at, std::string_view ansi);  // base64 of the wire text
  void set_luid(std::string_view luid);

  // Storing: reads parsed slots. An empty slot has no value.
  bool has_value(int at) const { return !slot[at].empty(); }
  // The whole value: everything after the first ":".
  std::string_view value(int at) const;
  // The index-th ";"-separated part of the value (name, organisation and
  // address parts); empty when missing.
  std::string_view token(int at, int index) const;
  // The value as an integer or boolean; false when the slot is empty.
  bool integer(int at, std::int32_t& out) const;
  // The value as an automation date, converted from UTC when `from_utc`
  // and the value ends in "Z". False, with `out` untouched, when the slot
  // is empty or holds no valid date.
  bool date(int at, bool from_utc, double& out) const;
};
