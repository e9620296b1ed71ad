#pragma once

// The full items behind the golden texts: every line of each kind, filled
// the way a store fills the record from a mail-client item (texts in the
// ANSI code page, 936 here). Dates are automation dates in local time; the
// golden texts assume TZ=Asia/Shanghai (UTC+8, no daylight saving).

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "gbk_oracle.h"
#include "pc_sync_item.h"

namespace qm::test {

inline std::string ReadFixture(const char* name) {
  std::ifstream in(std::filesystem::path(QM_PCSYNC_FIXTURES) / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void FillFullContact(pc_sync_item& item) {
  item.set_name(Gbk("王"), Gbk("小明"));
  item.set_organisation(Gbk("Acme 公司"), Gbk("研发部"));
  item.set_text(item_slot::job_title, "Engineer");
  item.set_text(item_slot::business_phone, "+86-10-1111-0001");
  item.set_text(item_slot::business_phone2, "+86-10-1111-0002");
  item.set_text(item_slot::home_phone, "+86-10-2222-0001");
  item.set_text(item_slot::mobile_phone, "13800000001");
  item.set_text(item_slot::car_phone, "13800000002");
  item.set_text(item_slot::pager, "95100");
  item.set_text(item_slot::business_fax, "+86-10-1111-0009");
  item.set_text(item_slot::home_fax, "+86-10-2222-0009");
  item.set_text(item_slot::other_phone, "+86-10-3333-0001");
  item.set_address(item_slot::business_address, "1 Main St", Gbk("北京"), "BJ", "100000", Gbk("中国"));
  item.set_address(item_slot::home_address, "2 Home Rd", "Shanghai", "SH", "200000", "China");
  item.set_address(item_slot::other_address, "3 Other Ave", "", "", "", "");
  item.set_text(item_slot::web_page, "http://www.example.com/");
  item.set_body(item_slot::note, Gbk("ok\r\n备注"));
  item.set_text(item_slot::email1, "wang@example.com");
  item.set_text(item_slot::email2, "xm@example.net");
  item.set_text(item_slot::email3, "x.wang@example.org");
  item.set_birthday(29221.0);  // 1980-01-01
  item.set_luid("00000000A1B2C3D4");
}

inline void FillFullTask(pc_sync_item& item) {
  item.set_local_date(item_slot::task_due, 39813.0);                      // 2008-12-31
  item.set_utc_date(item_slot::task_second_date, 39812.0 + 8.0 / 24);     // 2008-12-30 08:00
  item.set_utc_date(item_slot::task_start, 39783.0 + 9.5 / 24);           // 2008-12-01 09:30
  item.set_integer(item_slot::task_complete, -1);
  item.set_integer(item_slot::task_reminder_set, 0);
  item.set_integer(item_slot::task_reminder_sound, -1);
  item.set_integer(item_slot::task_percent_complete, 100);
  item.set_text(item_slot::task_comment, "Mileage 12km");
  item.set_text(item_slot::task_companies, Gbk("Acme 公司"));
  item.set_text(item_slot::task_contacts, Gbk("王小明"));
  item.set_text(item_slot::task_geo, "Code A-7");
  item.set_text(item_slot::task_resources, "Room 3");
  item.set_text(item_slot::task_subject, Gbk("年终总结"));
  item.set_body(item_slot::task_body, Gbk("Write the report.\r\n写报告。"));
}

inline void FillFullAppointment(pc_sync_item& item) {
  item.set_integer(item_slot::all_day, 0);
  item.set_body(item_slot::event_body, Gbk("Agenda:\r\n1. 预算"));
  item.set_integer(item_slot::busy_status, 2);
  item.set_text(item_slot::categories, "Business");
  item.set_integer(item_slot::conference_allows_external, 0);
  item.set_text(item_slot::conference_password, "secret");
  item.set_integer(item_slot::duration, 60);
  item.set_utc_date(item_slot::event_end_time, 39813.0 + 10.0 / 24);  // 2008-12-31 10:00
  item.set_text(item_slot::location, Gbk("会议室 A"));
  item.set_integer(item_slot::meeting_status, 1);
  item.set_integer(item_slot::netmeeting_auto_start, 0);
  item.set_text(item_slot::event_resources, "Projector");
  item.set_text(item_slot::netmeeting_organizer_alias, "wang");
  item.set_text(item_slot::netmeeting_server, "nm.example.com");
  item.set_integer(item_slot::netmeeting_type, 0);
  item.set_integer(item_slot::event_complete, 0);
  item.set_integer(item_slot::reminder_minutes, 15);
  item.set_integer(item_slot::reminder_overrides_default, 0);
  item.set_integer(item_slot::event_reminder_sound, -1);
  item.set_integer(item_slot::event_reminder_set, -1);
  item.set_text(item_slot::reminder_sound_file, "reminder.wav");
  item.set_utc_date(item_slot::reply_time, 39802.75);                  // 2008-12-20 18:00
  item.set_integer(item_slot::response_requested, -1);
  item.set_utc_date(item_slot::event_start, 39813.375);                // 2008-12-31 09:00
  item.set_text(item_slot::event_subject, Gbk("项目会议"));
  item.set_integer(item_slot::unread, 0);
}

}  // namespace qm::test
