// Reading cards, events and tasks of other programs and turning them into
// the service's dialect.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "item_import.h"
#include "scoped_time_zone.h"

namespace {

using qm::mailstore::convert_item;
using qm::mailstore::converted_item;
using qm::mailstore::foreign_file;
using qm::mailstore::read_foreign_items;

bool Dropped(const converted_item& item, const std::string& what) {
  return std::find(item.dropped.begin(), item.dropped.end(), what) != item.dropped.end();
}

converted_item ConvertOne(const std::string& text, item_kind kind) {
  const foreign_file file = read_foreign_items(text);
  EXPECT_TRUE(file.errors.empty()) << file.errors[0].line << ": " << file.errors[0].message;
  EXPECT_EQ(file.items.size(), 1u);
  converted_item out;
  std::string error;
  if (!file.items.empty()) {
    EXPECT_TRUE(convert_item(file.items[0], kind, out, error)) << error;
  }
  return out;
}

pc_sync_item Parsed(const converted_item& item) {
  pc_sync_item parsed(item.kind);
  parsed.parse(item.text);
  return parsed;
}

TEST(ForeignItemReader, UnfoldsJoinsSoftBreaksAndDecodesCharsets) {
  const std::string text =
      "BEGIN:VCARD\r\nVERSION:2.1\r\n"
      "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E7=8E=8B;=E5=B0=8F=\r\n=E6=98=8E\r\n"
      "NOTE;CHARSET=ISO-8859-1:caf\xE9\r\n"
      "TITLE:long\r\n  title\r\n"
      "item1.TEL;TYPE=cell,voice:123\r\n"
      "PHOTO;ENCODING=BASE64;TYPE=JPEG:\r\n  AAAA\r\n  BBBB\r\n\r\n"
      "END:VCARD\r\n";
  const foreign_file file = read_foreign_items(text);
  ASSERT_TRUE(file.errors.empty());
  ASSERT_EQ(file.items.size(), 1u);
  const auto& item = file.items[0];
  EXPECT_EQ(item.find("N")->value, "王;小明");
  EXPECT_EQ(item.find("NOTE")->value, "caf\xC3\xA9");
  EXPECT_EQ(item.find("TITLE")->value, "long title");
  EXPECT_EQ(item.find("TEL")->types, (std::vector<std::string>{"CELL", "VOICE"}));
  EXPECT_TRUE(item.find("PHOTO")->binary);
  EXPECT_EQ(item.find("PHOTO")->line, 9);  // counted in the file, continuations included
}

TEST(ForeignItemReader, AMalformedItemIsLeftOutWithItsLineAndTheOthersStay) {
  struct Case {
    const char* name;
    std::string text;
    int line;
  };
  const Case cases[] = {
      {"no END", "BEGIN:VCARD\nN:A\nEND:VCARD\nBEGIN:VCARD\nN:B\n", 4},
      {"a line that is no property", "BEGIN:VCARD\nN:A\nEND:VCARD\nBEGIN:VCARD\nnonsense\nEND:VCARD\n", 5},
      {"an unknown charset", "BEGIN:VCARD\nN:A\nEND:VCARD\nBEGIN:VCARD\nN;CHARSET=X-NONE:\xE9\nEND:VCARD\n", 5},
      {"a wrong END", "BEGIN:VCARD\nN:A\nEND:VCARD\nBEGIN:VCARD\nN:B\nEND:VEVENT\nEND:VCARD\n", 6},
  };
  for (const Case& c : cases) {
    const foreign_file file = read_foreign_items(c.text);
    ASSERT_EQ(file.errors.size(), 1u) << c.name;
    EXPECT_EQ(file.errors[0].line, c.line) << c.name << ": " << file.errors[0].message;
    ASSERT_EQ(file.items.size(), 1u) << c.name;
    EXPECT_EQ(file.items[0].find("N")->value, "A") << c.name;
  }
}

TEST(ItemImport, AVCard30ContactComesOutInTheServiceDialectAndNamesWhatItDrops) {
  const converted_item item = ConvertOne(
      "BEGIN:VCARD\nVERSION:3.0\nN:Doe;John;Q;Dr.;\nFN:Dr. John Doe\nNICKNAME:Jo\n"
      "ORG:Acme\\, Inc.;R&D;Lab 2\nTEL;TYPE=WORK,VOICE:+1 555 0100\nTEL;TYPE=CELL:+1 555 0101\n"
      "ADR;TYPE=HOME:PO 7;;1 Main St;Springfield;IL;62701;USA\nEMAIL;TYPE=INTERNET:john@example.com\n"
      "NOTE:line one\\nline two\nBDAY:1970-10-15\nPHOTO;ENCODING=b;TYPE=JPEG:AAAA\nEND:VCARD\n",
      item_kind::contact);
  const pc_sync_item parsed = Parsed(item);
  EXPECT_EQ(parsed.value(item_slot::name), "Doe;John");
  EXPECT_EQ(parsed.value(item_slot::organisation), "Acme, Inc.;R&D, Lab 2");
  EXPECT_EQ(parsed.value(item_slot::business_phone), "+1 555 0100");
  EXPECT_EQ(parsed.value(item_slot::mobile_phone), "+1 555 0101");
  EXPECT_EQ(parsed.token(item_slot::home_address, 2), "1 Main St");
  EXPECT_EQ(parsed.token(item_slot::home_address, 6), "USA");
  EXPECT_EQ(parsed.value(item_slot::email1), "john@example.com");
  EXPECT_EQ(parsed.value(item_slot::note), "line one\r\nline two");
  EXPECT_EQ(parsed.value(item_slot::birthday), "19701015T000000");
  for (const char* what : {"N (middle name)", "N (prefix)", "NICKNAME", "PHOTO", "ADR (post office box)"})
    EXPECT_TRUE(Dropped(item, what)) << what;
  EXPECT_FALSE(Dropped(item, "FN"));
}

TEST(ItemImport, NumbersAndAddressesWithoutAFieldAreNamed) {
  std::string text = "BEGIN:VCARD\nVERSION:2.1\nN:Many\n";
  for (int i = 0; i < 11; ++i) text += "TEL;CELL:" + std::to_string(100 + i) + "\n";
  for (int i = 0; i < 4; ++i) text += "EMAIL:a" + std::to_string(i) + "@example.com\n";
  text += "URL;HOME:http://home.example.com/\nEND:VCARD\n";
  const converted_item item = ConvertOne(text, item_kind::contact);
  EXPECT_TRUE(Dropped(item, "TEL (no free telephone field)"));
  EXPECT_TRUE(Dropped(item, "EMAIL (only three are kept)"));
  EXPECT_TRUE(Dropped(item, "URL (only one business web page is kept)"));
  EXPECT_EQ(Parsed(item).value(item_slot::other_phone), "108");
}

TEST(ItemImport, AnICalendarEventWithDurationAlarmAndRecurrence) {
  qm::test::ScopedTimeZone zone("Asia/Shanghai");
  const converted_item item = ConvertOne(
      "BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VEVENT\nUID:1\nDTSTART:20240310T010000Z\nDURATION:PT1H30M\n"
      "SUMMARY:Review\\, weekly\nLOCATION:Room 1\nDESCRIPTION:a\\nb\nRRULE:FREQ=WEEKLY\nTRANSP:TRANSPARENT\n"
      "BEGIN:VALARM\nTRIGGER:-PT15M\nACTION:DISPLAY\nEND:VALARM\nEND:VEVENT\nEND:VCALENDAR\n",
      item_kind::appointment);
  const pc_sync_item parsed = Parsed(item);
  EXPECT_EQ(parsed.value(item_slot::event_start), "20240310T010000Z");
  EXPECT_EQ(parsed.value(item_slot::event_end_time), "20240310T023000Z");
  EXPECT_EQ(parsed.value(item_slot::event_subject), "Review, weekly");
  EXPECT_EQ(parsed.value(item_slot::location), "Room 1");
  EXPECT_EQ(parsed.value(item_slot::event_body), "a\r\nb");
  EXPECT_EQ(parsed.value(item_slot::busy_status), "0");
  EXPECT_EQ(parsed.value(item_slot::event_reminder_set), "/");
  EXPECT_EQ(parsed.value(item_slot::reminder_minutes), "15");
  EXPECT_TRUE(Dropped(item, "RRULE"));
  EXPECT_TRUE(Dropped(item, "UID"));
}

TEST(ItemImport, ADateOnlyEventIsAllDayAndAVCalendarAlarmGivesTheLeadTime) {
  qm::test::ScopedTimeZone zone("Europe/Berlin");
  converted_item item = ConvertOne(
      "BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VEVENT\nDTSTART;VALUE=DATE:20240331\nSUMMARY:Day\nEND:VEVENT\nEND:VCALENDAR\n",
      item_kind::appointment);
  pc_sync_item parsed = Parsed(item);
  EXPECT_EQ(parsed.value(item_slot::all_day), "/");
  EXPECT_EQ(parsed.value(item_slot::event_start), "20240331T000000");
  EXPECT_EQ(parsed.value(item_slot::event_end_time), "20240401T000000");

  item = ConvertOne(
      "BEGIN:VCALENDAR\nVERSION:1.0\nBEGIN:VEVENT\nDTSTART:20240330T090000Z\nDTEND:20240330T100000Z\n"
      "AALARM:20240330T083000Z;;0;\nEND:VEVENT\nEND:VCALENDAR\n",
      item_kind::appointment);
  parsed = Parsed(item);
  EXPECT_EQ(parsed.value(item_slot::reminder_minutes), "30");
  EXPECT_EQ(parsed.value(item_slot::event_end_time), "20240330T100000Z");
}

TEST(ItemImport, ACompletedTaskWithDueDateAndPercentage) {
  const converted_item item = ConvertOne(
      "BEGIN:VCALENDAR\nVERSION:1.0\nBEGIN:VTODO\nSUMMARY:File taxes\nDUE:20240415\nSTATUS:COMPLETED\n"
      "PERCENT-COMPLETE:100\nPRIORITY:1\nDESCRIPTION;ENCODING=QUOTED-PRINTABLE:first=0D=0Asecond\n"
      "END:VTODO\nEND:VCALENDAR\n",
      item_kind::task);
  const pc_sync_item parsed = Parsed(item);
  EXPECT_EQ(parsed.value(item_slot::task_subject), "File taxes");
  EXPECT_EQ(parsed.value(item_slot::task_due), "20240415T000000");
  EXPECT_EQ(parsed.value(item_slot::task_complete), "/");
  EXPECT_EQ(parsed.value(item_slot::task_percent_complete), "100");
  EXPECT_EQ(parsed.value(item_slot::task_body), "first\r\nsecond");
  EXPECT_TRUE(Dropped(item, "PRIORITY"));
}

TEST(ItemImport, RefusesItemsOfAnotherKindAndValuesThatAreNoDates) {
  struct Case {
    const char* name;
    std::string text;
    item_kind kind;
  };
  const Case cases[] = {
      {"event as contact", "BEGIN:VCALENDAR\nBEGIN:VEVENT\nSUMMARY:x\nEND:VEVENT\nEND:VCALENDAR\n", item_kind::contact},
      {"bad birthday", "BEGIN:VCARD\nN:A\nBDAY:yesterday\nEND:VCARD\n", item_kind::contact},
      {"bad start", "BEGIN:VCALENDAR\nBEGIN:VEVENT\nDTSTART:2024-13-01\nEND:VEVENT\nEND:VCALENDAR\n", item_kind::appointment},
      {"bad percentage", "BEGIN:VCALENDAR\nBEGIN:VTODO\nPERCENT-COMPLETE:250\nEND:VTODO\nEND:VCALENDAR\n", item_kind::task},
  };
  for (const Case& c : cases) {
    const foreign_file file = read_foreign_items(c.text);
    ASSERT_EQ(file.items.size(), 1u) << c.name;
    converted_item out;
    std::string error;
    EXPECT_FALSE(convert_item(file.items[0], c.kind, out, error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

}  // namespace
