/*
 * Builds a vCard 2.1 or vCalendar 1.0 item text from an index, the same text for the same index.
 * generated_item passes the index to one builder per kind. Each builder decides which optional
 * properties appear by testing the index modulo small numbers, and takes names, cities and
 * subjects from fixed lists. Lines end in CRLF, and the text stops at its END line with no line
 * break after it. Notes and descriptions go through body, which base64-encodes them.
 */
#include "item_generator.h"

#include <cstdio>

#include "item_base64.h"

namespace qm::mailstore {
namespace {

constexpr const char* kFamilyNames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "Smith", "Müller"};
constexpr const char* kGivenNames[] = {"小明", "伟", "芳", "秀英", "建国", "Anna", "Peter", "丽", "强", "静"};
constexpr const char* kCities[] = {"北京", "上海", "广州", "深圳", "Berlin", "杭州", "成都"};
constexpr const char* kCompanies[] = {"Acme 公司", "华信科技", "Northwind", "长城贸易", ""};
constexpr const char* kSubjects[] = {"周会", "Project review", "客户拜访", "Dentist", "家长会", "年度总结"};
constexpr const char* kLocations[] = {"会议室 A", "Room 12", "上海办公室", ""};

// Takes the index modulo the list's length, so any index lands in the list. For example, with ten
// entries, index 23 gives entry 3.
template <size_t N>
const char* pick(const char* const (&list)[N], int index) {
  return list[static_cast<size_t>(index) % N];
}

// Seconds are always 00. For example, (2024, 3, 25, 14, 0, true) gives 20240325T140000Z.
std::string date_text(int year, int month, int day, int hour, int minute, bool utc) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d00%s", year, month, day, hour, minute, utc ? "Z" : "");
  return text;
}

// Writes the base64 of the text on a continuation line indented by two spaces, closed by an empty
// line. The text's line breaks are encoded with it.
std::string body(std::string_view label, const std::string& text) {
  return std::string(label) + ":\r\n  " + qm::pcsync::base64_encode(text) + "\r\n\r\n";
}

// Each optional line depends on a remainder of i. For example, i = 0 gets TITLE, home telephone,
// fax, pager, home address and a second e-mail but no note, while i = 1 gets a URL and a base64
// note.
std::string contact(int i) {
  std::string t = "BEGIN:VCARD\r\nVERSION:2.1\r\n";
  t += std::string("N;CHARSET=UTF-8:") + pick(kFamilyNames, i) + ";" + pick(kGivenNames, i / 3) + std::to_string(i) + "\r\n";
  const std::string company = pick(kCompanies, i);
  if (!company.empty()) t += "ORG;CHARSET=UTF-8:" + company + ";" + (i % 2 ? "研发部" : "Sales") + "\r\n";
  if (i % 3 == 0) t += "TITLE;CHARSET=UTF-8:经理\r\n";
  t += "TEL;WORK:+86-10-" + std::to_string(60000000 + i) + "\r\n";
  if (i % 2 == 0) t += "TEL;HOME:+86-21-" + std::to_string(50000000 + i) + "\r\n";
  t += "TEL;CELL:1380013" + std::to_string(1000 + i % 9000) + "\r\n";
  if (i % 5 == 0) t += "TEL;WORK;FAX:+86-10-" + std::to_string(70000000 + i) + "\r\n";
  if (i % 7 == 0) t += "TEL;PAGER:95" + std::to_string(100 + i % 900) + "\r\n";
  t += std::string("ADR;WORK;CHARSET=UTF-8:;;") + std::to_string(i % 200 + 1) + "号 中山路;" + pick(kCities, i) +
       ";;" + std::to_string(100000 + i % 900000) + ";中国\r\n";
  if (i % 4 == 0) t += "ADR;HOME;CHARSET=UTF-8:;;" + std::to_string(i) + " Garden Rd;Shanghai;SH;200000;China\r\n";
  if (i % 3 == 1) t += "URL;WORK:http://www.example.com/~u" + std::to_string(i) + "\r\n";
  if (i % 2 == 1) t += body("NOTE;ENCODING=BASE64;CHARSET=UTF8", "第一行备注 " + std::to_string(i) + "\r\nsecond line\r\n第三行");
  t += "EMAIL;PREF;INTERNET:user" + std::to_string(i) + "@example.com\r\n";
  if (i % 3 == 0) t += "EMAIL;PREF;INTERNET:u" + std::to_string(i) + "@example.cn\r\n";
  if (i % 4 == 2) t += "BDAY:" + date_text(1950 + i % 50, i % 12 + 1, i % 28 + 1, 0, 0, false) + "\r\n";
  t += "END:VCARD";
  return t;
}

