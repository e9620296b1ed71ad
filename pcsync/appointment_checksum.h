#pragma once

// The change stamp of a calendar item: the mail client keeps no modification
// time that changes with every edit of an appointment, so the stamp is a
// checksum over the appointment's values, in a fixed order.

#include <cstdint>
#include <string>

struct appointment_values {
  // 16-bit booleans (-1 true, 0 false).
  std::int16_t unread = 0;
  std::int16_t all_day = 0;
  std::int16_t conference_allows_external = 0;
  std::int16_t netmeeting_auto_start = 0;
  std::int16_t complete = 0;
  std::int16_t reminder_overrides_default = 0;
  std::int16_t reminder_set = 0;
  std::int16_t response_requested = 0;
  std::int16_t reminder_plays_sound = 0;
  std::int32_t reminder_minutes = 0;
  // Automation dates in local time.
  double start = 0;
  double end = 0;
  double reply_time = 0;
  std::int32_t busy_status = 0;
  std::int32_t meeting_status = 0;
  std::int32_t duration = 0;
  std::int32_t netmeeting_type = 0;
  // Texts in the ANSI code page.
  std::string body;
  std::string categories;
  std::string conference_password;
  std::string location;
  std::string resources;
  std::string netmeeting_organizer_alias;
  std::string netmeeting_server;
  std::string reminder_sound_file;
  std::string extra_text;  // the text the item text does not carry
  std::string subject;
};

// The 32-bit wrapping sum of every character, taken as a signed byte, of:
// the nine flags and the reminder lead time as item-text integers ("/" for
// true); start, end and reply time in the UTC form; busy status, meeting
// status, duration and NetMeeting type; then the ten texts in field order.
std::uint32_t appointment_checksum(const appointment_values& values);
