#include "item_match.h"

#include <gtest/gtest.h>

#include "vobject.h"

namespace qm::service {
namespace {

TEST(ItemMatchTest, TextsOfTheSameItemMatch) {
  struct Pair {
    const char* a;
    const char* b;
    const char* why;
  };
  const Pair pairs[] = {
      {"BEGIN:VCARD\r\nVERSION:2.1\r\nN:Doe;John\r\nTEL;CELL:1\r\nEND:VCARD",
       "begin:vcard\nTEL;CELL:1\nn:Doe;John;;;\nend:vcard\n", "order, case, line ends, trailing components"},
      {"BEGIN:VCARD\r\nN:Doe;John\r\nNOTE;ENCODING=QUOTED-PRINTABLE:a=0D=0Ab=\r\nc\r\nEND:VCARD",
       "BEGIN:VCARD\r\nN:Doe;John\r\nNOTE:a\\nbc\r\nEND:VCARD", "quoted-printable with a soft break"},
      {"BEGIN:VCARD\r\nN:Doe;John\r\nNOTE;ENCODING=BASE64;CHARSET=UTF8:\r\n  aGVsbG8g\r\n  d29ybGQ=\r\n\r\nEND:VCARD",
       "BEGIN:VCARD\r\nN:Doe;John\r\nNOTE:hello world\r\nEND:VCARD", "base64 body over folded lines"},
      {"BEGIN:VCARD\r\nN:Doe;John\r\nTEL;WORK;VOICE:2\r\nEND:VCARD",
       "BEGIN:VCARD\r\nN:Doe;John\r\nTEL;TYPE=voice,work:2\r\nEND:VCARD", "bare and TYPE= parameters"},
      {"BEGIN:VCARD\r\nVERSION:2.1\r\nN:Doe;John\r\nEND:VCARD",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nREV:2024\r\nUID:x\r\nPRODID:p\r\nX-IRMC-LUID:9\r\nN:Doe;John\r\nFN:John Doe\r\n"
       "TITLE:\r\nGEO:;\r\nADR:;;;;;;\r\nX-EVOLUTION-FILE-AS:Doe\r\nEND:VCARD",
       "stamps, empty properties and a derived FN"},
      {"BEGIN:VCARD\r\nN:Doe;John\r\nTEL:1\r\nEND:VCARD", "BEGIN:VCARD\r\nN:Doe;Jo\r\n hn\r\nTEL:1\r\nEND:VCARD",
       "folded line"},
      {"BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nSUMMARY:Meet\r\nDTSTART:20240105T100000Z\r\nEND:VEVENT\r\n"
       "END:VCALENDAR",
       "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nTZ:+00:00\r\nDAYLIGHT:FALSE\r\nBEGIN:VEVENT\r\nLAST-MODIFIED:20261213T0Z\r\n"
       "DTSTAMP:1\r\nSEQUENCE:2\r\nSUMMARY:Meet\r\nDESCRIPTION:Meet\r\nDTSTART:20240105T100000Z\r\nEND:VEVENT\r\n"
       "END:VCALENDAR",
       "calendar stamps, time zone and a DESCRIPTION repeating the SUMMARY"},
  };
  for (const Pair& p : pairs) {
    EXPECT_EQ(normalise_item(p.a), normalise_item(p.b)) << p.why;
    EXPECT_EQ(match_key_of(normalise_item(p.a)), match_key_of(normalise_item(p.b))) << p.why;
  }
}

TEST(ItemMatchTest, RealDifferencesDoNotMatch) {
  struct Pair {
    const char* a;
    const char* b;
  };
  const Pair pairs[] = {
      {"BEGIN:VCARD\r\nN:Doe;John\r\nTEL:1\r\nEND:VCARD", "BEGIN:VCARD\r\nN:Doe;John\r\nTEL:2\r\nEND:VCARD"},
      {"BEGIN:VCARD\r\nN:Doe;John\r\nEND:VCARD", "BEGIN:VCARD\r\nN:Doe;Jane\r\nEND:VCARD"},
      {"BEGIN:VCARD\r\nN:Doe;John\r\nTEL;HOME:1\r\nEND:VCARD", "BEGIN:VCARD\r\nN:Doe;John\r\nTEL;WORK:1\r\nEND:VCARD"},
      {"BEGIN:VCARD\r\nN:Doe;John\r\nEND:VCARD", "BEGIN:VCARD\r\nN:Doe;John\r\nEMAIL:j@d\r\nEND:VCARD"},
      {"BEGIN:VCARD\r\nFN:John\r\nEND:VCARD", "BEGIN:VCARD\r\nFN:Johnny\r\nEND:VCARD"},
      {"BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:A\r\nEND:VEVENT\r\nEND:VCALENDAR",
       "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nSUMMARY:A\r\nEND:VTODO\r\nEND:VCALENDAR"},
      {"BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:A\r\nDESCRIPTION:B\r\nEND:VEVENT\r\nEND:VCALENDAR",
       "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:A\r\nEND:VEVENT\r\nEND:VCALENDAR"},
      {"plain text one", "plain text two"},
  };
  for (const Pair& p : pairs) EXPECT_NE(normalise_item(p.a), normalise_item(p.b)) << p.a << " / " << p.b;
}

TEST(VObjectTest, FilesSplitIntoItemsOfTheirType) {
  const char* file =
      "BEGIN:VCARD\nVERSION:2.1\nN:A;B\nEND:VCARD\n\nnoise between\r\nBEGIN:VCARD\r\nN:C;D\r\nEND:VCARD\r\n"
      "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nSUMMARY:E\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR";
  std::vector<std::string> items = split_vobjects(file);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0], "BEGIN:VCARD\r\nVERSION:2.1\r\nN:A;B\r\nEND:VCARD");
  EXPECT_EQ(vobject_content_type(items[0]), "text/x-vcard");
  EXPECT_EQ(vobject_content_type(items[2]), "text/x-vcalendar");
  EXPECT_EQ(vobject_content_type(items[3]), "text/calendar");
  EXPECT_EQ(vobject_content_type("hello"), "");
  std::vector<VProperty> props = parse_vobject("BEGIN:VCARD\r\nitem1.TEL;TYPE=\"a;b\":1:2\r\nEND:VCARD");
  ASSERT_EQ(props.size(), 3u);
  EXPECT_EQ(props[1].group, "item1");
  EXPECT_EQ(props[1].name, "TEL");
  ASSERT_EQ(props[1].params.size(), 1u);
  EXPECT_EQ(props[1].params[0].second, "a;b");
  EXPECT_EQ(props[1].value, "1:2");
}

}  // namespace
}  // namespace qm::service
