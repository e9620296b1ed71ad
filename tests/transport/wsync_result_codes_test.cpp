#include "wsync_result_codes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "language_library.h"

namespace {

struct CodeText {
  std::uint32_t code;
  int row;
  const char* english;
};

// Every code the engine raises, its row and the English text of that row.
constexpr CodeText kExpected[] = {
    {0xC012, 67, "Account is empty"},
    {0xC013, 68, "Password is empty"},
    {0xC014, 69, "Sync Server address is empty"},
    {0xC015, 70, "Device Unique ID is empty"},
    {0xC016, 71, "Local database target address is empty"},
    {0xC019, 74, "database record file address is empty"},
    {0xC01B, 76, "Accepted database is empty"},
    {0xB018, 73, "User was empty"},
    {0xB01A, 75, "database Local ID is added sync setting"},
    {0xC002, 53, "Authentication failure"},
    {0xC003, 54, "Authentication failure, account not exist or unactive"},
    {0xC004, 55,
     "Remote database name is invalid, please check the configuration, or get correct the "
     "database name from Operator"},
    {0xB001, 52, "Target not found, SyncML Logic error in Server side."},
    {0xB005, 56, "Size of BLOB does not match"},
    {0xB006, 57, "BLOB accepted error"},
    {0xB008, 59, "Size of WEB package that Server can accepted is too small."},
    {0xB009, 60, "Server SyncML Protocol Logical error"},
    {0xB00A, 61, "Version is illegal or imported string is not WBXML format TEXT"},
    {0xB00B, 62, "wbxml is not using UTF-8 Code"},
    {0xB00D, 64, "wbxml format error, not the correct WMXML TEXT"},
    {0xA010, 46, "memory not enough"},
    {0xA011, 51, "Unknow error"},
    {0xBC01, 77, "received data failure, the connection was disconnet or network problem"},
    {0xBC02, 78, "sent data failure, the connection was disconnet or network problem"},
    {0xBC03, 79, "not HTTP Protocol in accepted data"},
    {0xCC04, 80, "DNS not found or connect fail to the server"},
    {0xBC05, 81, "URL format Illeagl"},
    {0xBC06, 82, "connect was reset ( Remode server disconnet or local network disconnet )"},
    {0xAC07, 83, "socket connection timeout"},
    {0xBC08, 84, "SyncML not support by this Server"},
    {0xCC0A, 51, "Unknow error"},
    {0xCC09, 85, "Local Sync error"},
};

TEST(ResultCodes, EveryEngineCodeHasItsRowAndEnglishText) {
  GetStringFunction get_string = qm::test::LoadGetString();
  ASSERT_NE(get_string, nullptr);
  for (const CodeText& expected : kExpected) {
    SCOPED_TRACE(testing::Message() << std::hex << expected.code);
    const wsync_result_code* entry = wsync_find_result_code(expected.code);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->code, expected.code);
    EXPECT_FALSE(entry->family);
    EXPECT_EQ(entry->row, expected.row);
    EXPECT_EQ(wsync_result_text_row(expected.code), expected.row);
    EXPECT_STREQ(get_string(1, entry->row), expected.english);
    EXPECT_NE(std::string(entry->meaning), "");
    EXPECT_NE(std::string(entry->raised_by), "");
  }
}

TEST(ResultCodes, TableHoldsExactlyTheEngineCodesOnce) {
  std::set<std::uint32_t> listed;
  for (const wsync_result_code& entry : wsync_result_codes()) {
    EXPECT_TRUE(listed.insert(entry.code).second) << std::hex << entry.code;
    if (!entry.family) {
      EXPECT_EQ(entry.row, wsync_result_text_row(entry.code));
    }
  }
  std::set<std::uint32_t> expected{WSYNC_ERROR_ADAPTER_BASE};
  for (const CodeText& code : kExpected) expected.insert(code.code);
  EXPECT_EQ(listed, expected);
}

TEST(ResultCodes, AdapterFailuresFormAFamilyWhoseTextFollowsTheDetail) {
  const wsync_result_code* entry = wsync_find_result_code(0x7D02);
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->family);
  EXPECT_EQ(entry->code, WSYNC_ERROR_ADAPTER_BASE);
  EXPECT_EQ(entry, wsync_find_result_code(0x7005));
  EXPECT_EQ(wsync_result_text_row(0x7D02), 51);  // 3330: "Unknow error"
  EXPECT_EQ(wsync_result_text_row(0x7005), 56);
  EXPECT_EQ(wsync_find_result_code(0x17002), nullptr);
}

TEST(ResultCodes, RowsByDetailNumber) {
  struct Case {
    std::uint32_t code;
    int row;
  };
  const Case cases[] = {
      {0x0001, 52}, {0xB00F, 66}, {0x0010, 46},     {0x0011, 51}, {0xC012, 67},
      {0x001B, 76}, {0x001C, 51}, {0x0C00, 51},     {0x0C01, 77}, {0xCC09, 85},
      {0xCC0A, 51}, {0x0000, 51}, {0xF3010000, 51},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wsync_result_text_row(c.code), c.row) << std::hex << c.code;
  }
}

TEST(ResultCodes, DetailsWithTextsButNoCodeHaveTheirRows) {
  GetStringFunction get_string = qm::test::LoadGetString();
  ASSERT_NE(get_string, nullptr);
  EXPECT_STREQ(get_string(1, wsync_result_text_row(7)), "Server sapce is full");
  EXPECT_STREQ(get_string(1, wsync_result_text_row(12)),
               "wbxml publicid error,not the WBXML TEXT for SyncML");
  EXPECT_STREQ(get_string(1, wsync_result_text_row(14)),
               "syncml format error, not the correct SyncML TEXT");
  EXPECT_STREQ(get_string(1, wsync_result_text_row(15)), "syncml Incomplete");
  EXPECT_STREQ(get_string(1, wsync_result_text_row(23)), "Local database ID is empty");
  EXPECT_STREQ(get_string(1, wsync_result_text_row(0xC09)), "Local Sync error");
}

TEST(ResultCodes, CategoriesAndDetails) {
  EXPECT_EQ(wsync_result_category(WSYNC_ERROR_TIMEOUT), WSYNC_CATEGORY_INTERNAL);
  EXPECT_EQ(wsync_result_category(WSYNC_ERROR_NOT_HTTP), WSYNC_CATEGORY_PROTOCOL);
  EXPECT_EQ(wsync_result_category(WSYNC_ERROR_NOT_CONNECTED), WSYNC_CATEGORY_SETUP);
  EXPECT_EQ(wsync_result_category(0x7D02), WSYNC_CATEGORY_ADAPTER);
  EXPECT_EQ(wsync_result_detail(WSYNC_ERROR_HTTP_STATUS), 0xC08u);
}

}  // namespace
