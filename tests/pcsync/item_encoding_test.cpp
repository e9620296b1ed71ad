#include <gtest/gtest.h>

#include <string>

#include "gbk_oracle.h"
#include "item_base64.h"
#include "item_date.h"
#include "item_number.h"
#include "item_text.h"
#include "scoped_time_zone.h"

namespace {

using namespace qm::pcsync;
using qm::test::Gbk;
using qm::test::ScopedTimeZone;

TEST(ItemInteger, WritesDigitsAndTrueAsSlash) {
  const struct {
    std::int32_t value;
    const char* text;
  } cases[] = {{0, "0"}, {7, "7"}, {100, "100"}, {2147483647, "2147483647"}, {-1, "/"}, {-12, "/."}};
  for (const auto& c : cases) {
    EXPECT_EQ(encode_integer(c.value), c.text) << c.value;
    EXPECT_EQ(decode_integer(c.text), c.value) << c.text;
  }
}

TEST(ItemInteger, EveryValueReadsBackAsWritten) {
  for (std::int32_t v : {-2147483647 - 1, -1000, -99, -10, -9, -2, 1, 9, 10, 15, 60, 65535}) {
    EXPECT_EQ(decode_integer(encode_integer(v)), v) << v;
  }
}

TEST(ItemInteger, AnyTextReadsWithoutOverflow) {
  EXPECT_EQ(decode_integer(""), 0);
  EXPECT_EQ(decode_integer("99999999999999999999999"), decode_integer("99999999999999999999999"));
  EXPECT_EQ(decode_integer("1a"), 10 + ('a' - '0'));
}

TEST(ItemBase64, EncodesTheStandardVectors) {
  const struct {
    const char* plain;
    const char* encoded;
  } vectors[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"ok", "b2s="}};
  for (const auto& v : vectors) {
    EXPECT_EQ(base64_encode(v.plain), v.encoded);
    EXPECT_EQ(base64_decode(v.encoded), v.plain);
  }
}

TEST(ItemBase64, DecoderSkipsLineBreaksAndWhiteSpace) {
  EXPECT_EQ(base64_decode("\r\n  Zm9v\r\n YmFy\t"), "foobar");
  EXPECT_EQ(base64_decode("Zm9vYg==garbage"), "foob");
  EXPECT_EQ(base64_decode("Zm9vY"), "foo");  // a lone sextet carries no byte
  const std::string binary("\x00\xFF\x80\x7F", 4);
  EXPECT_EQ(base64_decode(base64_encode(binary)), binary);
}

TEST(ItemText, AsciiPassesUnchanged) {
  EXPECT_EQ(wire_from_ansi("Li; Acme\t1"), "Li; Acme\t1");
  EXPECT_EQ(gbk_from_wire("Li; Acme\t1"), "Li; Acme\t1");
}

TEST(ItemText, GbkGoesOnTheWireAsTheDirectUtf8Conversion) {
  const std::string utf8 = "王小明 (研发部) 中文联系人";
  const std::string gbk = Gbk(utf8);
  EXPECT_EQ(wire_from_ansi(gbk), utf8);
  EXPECT_EQ(gbk_from_wire(utf8), gbk);
  EXPECT_EQ(ansi_from_wide(u"王小明"), Gbk("王小明"));
  EXPECT_EQ(wide_from_ansi(Gbk("王小明")), u"王小明");
}

TEST(ItemText, WhatCodePage936CannotHoldBecomesQuestionMarks) {
  EXPECT_EQ(ansi_from_wide(u"a\uD55Cb"), "a?b");            // Hangul
  EXPECT_EQ(gbk_from_wire("a\xED\x95\x9C" "b"), "a?b");     // the same in UTF-8
  EXPECT_EQ(gbk_from_wire("a\xFF" "b"), "a?b");             // not UTF-8 at all
}

// Automation dates of the cases below (days since 30 December 1899).
constexpr double k1980_01_01 = 29221.0;
constexpr double k2008_12_31 = 39813.0;
constexpr double k2008_12_31_0900 = 39813.375;

TEST(ItemDate, LocalFormIsTheLocalTime) {
  ScopedTimeZone zone("Asia/Shanghai");
  EXPECT_EQ(format_local_date(k2008_12_31), "20081231T000000");
  EXPECT_EQ(format_local_date(k2008_12_31_0900), "20081231T090000");
  EXPECT_EQ(format_local_date(k1980_01_01 + (10 * 3600 + 7 * 60 + 59) / 86400.0), "19800101T100759");
  EXPECT_EQ(format_local_date(-1.25), "18991229T060000");
  EXPECT_EQ(format_local_date(0.0), "18991230T000000");
}

TEST(ItemDate, UtcFormIsConvertedFromTheLocalTime) {
  {
    ScopedTimeZone zone("Asia/Shanghai");
    EXPECT_EQ(format_utc_date(k2008_12_31_0900), "20081231T010000Z");
    EXPECT_EQ(format_utc_date(k2008_12_31), "20081230T160000Z");
  }
  {
    ScopedTimeZone zone("UTC");
    EXPECT_EQ(format_utc_date(k2008_12_31_0900), "20081231T090000Z");
  }
}

TEST(ItemDate, ReadsBothFormsBack) {
  ScopedTimeZone zone("Asia/Shanghai");
  double date = -1;
  ASSERT_TRUE(parse_date("20081231T000000", true, date));
  EXPECT_EQ(date, k2008_12_31);
  ASSERT_TRUE(parse_date("20081231T010000Z", true, date));
  EXPECT_EQ(date, k2008_12_31_0900);
  ASSERT_TRUE(parse_date("19800101T000000Z", false, date));  // no conversion asked
  EXPECT_EQ(date, k1980_01_01);
  ASSERT_TRUE(parse_date("20081231T090000X", true, date));   // no "Z": local
  EXPECT_EQ(date, k2008_12_31_0900);
}

TEST(ItemDate, TextOfAnotherShapeIsNoDateAndChangesNothing) {
  for (const char* text : {"", "2008123T000000", "20081231 000000", "20081231T0000000Z",
                           "2008-12-31T00:00", "20081231T00000a", "20081331T000000",
                           "20080230T000000", "20081231T240000", "20081231T006000",
                           "00991231T000000"}) {
    double date = 12345.5;
    EXPECT_FALSE(parse_date(text, true, date)) << text;
    EXPECT_EQ(date, 12345.5) << text;
  }
}

TEST(ItemDate, NoDateRules) {
  EXPECT_TRUE(is_no_date(0.0));
  EXPECT_TRUE(is_no_date(kNoDateDay));
  EXPECT_TRUE(is_no_date(kNoDateDay + 3.5));
  EXPECT_FALSE(is_no_date(k2008_12_31));
  EXPECT_TRUE(is_no_birthday(kNoDateDay));
  EXPECT_TRUE(is_no_birthday(kNoDateDay + 0.5));
  EXPECT_FALSE(is_no_birthday(0.0));
  EXPECT_FALSE(is_no_birthday(kNoDateDay + 1));
  EXPECT_EQ(format_local_date(1e300), "");
}

}  // namespace
