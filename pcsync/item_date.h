#pragma once

// Dates in item texts. The mail client keeps dates as automation dates
// (days since 30 December 1899, the fraction being the time of day) in local
// time. The wire has two forms: local "YYYYMMDDTHHMMSS" and UTC
// "YYYYMMDDTHHMMSSZ"; local and UTC are converted through the process's time
// zone (TZ).

#include <string>
#include <string_view>

namespace qm::pcsync {

// 4501-01-01, the mail client's "no date".
constexpr double kNoDateDay = 949998.0;

// Tasks and appointments write no date for 0 and for 4501-01-01 or later.
bool is_no_date(double date);

// The birthday is skipped only on the day 4501-01-01 itself.
bool is_no_birthday(double date);

// The two forms. An empty text when the date lies outside the years
// 100..9999 that automation dates can hold.
std::string format_local_date(double date);
std::string format_utc_date(double date);

// Reads either form into an automation date. Accepts only 15 or 16
// characters with "T" at index 8 and digits at every other index but 15,
// naming a real calendar time. With `from_utc` and a "Z" at index 15 the
// time is converted from UTC to local time; otherwise it is local already.
// Returns false and leaves `date` untouched when the text is no date.
bool parse_date(std::string_view text, bool from_utc, double& date);

}  // namespace qm::pcsync
