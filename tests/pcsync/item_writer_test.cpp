#include <gtest/gtest.h>

#include <string>

#include "item_fixtures.h"
#include "pc_sync_item.h"
#include "scoped_time_zone.h"

namespace {

using qm::test::Gbk;
using qm::test::ReadFixture;
using qm::test::ScopedTimeZone;

TEST(ItemWriter, ResetFillsTheFixedTextsAndEmptiesTheRest) {
  pc_sync_item item;
  item.slot[item_slot::name] = "x";
  item.slot[item_slot::luid] = "y";
  item.slot[item_slot::text] = "z";
  item.slot[item_slot::vcard_begin] = "changed";
  item.reset();
  EXPECT_EQ(item.slot[0], "BEGIN:VCARD");
  EXPECT_EQ(item.slot[1], "VERSION:2.1");
  EXPECT_EQ(item.slot[24], "END:VCARD");
  EXPECT_EQ(item.slot[25], "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VTODO");
  EXPECT_EQ(item.slot[40], "END:VTODO\r\nEND:VCALENDAR");
  EXPECT_EQ(item.slot[41], "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT");
  EXPECT_EQ(item.slot[70], "END:VEVENT\r\nEND:VCALENDAR");
  for (int i = 0; i < item_slot::count; ++i) {
    if (i == 0 || i == 1 || i == 24 || i == 25 || i == 40 || i == 41 || i == 70) continue;
    EXPECT_TRUE(item.slot[i].empty()) << i;
  }
}

TEST(ItemWriter, FullContactMatchesTheGoldenText) {
  pc_sync_item item(item_kind::contact);
  qm::test::FillFullContact(item);
  EXPECT_EQ(item.to_text(), ReadFixture("contact_full.vcf"));
  EXPECT_EQ(item.slot[item_slot::text], ReadFixture("contact_full.vcf"));
}

TEST(ItemWriter, FullTaskMatchesTheGoldenText) {
  ScopedTimeZone zone("Asia/Shanghai");
  pc_sync_item item(item_kind::task);
  qm::test::FillFullTask(item);
  EXPECT_EQ(item.to_text(), ReadFixture("task_full.vcs"));
}

TEST(ItemWriter, FullAppointmentMatchesTheGoldenText) {
  ScopedTimeZone zone("Asia/Shanghai");
  pc_sync_item item(item_kind::appointment);
  qm::test::FillFullAppointment(item);
  EXPECT_EQ(item.to_text(), ReadFixture("appointment_full.vcs"));
}

TEST(ItemWriter, EmptyItemsAreHeaderAndTrailerOnly) {
  EXPECT_EQ(pc_sync_item(item_kind::contact).to_text(), "BEGIN:VCARD\r\nVERSION:2.1\r\nEND:VCARD");
  EXPECT_EQ(pc_sync_item(item_kind::task).to_text(),
            "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VTODO\r\nEND:VTODO\r\nEND:VCALENDAR");
  EXPECT_EQ(pc_sync_item(item_kind::appointment).to_text(),
            "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nEND:VEVENT\r\nEND:VCALENDAR");
}

TEST(ItemWriter, LastNameAloneAndCompanyWithoutDepartment) {
  pc_sync_item item(item_kind::contact);
  item.set_name("Li", "");
  item.set_organisation("Acme", "");
  EXPECT_EQ(item.to_text(),
            "BEGIN:VCARD\r\nVERSION:2.1\r\n"
            "N;CHARSET=UTF-8:Li\r\n"
            "ORG;CHARSET=UTF-8:Acme;\r\n"
            "END:VCARD");
}

TEST(ItemWriter, SeparatorsAloneWriteNoAddressAndNoOrganisation) {
  pc_sync_item item(item_kind::contact);
  item.set_name("Li", "");
  item.set_organisation("", "");
  for (int at : {item_slot::business_address, item_slot::home_address, item_slot::other_address})
    item.set_address(at, "", "", "", "", "");
  EXPECT_EQ(item.slot[item_slot::business_address], ";;;;;;");
  EXPECT_EQ(item.to_text(), "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8:Li\r\nEND:VCARD");
  // One character more than the separators is an address.
  item.set_address(item_slot::home_address, "", "", "", "", "X");
  EXPECT_NE(item.to_text().find("ADR;HOME;CHARSET=UTF-8:;;;;;;X\r\n"), std::string::npos);
}

TEST(ItemWriter, BodyIsBase64FollowedByAnEmptyLine) {
  pc_sync_item item(item_kind::contact);
  item.set_body(item_slot::note, "ok");
  EXPECT_EQ(item.to_text(),
            "BEGIN:VCARD\r\nVERSION:2.1\r\n"
            "NOTE;ENCODING=BASE64;CHARSET=UTF8:\r\n  b2s=\r\n\r\n"
            "END:VCARD");
}

TEST(ItemWriter, BooleansTravelAsSlashAndZero) {
  pc_sync_item item(item_kind::task);
  item.set_integer(item_slot::task_complete, -1);
  EXPECT_NE(item.to_text().find("\r\nX-COMPLETE:/\r\n"), std::string::npos);
  item.set_integer(item_slot::task_complete, 0);
  EXPECT_NE(item.to_text().find("\r\nX-COMPLETE:0\r\n"), std::string::npos);
}

TEST(ItemWriter, LineBreaksInsideSingleLineValuesBecomeSpaces) {
  pc_sync_item item(item_kind::task);
  item.set_text(item_slot::task_subject, "first\r\nsecond\nthird\rend");
  item.set_body(item_slot::task_body, "keep\r\nlines");
  EXPECT_EQ(item.to_text(),
            "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VTODO\r\n"
            "SUMMARY;CHARSET=UTF-8:first  second third end\r\n"
            "DESCRIPTION;ENCODING=BASE64:\r\n  a2VlcA0KbGluZXM=\r\n\r\n"
            "END:VTODO\r\nEND:VCALENDAR");
  // The slot itself keeps what was loaded.
  EXPECT_EQ(item.slot[item_slot::task_subject], "first\r\nsecond\nthird\rend");
}

TEST(ItemWriter, NoDateWritesNoLine) {
  pc_sync_item item(item_kind::task);
  item.set_local_date(item_slot::task_due, 0.0);
  item.set_utc_date(item_slot::task_start, 949998.0);
  item.set_utc_date(item_slot::task_second_date, 950000.25);
  EXPECT_EQ(item.to_text(), "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VTODO\r\nEND:VTODO\r\nEND:VCALENDAR");
}

TEST(ItemWriter, BirthdaySkipsOnlyTheNoDateDay) {
  pc_sync_item item(item_kind::contact);
  item.set_birthday(949998.0);
  EXPECT_TRUE(item.slot[item_slot::birthday].empty());
  item.set_birthday(0.0);
  EXPECT_EQ(item.slot[item_slot::birthday], "18991230T000000");
  item.set_birthday(29221.0);
  EXPECT_EQ(item.slot[item_slot::birthday], "19800101T000000");
}

TEST(ItemWriter, GbkNameIsWrittenAsItsUtf8) {
  pc_sync_item item(item_kind::contact);
  item.set_name(Gbk("李"), Gbk("小龙"));
  EXPECT_EQ(item.to_text(),
            "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8:\xE6\x9D\x8E;\xE5\xB0\x8F\xE9\xBE\x99\r\nEND:VCARD");
  EXPECT_EQ(item.slot[item_slot::name], qm::test::Utf8(Gbk("李") + ";" + Gbk("小龙")));
}

}  // namespace
