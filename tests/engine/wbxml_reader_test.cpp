#include "wbxml_reader.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "wbxml_test_util.h"

using qm::test::bytes;
using qm::test::cat;
using qm::test::hex;
using qm::test::str;

namespace {

// Records the reader's calls as text: "+page:tag", "=text", "-page:tag".
class recorder : public wbxml_element_handler {
 public:
  explicit recorder(const bytes& data, int fail_on_start = 0) : data_(data), fail_(fail_on_start) {}

  int element_start(const wbxml_element& e) override {
    calls.push_back("+" + std::to_string(e.page) + ":" + std::to_string(e.tag) +
                    (e.has_content ? "" : "/") + "@" + std::to_string(e.depth));
    ++starts_;
    return (fail_ != 0 && starts_ == fail_) ? 77 : 0;
  }
  int element_content(const wbxml_element& e) override {
    calls.push_back("=" +
                    std::string(reinterpret_cast<const char*>(data_.data()) + e.content_position,
                                e.content_length));
    return 0;
  }
  int element_end(const wbxml_element& e) override {
    calls.push_back("-" + std::to_string(e.page) + ":" + std::to_string(e.tag));
    return 0;
  }

  std::vector<std::string> calls;

 private:
  const bytes& data_;
  int fail_;
  int starts_ = 0;
};

int read(const bytes& data) {
  recorder handler(data);
  wbxml_reader reader;
  return reader.read(data.data(), data.size(), handler);
}

const bytes kHeader = hex("02 9F 53 6A 00");

bytes nested(int depth) {
  bytes out = kHeader;
  for (int i = 0; i < depth; ++i) out.push_back(0x6D);
  for (int i = 0; i < depth; ++i) out.push_back(0x01);
  return out;
}

struct result_case {
  const char* name;
  bytes document;
  int result;
};

class WbxmlReaderResultTest : public testing::TestWithParam<result_case> {};

TEST_P(WbxmlReaderResultTest, GivesItsResult) {
  EXPECT_EQ(read(GetParam().document), GetParam().result) << GetParam().name;
}

// The public id text with its zero byte: the string table of a document
// that names its public id through the table.
const bytes kSyncmlPublicIdText = [] {
  bytes out;
  for (char c : std::string_view("-//SYNCML//DTD SyncML 1.1//EN")) {
    out.push_back(static_cast<unsigned char>(c));
  }
  out.push_back(0x00);
  return out;
}();

INSTANTIATE_TEST_SUITE_P(
    Cases, WbxmlReaderResultTest,
    testing::Values(
        result_case{"smallest document", hex("02 9F 53 6A 00 6D 01"), WBXML_OK},
        result_case{"root without content", hex("02 9F 53 6A 00 2D"), WBXML_OK},
        result_case{"version byte 0", hex("00 9F 53 6A 00 6D 01"), WBXML_OK},
        result_case{"version byte 3", hex("03 9F 53 6A 00 6D 01"), WBXML_OK},
        result_case{"version byte 4", hex("04 9F 53 6A 00 6D 01"), WBXML_BAD_VERSION},
        result_case{"XML text", bytes{'<', '?', 'x', 'm', 'l'}, WBXML_BAD_VERSION},
        result_case{"any public id", hex("02 01 6A 00 6D 01"), WBXML_OK},
        result_case{"public id through the string table",
                    cat({hex("02 00 00 6A 1E"), kSyncmlPublicIdText, hex("6D 01")}), WBXML_OK},
        result_case{"charset 4", hex("02 9F 53 04 00 6D 01"), WBXML_BAD_CHARSET},
        result_case{"charset 0", hex("02 9F 53 00 00 6D 01"), WBXML_BAD_CHARSET},
        result_case{"19 levels", nested(19), WBXML_OK},
        result_case{"20 levels", nested(20), WBXML_TOO_DEEP},
        result_case{"20th level without content", cat({kHeader, bytes(19, 0x6D), hex("2D")}),
                    WBXML_TOO_DEEP},
        result_case{"zero byte after the root", hex("02 9F 53 6A 00 6D 01 00"), WBXML_UNEXPECTED},
        result_case{"second root", hex("02 9F 53 6A 00 6D 01 6D 01"), WBXML_UNEXPECTED},
        result_case{"empty input", bytes{}, WBXML_TRUNCATED},
        result_case{"version byte only", hex("02"), WBXML_TRUNCATED},
        result_case{"public id cut", hex("02 9F"), WBXML_TRUNCATED},
        result_case{"header without body", kHeader, WBXML_TRUNCATED},
        result_case{"root not closed", hex("02 9F 53 6A 00 6D"), WBXML_TRUNCATED},
        result_case{"public id above 32 bits", hex("02 90 80 80 80 00 6A 00 6D 01"),
                    WBXML_TRUNCATED},
        result_case{"integer of six bytes", hex("02 81 80 80 80 80 00 6A 00 6D 01"),
                    WBXML_TRUNCATED},
        result_case{"largest 32-bit integer", hex("02 8F FF FF FF 7F 6A 00 6D 01"), WBXML_OK},
        result_case{"string table past the end", hex("02 9F 53 6A 10 61"), WBXML_TRUNCATED},
        result_case{"string table of all that is left", hex("02 9F 53 6A 02 6D 01"),
                    WBXML_TRUNCATED},
        result_case{"string-table offset at the table's end",
                    hex("02 9F 53 6A 03 61 62 00 6D 83 03 01"), WBXML_TRUNCATED},
        result_case{"string-table offset far past the table",
                    hex("02 9F 53 6A 03 61 62 00 6D 83 8F FF FF FF 7F 01"), WBXML_TRUNCATED},
        result_case{"string-table offset inside the table",
                    hex("02 9F 53 6A 03 61 62 00 6D 83 02 01"), WBXML_OK},
        result_case{"string-table reference without a table", hex("02 9F 53 6A 00 6D 83 00 01"),
                    WBXML_TRUNCATED},
        result_case{"switch page as the last byte", hex("02 9F 53 6A 00 6D 00"), WBXML_TRUNCATED},
        result_case{"inline string without its zero byte", hex("02 9F 53 6A 00 6D 03 61 62"),
                    WBXML_TRUNCATED},
        result_case{"opaque longer than the data", hex("02 9F 53 6A 00 6D C3 05 61 62 01"),
                    WBXML_TRUNCATED},
        result_case{"opaque of the largest length", hex("02 9F 53 6A 00 6D C3 8F FF FF FF 7F 01"),
                    WBXML_TRUNCATED},
        result_case{"opaque length cut", hex("02 9F 53 6A 00 6D C3 8F"), WBXML_TRUNCATED},
        result_case{"opaque swallowing the END", hex("02 9F 53 6A 00 6D C3 01 01"),
                    WBXML_TRUNCATED},
        result_case{"END before any element", hex("02 9F 53 6A 00 01"), WBXML_UNEXPECTED},
        result_case{"string before the root", hex("02 9F 53 6A 00 03 61 00 6D 01"),
                    WBXML_UNEXPECTED},
        result_case{"ENTITY", hex("02 9F 53 6A 00 6D 02 41 01"), WBXML_UNEXPECTED},
        result_case{"LITERAL", hex("02 9F 53 6A 00 6D 04 00 01"), WBXML_UNEXPECTED},
        result_case{"EXT_I_0", hex("02 9F 53 6A 00 6D 40 61 00 01"), WBXML_UNEXPECTED},
        result_case{"PI", hex("02 9F 53 6A 00 6D 43 01 01"), WBXML_UNEXPECTED},
        result_case{"LITERAL_C", hex("02 9F 53 6A 00 6D 44 00 01"), WBXML_UNEXPECTED},
        result_case{"EXT_T_0", hex("02 9F 53 6A 00 6D 80 00 01"), WBXML_UNEXPECTED},
        result_case{"LITERAL_A", hex("02 9F 53 6A 00 6D 84 00 01 01"), WBXML_UNEXPECTED},
        result_case{"EXT_0", hex("02 9F 53 6A 00 6D C0 01"), WBXML_UNEXPECTED},
        result_case{"LITERAL_AC", hex("02 9F 53 6A 00 6D C4 00 01 01"), WBXML_UNEXPECTED},
        result_case{"attribute list with every value form",
                    hex("02 9F 53 6A 02 74 00 ED 05 03 78 00 83 00 C3 01 79 85 01 01"), WBXML_OK},
        result_case{"attributes on an element without content", hex("02 9F 53 6A 00 AD 05 01"),
                    WBXML_OK},
        result_case{"attribute list with a page switch", hex("02 9F 53 6A 00 ED 00 01 05 01 01"),
                    WBXML_UNEXPECTED},
        result_case{"attribute list with LITERAL", hex("02 9F 53 6A 00 ED 04 00 01 01"),
                    WBXML_UNEXPECTED},
        result_case{"attribute list running out", hex("02 9F 53 6A 00 ED 05 03 78"),
                    WBXML_TRUNCATED},
        result_case{"attribute string-table offset past the table",
                    hex("02 9F 53 6A 00 ED 83 00 01 01"), WBXML_TRUNCATED}),
    [](const testing::TestParamInfo<result_case>& info) {
      std::string name;
      for (const char* c = info.param.name; *c != 0; ++c) {
        name += (std::isalnum(static_cast<unsigned char>(*c)) != 0) ? *c : '_';
      }
      return name;
    });

TEST(WbxmlReaderTest, ReportsStartsContentsAndEndsInDocumentOrder) {
  // <SyncML><SyncHdr><VerDTD>1.1</VerDTD><MetInf:Type>t</MetInf:Type></SyncHdr><Final/></SyncML>
  const bytes data = cat({kHeader, hex("6D 6C 71"), str("1.1"), hex("01 00 01 53"), str("t"),
                          hex("01 00 00 01 12 01")});
  recorder handler(data);
  wbxml_reader reader;
  ASSERT_EQ(reader.read(data.data(), data.size(), handler), WBXML_OK);
  const std::vector<std::string> expected = {"+0:45@1", "+0:44@2",  "+0:49@3", "=1.1",
                                             "-0:49",   "+1:19@3",  "=t",      "-1:19",
                                             "-0:44",   "+0:18/@2", "-0:18",   "-0:45"};
  EXPECT_EQ(handler.calls, expected);
  EXPECT_EQ(reader.position, data.size());
}

TEST(WbxmlReaderTest, StringTableContentIsCutAtTheTableEnd) {
  // Table "ab\0cd" (no zero after cd); references at 0 and 3.
  const bytes data = hex("02 9F 53 6A 05 61 62 00 63 64 6D 6B 83 00 01 6B 83 03 01 01");
  recorder handler(data);
  wbxml_reader reader;
  ASSERT_EQ(reader.read(data.data(), data.size(), handler), WBXML_OK);
  EXPECT_EQ(handler.calls[2], "=ab");
  EXPECT_EQ(handler.calls[5], "=cd");
}

TEST(WbxmlReaderTest, OpaqueContentMayHoldZeroBytes) {
  const bytes data = cat({kHeader, hex("6D 4F C3 03 00 41 00 01 01")});
  struct capture : wbxml_element_handler {
    int element_start(const wbxml_element&) override { return 0; }
    int element_content(const wbxml_element& e) override {
      kind = e.content_kind;
      position = e.content_position;
      length = e.content_length;
      return 0;
    }
    int element_end(const wbxml_element&) override { return 0; }
    int kind = 0;
    std::uint32_t position = 0, length = 0;
  } handler;
  wbxml_reader reader;
  ASSERT_EQ(reader.read(data.data(), data.size(), handler), WBXML_OK);
  EXPECT_EQ(handler.kind, WBXML_OPAQUE);
  EXPECT_EQ(handler.position, 9u);
  EXPECT_EQ(handler.length, 3u);
}

TEST(WbxmlReaderTest, HeaderFieldsAreRetained) {
  const bytes data = cat({hex("03 00 00 6A 1E"), kSyncmlPublicIdText, hex("6D 01")});
  recorder handler(data);
  wbxml_reader reader;
  ASSERT_EQ(reader.read(data.data(), data.size(), handler), WBXML_OK);
  EXPECT_EQ(reader.header.version, 3);
  EXPECT_TRUE(reader.header.public_id_in_table);
  EXPECT_EQ(reader.header.public_id_index, 0u);
  EXPECT_EQ(reader.header.charset, 106u);
  EXPECT_EQ(reader.header.string_table_position, 5u);
  EXPECT_EQ(reader.header.string_table_length, 30u);
}

TEST(WbxmlReaderTest, HandlerFailureStopsTheWalkAsUnexpected) {
  const bytes data = cat({kHeader, hex("6D 6C 01 6B 01 01")});
  recorder handler(data, 2);
  wbxml_reader reader;
  EXPECT_EQ(reader.read(data.data(), data.size(), handler), WBXML_UNEXPECTED);
  EXPECT_EQ(reader.handler_result, 77);
  EXPECT_EQ(handler.calls.size(), 2u);  // nothing after the refused start
  EXPECT_EQ(reader.position, 6u);
}

TEST(WbxmlReaderTest, CodePageSwitchAppliesToFollowingTokens) {
  const bytes data = cat({kHeader, hex("6D 00 01 53"), str("x"), hex("01 13 00 00 5A 01 01")});
  recorder handler(data);
  wbxml_reader reader;
  ASSERT_EQ(reader.read(data.data(), data.size(), handler), WBXML_OK);
  const std::vector<std::string> expected = {"+0:45@1", "+1:19@2", "=x",    "-1:19", "+1:19/@2",
                                             "-1:19",   "+0:26@2", "-0:26", "-0:45"};
  EXPECT_EQ(handler.calls, expected);
}

}  // namespace
