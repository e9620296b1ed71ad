#include "item_date.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace qm::pcsync {
namespace {

struct civil_time {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t year_of_era = y - era * 400;
  const std::int64_t day_of_year = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

void civil_from_days(std::int64_t days, civil_time& t) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t day_of_era = days - era * 146097;
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t mp = (5 * day_of_year + 2) / 153;
  t.day = static_cast<int>(day_of_year - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.year = static_cast<int>(year_of_era + era * 400 + (t.month <= 2 ? 1 : 0));
}

constexpr std::int64_t kAutomationEpoch = -25569;  // 1899-12-30 in days since 1970
// Automation dates cover the years 100 to 9999.
constexpr double kFirstDate = -657434.0;
constexpr double kLastDate = 2958466.0;

bool civil_from_automation(double date, civil_time& t) {
  if (!std::isfinite(date) || date < kFirstDate || date >= kLastDate) return false;
  // The whole part counts days; the fraction is the time of that day, also
  // for dates before 1899-12-30 (-1.25 is 29 December 1899, 06:00).
  double whole = std::trunc(date);
  auto seconds = static_cast<std::int64_t>(std::llround(std::fabs(date - whole) * 86400.0));
  std::int64_t days = static_cast<std::int64_t>(whole) + kAutomationEpoch;
  if (seconds >= 86400) {
    seconds -= 86400;
    days += 1;
  }
  civil_from_days(days, t);
  t.hour = static_cast<int>(seconds / 3600);
  t.minute = static_cast<int>(seconds / 60 % 60);
  t.second = static_cast<int>(seconds % 60);
  return true;
}

double automation_from_civil(const civil_time& t) {
  const double days = static_cast<double>(days_from_civil(t.year, t.month, t.day) - kAutomationEpoch);
  const double time = (t.hour * 3600 + t.minute * 60 + t.second) / 86400.0;
  return days >= 0 ? days + time : days - time;
}

std::tm tm_from_civil(const civil_time& t) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  tm.tm_isdst = -1;
  return tm;
}

civil_time civil_from_tm(const std::tm& tm) {
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::string format(const civil_time& t, bool utc) {
  char text[40];
  std::snprintf(text, sizeof text, utc ? "%04d%02d%02dT%02d%02d%02dZ" : "%04d%02d%02dT%02d%02d%02d",
                t.year, t.month, t.day, t.hour, t.minute, t.second);
  return text;
}

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

bool is_valid(const civil_time& t) {
  return t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= days_in_month(t.year, t.month) &&
         t.hour <= 23 && t.minute <= 59 && t.second <= 59 && t.year >= 100;
}

}  // namespace

bool is_no_date(double date) { return date == 0.0 || date >= kNoDateDay; }

bool is_no_birthday(double date) { return std::trunc(date) == kNoDateDay; }

std::string format_local_date(double date) {
  civil_time t;
  if (!civil_from_automation(date, t)) return {};
  return format(t, false);
}

std::string format_utc_date(double date) {
  civil_time t;
  if (!civil_from_automation(date, t)) return {};
  std::tm local = tm_from_civil(t);
  const std::time_t when = std::mktime(&local);
  std::tm utc{};
  if (!gmtime_r(&when, &utc)) return {};
  return format(civil_from_tm(utc), true);
}

bool parse_date(std::string_view text, bool from_utc, double& date) {
  if (text.size() != 15 && text.size() != 16) return false;
  for (size_t i = 0; i < 15; ++i) {
    if (i == 8 ? text[i] != 'T' : (text[i] < '0' || text[i] > '9')) return false;
  }
  auto number = [&](size_t at, size_t length) {
    int value = 0;
    for (size_t i = at; i < at + length; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  civil_time t{number(0, 4), number(4, 2), number(6, 2), number(9, 2), number(11, 2), number(13, 2)};
  if (!is_valid(t)) return false;
  if (from_utc && text.size() == 16 && text[15] == 'Z') {
    std::tm utc = tm_from_civil(t);
    utc.tm_isdst = 0;
    const std::time_t when = timegm(&utc);
    std::tm local{};
    if (!localtime_r(&when, &local)) return false;
    t = civil_from_tm(local);
  }
  date = automation_from_civil(t);
  return true;
}

}  // namespace qm::pcsync
