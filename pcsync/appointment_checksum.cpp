#include "appointment_checksum.h"

#include <string_view>

#include "item_date.h"
#include "item_number.h"

namespace {

void add(std::uint32_t& sum, std::string_view text) {
  for (char c : text) sum += static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
}

}  // namespace

std::uint32_t appointment_checksum(const appointment_values& v) {
  using qm::pcsync::encode_integer;
  using qm::pcsync::format_utc_date;
  std::uint32_t sum = 0;
  for (std::int16_t flag : {v.unread, v.all_day, v.conference_allows_external, v.netmeeting_auto_start, v.complete,
                            v.reminder_overrides_default, v.reminder_set, v.response_requested,
                            v.reminder_plays_sound})
    add(sum, encode_integer(flag));
  add(sum, encode_integer(v.reminder_minutes));
  for (double date : {v.start, v.end, v.reply_time}) add(sum, format_utc_date(date));
  for (std::int32_t number : {v.busy_status, v.meeting_status, v.duration, v.netmeeting_type})
    add(sum, encode_integer(number));
  for (const std::string* text :
       {&v.body, &v.categories, &v.conference_password, &v.location, &v.resources, &v.netmeeting_organizer_alias,
        &v.netmeeting_server, &v.reminder_sound_file, &v.extra_text, &v.subject})
    add(sum, *text);
  return sum;
}
