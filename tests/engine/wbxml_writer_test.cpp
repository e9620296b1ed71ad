#include "wbxml_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "wbxml_test_util.h"

using qm::test::hex;
using qm::test::to_hex;

namespace {

struct mb_case {
  std::uint32_t value;
  const char* encoded;
};

class MultiByteIntegerTest : public testing::TestWithParam<mb_case> {};

TEST_P(MultiByteIntegerTest, WritesSevenBitGroupsMostSignificantFirst) {
  wsync_buffer buffer;
  ASSERT_EQ(wbxml_write_mb_u_int32(buffer, GetParam().value), 0);
  EXPECT_EQ(to_hex(buffer), to_hex(hex(GetParam().encoded)));
  EXPECT_EQ(wbxml_mb_u_int32_size(GetParam().value), static_cast<int>(buffer.length));
}

INSTANTIATE_TEST_SUITE_P(Values, MultiByteIntegerTest,
                         testing::Values(mb_case{0, "00"}, mb_case{1, "01"}, mb_case{127, "7F"},
                                         mb_case{128, "81 00"}, mb_case{4051, "9F 53"},
                                         mb_case{4052, "9F 54"}, mb_case{16383, "FF 7F"},
                                         mb_case{16384, "81 80 00"},
                                         mb_case{0xFFFFFFFFu, "8F FF FF FF 7F"}));

TEST(WbxmlWriterTest, SyncmlHeaderIsVersion12PublicIdCharsetAndEmptyStringTable) {
  wsync_buffer buffer;
  ASSERT_EQ(wbxml_write_header(buffer, WBXML_PUBLIC_ID_SYNCML_1_1), 0);
  EXPECT_EQ(to_hex(buffer), "02 9F 53 6A 00");
  buffer.clear();
  ASSERT_EQ(wbxml_write_header(buffer, WBXML_PUBLIC_ID_DEVINF_1_1), 0);
  EXPECT_EQ(to_hex(buffer), "02 9F 54 6A 00");
}

TEST(WbxmlWriterTest, PrimitivesWriteTheirExactBytes) {
  struct primitive {
    const char* name;
    int (*write)(wsync_buffer&);
    const char* expected;
  };
  const primitive cases[] = {
      {"token", [](wsync_buffer& b) { return wbxml_write_token(b, 0x12); }, "12"},
      {"switch page", [](wsync_buffer& b) { return wbxml_write_switch_page(b, 1); }, "00 01"},
      {"inline string", [](wsync_buffer& b) { return wbxml_write_inline_string(b, "ab"); },
       "03 61 62 00"},
      {"empty inline string", [](wsync_buffer& b) { return wbxml_write_inline_string(b, ""); },
       "03 00"},
      {"text ends at a zero byte",
       [](wsync_buffer& b) { return wbxml_write_inline_string(b, std::string_view("a\0b", 3)); },
       "03 61 00"},
      {"number 0", [](wsync_buffer& b) { return wbxml_write_number(b, 0); }, "03 30 00"},
      {"number 200", [](wsync_buffer& b) { return wbxml_write_number(b, 200); }, "03 32 30 30 00"},
      {"largest number", [](wsync_buffer& b) { return wbxml_write_number(b, 4294967295u); },
       "03 34 32 39 34 39 36 37 32 39 35 00"},
      {"opaque",
       [](wsync_buffer& b) {
         const unsigned char data[] = {0x00, 0xFF, 0x03};
         return wbxml_write_opaque(b, data, 3);
       },
       "C3 03 00 FF 03"},
      {"empty opaque", [](wsync_buffer& b) { return wbxml_write_opaque(b, nullptr, 0); }, "C3 00"},
      {"element with content", [](wsync_buffer& b) { return wbxml_write_open(b, 0x2D); }, "6D"},
      {"element without content", [](wsync_buffer& b) { return wbxml_write_empty(b, 0x12); }, "12"},
      {"text element", [](wsync_buffer& b) { return wbxml_write_text_element(b, 0x0B, "7"); },
       "4B 03 37 00 01"},
  };
  for (const primitive& c : cases) {
    wsync_buffer buffer;
    ASSERT_EQ(c.write(buffer), 0) << c.name;
    EXPECT_EQ(to_hex(buffer), to_hex(hex(c.expected))) << c.name;
  }
}

TEST(WbxmlWriterTest, OpaqueLengthAbove127TakesTwoBytes) {
  wsync_buffer buffer;
  const std::string data(200, 'x');
  ASSERT_EQ(wbxml_write_opaque(buffer, data.data(), 200), 0);
  ASSERT_EQ(buffer.length, 3u + 200u);
  EXPECT_EQ(to_hex(buffer.data, 3), "C3 81 48");
}

TEST(WsyncBufferTest, ReserveGrowsByWholeSteps) {
  wsync_buffer buffer;
  ASSERT_EQ(buffer.create(8704), 0);
  EXPECT_EQ(buffer.capacity, 8704u);
  buffer.length = 8704 - 150;
  ASSERT_EQ(buffer.reserve(200), 0);  // 50 missing: one step of 768
  EXPECT_EQ(buffer.capacity, 8704u + 768u);
  ASSERT_EQ(buffer.reserve(100), 0);  // free already
  EXPECT_EQ(buffer.capacity, 8704u + 768u);
  buffer.length = buffer.capacity;
  ASSERT_EQ(buffer.reserve(2048, 2048), 0);
  EXPECT_EQ(buffer.capacity, 8704u + 768u + 2048u);
  buffer.length = buffer.capacity - 10;
  ASSERT_EQ(buffer.reserve(2000, 2000), 0);  // 1990 missing: one step of 2000
  EXPECT_EQ(buffer.capacity, 8704u + 768u + 2048u + 2000u);
  buffer.length = buffer.capacity;
  ASSERT_EQ(buffer.reserve(1600), 0);  // 1600 missing: three steps of 768
  EXPECT_EQ(buffer.capacity, 8704u + 768u + 2048u + 2000u + 3 * 768u);
}

TEST(WsyncBufferTest, AppendBeyondCapacityKeepsEarlierBytes) {
  wsync_buffer buffer;
  ASSERT_EQ(buffer.create(4), 0);
  const std::string text = "0123456789";
  ASSERT_EQ(buffer.append(text.data(), 10), 0);
  ASSERT_EQ(buffer.append_byte('!'), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data), buffer.length), "0123456789!");
  EXPECT_EQ(buffer.capacity, 4u + 768u);
}

TEST(WsyncBufferTest, GrowingPastTheMaximumIsAMemoryFailureAndKeepsTheContent) {
  wsync_buffer buffer;
  buffer.max_capacity = 1000;
  ASSERT_EQ(buffer.create(800), 0);
  ASSERT_EQ(buffer.append("abc", 3), 0);
  EXPECT_EQ(buffer.reserve(900), WSYNC_WRITE_NO_MEMORY);
  EXPECT_EQ(wbxml_write_opaque(buffer, std::string(900, 'x').data(), 900), WSYNC_WRITE_NO_MEMORY);
  EXPECT_EQ(wbxml_write_inline_string(buffer, std::string(900, 'x')), WSYNC_WRITE_NO_MEMORY);
  EXPECT_EQ(buffer.length, 3u);
  EXPECT_EQ(buffer.capacity, 800u);
  EXPECT_EQ(buffer.create(2000), WSYNC_WRITE_NO_MEMORY);
}

}  // namespace