std::string event(int i) {
  std::string t = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\n";
  // Days spread over a year, with the daylight-saving weekends of March
  // and October among them.
  const int month = i % 12 + 1;
  // In March and October the day is 25 to 29. For example, i = 2 gives March 27 and i = 9 gives
  // October 29.
  const int day = month == 3 || month == 10 ? 25 + i % 5 : i % 28 + 1;
  const bool all_day = i % 5 == 0;
  // Every fifth event is all-day and ends at midnight the next day. day + 1 is at most 30 in March
  // and October and at most 29 elsewhere, and 2024 is a leap year, so the date always exists.
  if (all_day) {
    t += "X-AllDayEvent:/\r\n";
    t += "DUE:" + date_text(2024, month, day + 1, 0, 0, false) + "\r\n";
    t += "DTSTART:" + date_text(2024, month, day, 0, 0, false) + "\r\n";
  } else {
    const int hour = 1 + i % 20;
    t += "X-BusyStatus:2\r\n";
    t += "DUE:" + date_text(2024, month, day, hour + 1, 30, true) + "\r\n";
    t += "DTSTART:" + date_text(2024, month, day, hour, 0, true) + "\r\n";
  }
  if (i % 2 == 0) t += body("DESCRIPTION;ENCODING=BASE64", "议程:\r\n1. 回顾\r\n2. Plan " + std::to_string(i));
  if (i % 3 == 0) t += "CATEGORIES;CHARSET=UTF-8:工作\r\n";
  const std::string location = pick(kLocations, i);
  if (!location.empty()) t += "LOCATION;CHARSET=UTF-8:" + location + "\r\n";
  if (i % 4 != 3) {
    t += "X-RMBS:" + std::to_string(5 * (i % 6 + 1)) + "\r\nX-REMINDERSET:/\r\n";
  }
  t += std::string("SUMMARY;CHARSET=UTF-8:") + pick(kSubjects, i) + " " + std::to_string(i) + "\r\n";
  t += "END:VEVENT\r\nEND:VCALENDAR";
  return t;
}

std::string task(int i) {
  std::string t = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VTODO\r\n";
  t += "DUE:" + date_text(2024, i % 12 + 1, i % 28 + 1, 0, 0, false) + "\r\n";
  if (i % 2 == 0) t += "DTSTART:" + date_text(2024, i % 12 + 1, 1, 1, 0, true) + "\r\n";
  t += std::string("X-COMPLETE:") + (i % 4 == 0 ? "/" : "0") + "\r\n";
  t += std::string("X-REMINDERSET:") + (i % 3 == 0 ? "/" : "0") + "\r\n";
  // A complete task (i % 4 == 0) shows 100. The others show i * 10 % 100, for example 70 for i = 7
  // and 0 for i = 10.
  t += "PERCENT-COMPLETE:" + std::to_string(i % 4 == 0 ? 100 : (i * 10) % 100) + "\r\n";
  if (i % 5 == 0) t += "X-COMPANIES;CHARSET=UTF-8:华信科技\r\n";
  t += std::string("SUMMARY;CHARSET=UTF-8:任务 ") + std::to_string(i) + " " + pick(kSubjects, i) + "\r\n";
  if (i % 2 == 1) t += body("DESCRIPTION;ENCODING=BASE64", "步骤一\r\nstep two " + std::to_string(i));
  t += "END:VTODO\r\nEND:VCALENDAR";
  return t;
}

}  // namespace

std::string generated_item(item_kind kind, int index) {
  switch (kind) {
    case item_kind::contact: return contact(index);
    case item_kind::appointment: return event(index);
    case item_kind::task: return task(index);
  }
  return {};
}

}  // namespace qm::mailstore
