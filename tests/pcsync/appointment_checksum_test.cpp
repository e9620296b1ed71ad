// The change stamp of a calendar item.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "appointment_checksum.h"
#include "scoped_time_zone.h"

namespace {

std::uint32_t SignedByteSum(const std::string& text) {
  std::uint32_t sum = 0;
  for (char c : text) sum += static_cast<std::uint32_t>(static_cast<int>(static_cast<signed char>(c)));
  return sum;
}

TEST(AppointmentChecksum, SumsTheTextsOfTheValuesInTheirWireForms) {
  qm::test::ScopedTimeZone zone("Asia/Shanghai");
  appointment_values v;
  v.all_day = -1;            // "/"
  v.reminder_minutes = 15;   // "15"
  v.start = 45383.375;       // 2024-04-01 09:00 local, 01:00 UTC
  v.end = 45383.5;           // 12:00 local, 04:00 UTC
  v.reply_time = 949998.0;   // 4501-01-01, no reply
  v.busy_status = 2;
  v.subject = "\xD6\xDC\xBB\xE1";  // 周会 in GBK: bytes above 0x7F count negative
  v.location = "Room 1";
  const std::string expected = std::string("0/0000000") + "15" + "20240401T010000Z" + "20240401T040000Z" +
                               "45001231T160000Z" + "2" + "0" + "0" + "0" + "Room 1" + v.subject;
  EXPECT_EQ(appointment_checksum(v), SignedByteSum(expected));
}

TEST(AppointmentChecksum, EveryCarriedValueChangesIt) {
  const appointment_values base;
  const std::uint32_t before = appointment_checksum(base);
  const std::function<void(appointment_values&)> edits[] = {
      [](appointment_values& v) { v.unread = -1; },
      [](appointment_values& v) { v.reminder_plays_sound = -1; },
      [](appointment_values& v) { v.reminder_minutes = 30; },
      [](appointment_values& v) { v.start = 1.5; },
      [](appointment_values& v) { v.end = 2.0; },
      [](appointment_values& v) { v.reply_time = 3.0; },
      [](appointment_values& v) { v.netmeeting_type = 1; },
      [](appointment_values& v) { v.body = "x"; },
      [](appointment_values& v) { v.extra_text = "x"; },
      [](appointment_values& v) { v.reminder_sound_file = "ding.wav"; },
  };
  for (size_t i = 0; i < std::size(edits); ++i) {
    appointment_values edited;
    edits[i](edited);
    EXPECT_NE(appointment_checksum(edited), before) << "edit " << i;
  }
}

}  // namespace
