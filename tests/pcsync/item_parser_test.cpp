#include <gtest/gtest.h>

#include <string>

#include "gbk_oracle.h"
#include "item_fixtures.h"
#include "pc_sync_item.h"
#include "scoped_time_zone.h"

namespace {

using qm::test::Gbk;
using qm::test::ReadFixture;
using qm::test::ScopedTimeZone;

std::string Vcard(const std::string& lines) { return "BEGIN:VCARD\r\nVERSION:2.1\r\n" + lines + "END:VCARD"; }
std::string Vtodo(const std::string& lines) {
  return "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VTODO\r\n" + lines + "END:VTODO\r\nEND:VCALENDAR";
}
std::string Vevent(const std::string& lines) {
  return "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\n" + lines + "END:VEVENT\r\nEND:VCALENDAR";
}

pc_sync_item Parsed(item_kind kind, const std::string& text) {
  pc_sync_item item(kind);
  EXPECT_TRUE(item.parse(text));
  return item;
}

TEST(ItemParser, SlotsHoldTheLineWithTheValueInGbk) {
  const pc_sync_item item = Parsed(item_kind::contact, Vcard("N;CHARSET=UTF-8:王;小明\r\nTITLE:Chef\r\n"));
  EXPECT_EQ(item.slot[item_slot::name], "N;CHARSET=UTF-8:" + Gbk("王;小明"));
  EXPECT_EQ(item.value(item_slot::name), Gbk("王;小明"));
  EXPECT_EQ(item.token(item_slot::name, 0), Gbk("王"));
  EXPECT_EQ(item.token(item_slot::name, 1), Gbk("小明"));
  EXPECT_EQ(item.token(item_slot::name, 2), "");
  EXPECT_EQ(item.slot[item_slot::job_title], "TITLE:Chef");
  EXPECT_EQ(item.slot[item_slot::vcard_version], "VERSION:2.1");
  EXPECT_EQ(item.slot[item_slot::text], Vcard("N;CHARSET=UTF-8:王;小明\r\nTITLE:Chef\r\n"));
}

TEST(ItemParser, ValuesKeepTheirSemicolonsExceptWhereTheyArePartsOfAField) {
  const pc_sync_item task = Parsed(item_kind::task, Vtodo("SUMMARY;CHARSET=UTF-8:a;b\r\n"
                                                          "DESCRIPTION;ENCODING=BASE64:\r\n  YTtiO2M=\r\n\r\n"));
  EXPECT_EQ(task.value(item_slot::task_subject), "a;b");
  EXPECT_EQ(task.value(item_slot::task_body), "a;b;c");
  const pc_sync_item contact = Parsed(item_kind::contact, Vcard("ADR;HOME:;;Street 1;City;ST;12345;Land\r\n"
                                                                "ORG:Acme;Sales\r\n"));
  const char* parts[] = {"Street 1", "City", "ST", "12345", "Land"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(contact.token(item_slot::home_address, i + 2), parts[i]);
  EXPECT_EQ(contact.token(item_slot::organisation, 0), "Acme");
  EXPECT_EQ(contact.token(item_slot::organisation, 1), "Sales");
}

TEST(ItemParser, NamesMatchOnlyWholeAndWithTheirCase) {
  const pc_sync_item contact =
      Parsed(item_kind::contact, Vcard("N:Li;Wei\r\nNICKNAME:Bob\r\nNOTES:x\r\nTELEX:1\r\nEMAILS:e\r\n"));
  EXPECT_EQ(contact.slot[item_slot::name], "N:Li;Wei");
  EXPECT_TRUE(contact.slot[item_slot::note].empty());
  EXPECT_TRUE(contact.slot[item_slot::other_phone].empty());
  EXPECT_TRUE(contact.slot[item_slot::email1].empty());

  const pc_sync_item own_label = Parsed(item_kind::appointment, Vevent("Location;CHARSET=UTF-8:Room\r\n"));
  EXPECT_TRUE(own_label.slot[item_slot::location].empty());
  const pc_sync_item capitals = Parsed(item_kind::appointment, Vevent("LOCATION;CHARSET=UTF-8:Room\r\n"));
  EXPECT_EQ(capitals.value(item_slot::location), "Room");
  const pc_sync_item due = Parsed(item_kind::task, Vtodo("DUEX:1\r\nDUE:20081231T000000\r\n"));
  EXPECT_EQ(due.slot[item_slot::task_due], "DUE:20081231T000000");
}

TEST(ItemParser, LineFeedsAloneEndLinesToo) {
  const std::string crlf = ReadFixture("contact_full.vcf");
  std::string lf;
  for (char c : crlf)
    if (c != '\r') lf += c;
  const pc_sync_item a = Parsed(item_kind::contact, crlf);
  const pc_sync_item b = Parsed(item_kind::contact, lf);
  for (int i = 0; i < item_slot::text; ++i) {
    if (i == item_slot::note) continue;  // the body itself holds a CRLF
    EXPECT_EQ(a.slot[i], b.slot[i]) << i;
  }
  EXPECT_EQ(b.value(item_slot::note), Gbk("ok\r\n备注"));
  EXPECT_EQ(b.slot[item_slot::email3], "EMAIL;INTERNET:x.wang@example.org");
}

TEST(ItemParser, TelephoneParametersPlaceTheLine) {
  const struct {
    const char* name_part;
    int slot;
    const char* stored_name;
  } cases[] = {
      {"TEL", item_slot::other_phone, "TEL"},
      {"TEL;WORK", item_slot::business_phone, "TEL;WORK"},
      {"TEL;WORK;VOICE", item_slot::business_phone, "TEL;WORK"},
      {"TEL;WORK;FAX", item_slot::business_fax, "TEL;WORK;FAX"},
      {"TEL;HOME", item_slot::home_phone, "TEL;HOME"},
      {"TEL;HOME;FAX", item_slot::home_fax, "TEL;HOME;FAX"},
      {"TEL;FAX", item_slot::business_fax, "TEL;FAX"},
      {"TEL;PREF;CELL", item_slot::mobile_phone, "TEL;CELL"},
      {"TEL;CELL;VOICE", item_slot::mobile_phone, "TEL;CELL"},
      {"TEL;CAR", item_slot::car_phone, "TEL;CAR"},
      {"TEL;PAGER", item_slot::pager, "TEL;PAGER"},
      {"TEL;ISDN", item_slot::business_phone, "TEL;ISDN"},  // overflow: first free
  };
  for (const auto& c : cases) {
    const pc_sync_item item = Parsed(item_kind::contact, Vcard(std::string(c.name_part) + ":123\r\n"));
    EXPECT_EQ(item.slot[c.slot], std::string(c.stored_name) + ":123") << c.name_part;
    int filled = 0;
    for (int at = item_slot::business_phone; at <= item_slot::other_phone; ++at) filled += !item.slot[at].empty();
    EXPECT_EQ(filled, 1) << c.name_part;
  }
}

TEST(ItemParser, FurtherMobileNumbersTakeTheFirstFreeTelephoneSlots) {
  const pc_sync_item item =
      Parsed(item_kind::contact, Vcard("TEL;CELL:1\r\nTEL;CELL:2\r\nTEL;HOME:9\r\nTEL;CELL:3\r\n"));
  EXPECT_EQ(item.slot[item_slot::mobile_phone], "TEL;CELL:1");
  EXPECT_EQ(item.slot[item_slot::business_phone], "TEL;CELL:2");
  EXPECT_EQ(item.slot[item_slot::business_phone2], "TEL;CELL:3");
  EXPECT_EQ(item.slot[item_slot::home_phone], "TEL;HOME:9");
}

TEST(ItemParser, TelephoneLinesBeyondTheNineSlotsAreDropped) {
  std::string lines;
  for (int i = 0; i < 11; ++i) lines += "TEL;CELL:" + std::to_string(i) + "\r\n";
  const pc_sync_item item = Parsed(item_kind::contact, Vcard(lines));
  const std::string expected[] = {"1", "2", "3", "0", "4", "5", "6", "7", "8"};
  for (int at = item_slot::business_phone; at <= item_slot::other_phone; ++at)
    EXPECT_EQ(item.value(at), expected[at - item_slot::business_phone]) << at;
}

TEST(ItemParser, SecondWorkNumberAndSecondFax) {
  const pc_sync_item item = Parsed(item_kind::contact, Vcard("TEL;WORK:1\r\nTEL;WORK:2\r\nTEL;FAX:3\r\nTEL;FAX:4\r\n"
                                                             "TEL;WORK;FAX:5\r\nTEL:6\r\nTEL:7\r\n"));
  EXPECT_EQ(item.value(item_slot::business_phone), "1");
  EXPECT_EQ(item.value(item_slot::business_phone2), "2");
  EXPECT_EQ(item.value(item_slot::business_fax), "3");
  EXPECT_EQ(item.value(item_slot::home_fax), "4");
  EXPECT_EQ(item.value(item_slot::home_phone), "5");   // business fax taken: first free slot
  EXPECT_EQ(item.value(item_slot::other_phone), "7");  // a plain TEL replaces
}

TEST(ItemParser, AddressesAndWebPage) {
  const pc_sync_item item = Parsed(item_kind::contact, Vcard("ADR;WORK;CHARSET=UTF-8:;;1 Main St;北京;;;\r\n"
                                                             "ADR;HOME:;;2 Home Rd;;;;\r\n"
                                                             "ADR;OTHER;CHARSET=UTF-8:;;3 Other;;;;\r\n"
                                                             "URL;HOME:http://home/\r\n"
                                                             "URL:http://plain/\r\n"));
  EXPECT_EQ(item.token(item_slot::business_address, 3), Gbk("北京"));
  EXPECT_EQ(item.token(item_slot::home_address, 2), "2 Home Rd");
  EXPECT_EQ(item.token(item_slot::other_address, 2), "3 Other");
  EXPECT_EQ(item.value(item_slot::web_page), "http://plain/");
  const pc_sync_item bare = Parsed(item_kind::contact, Vcard("ADR:;;4 Bare;;;;\r\nURL;WORK:http://work/\r\n"));
  EXPECT_EQ(bare.token(item_slot::other_address, 2), "4 Bare");
  EXPECT_EQ(bare.value(item_slot::web_page), "http://work/");
}

TEST(ItemParser, AFourthEmailIsDropped) {
  const pc_sync_item item =
      Parsed(item_kind::contact, Vcard("EMAIL;PREF;INTERNET:a@x\r\nEMAIL:b@x\r\nEMAIL;INTERNET:c@x\r\nEMAIL:d@x\r\n"));
  EXPECT_EQ(item.slot[item_slot::email1], "EMAIL;INTERNET:a@x");
  EXPECT_EQ(item.slot[item_slot::email2], "EMAIL:b@x");
  EXPECT_EQ(item.slot[item_slot::email3], "EMAIL;INTERNET:c@x");
  EXPECT_EQ(item.slot[item_slot::text].find("d@x") != std::string::npos, true);
  for (int at = 0; at < item_slot::text; ++at) EXPECT_EQ(item.slot[at].find("d@x"), std::string::npos) << at;
}

TEST(ItemParser, TelephoneAndEmailValuesAreTakenAsReceived) {
  const std::string odd = "\xE2\x98\x8E 1";  // a telephone sign, not in code page 936
  const pc_sync_item item = Parsed(item_kind::contact, Vcard("TEL;CELL:" + odd + "\r\nEMAIL:" + odd + "\r\n"
                                                             "TITLE:" + odd + "\r\n"));
  EXPECT_EQ(item.value(item_slot::mobile_phone), odd);
  EXPECT_EQ(item.value(item_slot::email1), odd);
  EXPECT_EQ(item.value(item_slot::job_title), "? 1");
}

TEST(ItemParser, BirthdayIsNeverConvertedFromUtc) {
  ScopedTimeZone zone("Asia/Shanghai");
  for (const char* bday : {"19800101T000000", "19800101T000000Z"}) {
    const pc_sync_item item = Parsed(item_kind::contact, Vcard(std::string("BDAY:") + bday + "\r\n"));
    double date = 0;
    ASSERT_TRUE(item.date(item_slot::birthday, false, date)) << bday;
    EXPECT_EQ(date, 29221.0) << bday;
  }
}

TEST(ItemParser, TaskDueDateStaysLocalAndAppointmentStartComesFromUtc) {
  ScopedTimeZone zone("Asia/Shanghai");
  double due = 0;
  ASSERT_TRUE(Parsed(item_kind::task, Vtodo("DUE:20081231T000000\r\n")).date(item_slot::task_due, true, due));
  EXPECT_EQ(due, 39813.0);
  double start = 0;
  ASSERT_TRUE(Parsed(item_kind::appointment, Vevent("DTSTART:20081231T010000Z\r\n"))
                  .date(item_slot::event_start, true, start));
  EXPECT_EQ(start, 39813.375);  // 2008-12-31 09:00 local
}

TEST(ItemParser, ABadDateIsNoDate) {
  const pc_sync_item item = Parsed(item_kind::contact, Vcard("BDAY:1980-01-01\r\n"));
  EXPECT_EQ(item.value(item_slot::birthday), "1980-01-01");
  double date = 777.25;
  EXPECT_FALSE(item.date(item_slot::birthday, false, date));
  EXPECT_EQ(date, 777.25);
  EXPECT_FALSE(item.date(item_slot::task_due, true, date));  // empty slot
  EXPECT_EQ(date, 777.25);
}

TEST(ItemParser, BooleansReadBack) {
  const pc_sync_item item = Parsed(item_kind::task, Vtodo("X-COMPLETE:/\r\nX-REMINDERSET:0\r\nPERCENT-COMPLETE:75\r\n"));
  std::int32_t value = 5;
  ASSERT_TRUE(item.integer(item_slot::task_complete, value));
  EXPECT_EQ(value, -1);
  ASSERT_TRUE(item.integer(item_slot::task_reminder_set, value));
  EXPECT_EQ(value, 0);
  ASSERT_TRUE(item.integer(item_slot::task_percent_complete, value));
  EXPECT_EQ(value, 75);
  value = 5;
  EXPECT_FALSE(item.integer(item_slot::task_reminder_sound, value));
  EXPECT_EQ(value, 5);
}

TEST(ItemParser, Base64BodyRunsToTheEmptyLine) {
  const pc_sync_item item = Parsed(item_kind::contact, Vcard("NOTE;ENCODING=BASE64;CHARSET=UTF8:\r\n"
                                                             "  5aSH5rOo\r\n"
                                                             "  b2s=\r\n"
                                                             "\r\n"
                                                             "TEL;CELL:1\r\n"));
  EXPECT_EQ(item.slot[item_slot::note], "NOTE;ENCODING=BASE64;CHARSET=UTF8:" + Gbk("备注ok"));
  EXPECT_EQ(item.value(item_slot::mobile_phone), "1");
}

TEST(ItemParser, Base64BodyWithoutAnEmptyLineRunsToTheEnd) {
  const pc_sync_item item = Parsed(item_kind::task, "BEGIN:VTODO\r\nSUMMARY:s\r\nDESCRIPTION:b2s=\r\nSUMMARY:t");
  EXPECT_EQ(item.value(item_slot::task_subject), "s");
  EXPECT_EQ(item.value(item_slot::task_body).substr(0, 2), "ok");
}

TEST(ItemParser, ALineWithoutAColonDoesNotSwallowTheNext) {
  const pc_sync_item item = Parsed(item_kind::contact, Vcard("PHOTO;ENCODING=BASE64:\r\n  AAAA\r\n\r\nTEL;CELL:1\r\n"));
  EXPECT_EQ(item.slot[item_slot::mobile_phone], "TEL;CELL:1");
}

TEST(ItemParser, ContactEndsAtEndAndCalendarLinesOfAnotherKindFillNothing) {
  const pc_sync_item contact = Parsed(item_kind::contact, Vcard("") + "\r\nTEL;CELL:1\r\n");
  EXPECT_TRUE(contact.slot[item_slot::mobile_phone].empty());
  // Without its BEGIN line a text is read from its start; only the lines the
  // kind knows fill slots.
  const pc_sync_item task = Parsed(item_kind::task, Vevent("SUMMARY:event\r\nX-NMS:s\r\n"));
  EXPECT_EQ(task.value(item_slot::task_subject), "event");
  EXPECT_TRUE(task.slot[item_slot::netmeeting_server].empty());
  const pc_sync_item task2 = Parsed(item_kind::task, "SUMMARY:x\r\nLOCATION:y\r\nX-NMS:z\r\n");
  EXPECT_EQ(task2.value(item_slot::task_subject), "x");
  for (int at = item_slot::event_begin + 1; at < item_slot::event_end; ++at) EXPECT_TRUE(task2.slot[at].empty());
}

TEST(ItemParser, GoldenTextsComeBackAsTheLoadedValues) {
  ScopedTimeZone zone("Asia/Shanghai");
  const pc_sync_item contact = Parsed(item_kind::contact, ReadFixture("contact_full.vcf"));
  EXPECT_EQ(contact.token(item_slot::name, 0), Gbk("王"));
  EXPECT_EQ(contact.token(item_slot::organisation, 1), Gbk("研发部"));
  EXPECT_EQ(contact.value(item_slot::other_phone), "+86-10-3333-0001");
  EXPECT_EQ(contact.value(item_slot::home_fax), "+86-10-2222-0009");
  EXPECT_EQ(contact.token(item_slot::business_address, 6), Gbk("中国"));
  EXPECT_EQ(contact.token(item_slot::other_address, 2), "3 Other Ave");
  EXPECT_EQ(contact.value(item_slot::note), Gbk("ok\r\n备注"));
  EXPECT_EQ(contact.value(item_slot::email3), "x.wang@example.org");

  const pc_sync_item task = Parsed(item_kind::task, ReadFixture("task_full.vcs"));
  double date = 0;
  ASSERT_TRUE(task.date(item_slot::task_start, true, date));
  EXPECT_NEAR(date, 39783.0 + 9.5 / 24, 1e-9);
  EXPECT_EQ(task.value(item_slot::task_subject), Gbk("年终总结"));
  EXPECT_EQ(task.value(item_slot::task_body), Gbk("Write the report.\r\n写报告。"));

  const pc_sync_item event = Parsed(item_kind::appointment, ReadFixture("appointment_full.vcs"));
  for (int at = item_slot::all_day; at < item_slot::event_end; ++at) {
    if (at == 50 || at == 65 || at == item_slot::location) {
      EXPECT_TRUE(event.slot[at].empty()) << at;  // unused slots; our own "Location" label
    } else {
      EXPECT_FALSE(event.slot[at].empty()) << at;
    }
  }
  ASSERT_TRUE(event.date(item_slot::reply_time, true, date));
  EXPECT_EQ(date, 39802.75);
}

TEST(ItemParser, ParsingTheRecordsOwnTextIsSafe) {
  pc_sync_item item(item_kind::contact);
  item.set_name("Li", "");
  item.to_text();
  ASSERT_TRUE(item.parse(item.slot[item_slot::text]));
  EXPECT_EQ(item.slot[item_slot::name], "N;CHARSET=UTF-8:Li");
}

}  // namespace
