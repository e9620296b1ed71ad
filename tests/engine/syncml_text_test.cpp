#include "syncml_text.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandKindTest, ReceivedCmdTextsMatchByCaseInsensitivePrefix) {
  struct match {
    const char* text;
    wsync_command_kind kind;
  };
  const match cases[] = {
      {"SyncHdr", WSYNC_CMD_SYNCHDR},
      {"synchdr", WSYNC_CMD_SYNCHDR},
      {"SYNCHDR", WSYNC_CMD_SYNCHDR},
      {"SyncHdrX", WSYNC_CMD_SYNCHDR},
      {"Sync", WSYNC_CMD_SYNC},
      {"sync", WSYNC_CMD_SYNC},
      {"SyncH", WSYNC_CMD_SYNC},
      {"Status", WSYNC_CMD_STATUS},
      {"Statusx", WSYNC_CMD_STATUS},
      {"Search", WSYNC_CMD_SEARCH},
      {"Sequence", WSYNC_CMD_SEQUENCE},
      {"Add", WSYNC_CMD_ADD},
      {"add", WSYNC_CMD_ADD},
      {"Alert", WSYNC_CMD_ALERT},
      {"Atomic", WSYNC_CMD_ATOMIC},
      {"Copy", WSYNC_CMD_COPY},
      {"Delete", WSYNC_CMD_DELETE},
      {"Exec", WSYNC_CMD_EXEC},
      {"Get", WSYNC_CMD_GET},
      {"Map", WSYNC_CMD_MAP},
      {"Put", WSYNC_CMD_PUT},
      {"Replace", WSYNC_CMD_REPLACE},
      {"Results", WSYNC_CMD_RESULTS},
      // A text shorter than a name never matches it.
      {"Syn", WSYNC_CMD_NONE},
      {"Stat", WSYNC_CMD_NONE},
      {"Ad", WSYNC_CMD_NONE},
      {"Rep", WSYNC_CMD_NONE},
      {"", WSYNC_CMD_NONE},
      {"Xyz", WSYNC_CMD_NONE},
      {" Add", WSYNC_CMD_NONE},
      {"Map2", WSYNC_CMD_MAP},
  };
  for (const match& c : cases)
    EXPECT_EQ(wsync_match_command(c.text), c.kind) << '"' << c.text << '"';
}

TEST(CommandKindTest, NamesOfEveryKind) {
  const char* names[] = {"SyncHdr", "Add",      "Alert",  "Atomic", "Copy",    "Delete",
                         "Exec",    "Get",      "Map",    "Put",    "Replace", "Results",
                         "Search",  "Sequence", "Status", "Sync"};
  for (int kind = 1; kind <= 16; ++kind) {
    EXPECT_STREQ(wsync_command_name(kind), names[kind - 1]);
    EXPECT_EQ(wsync_match_command(names[kind - 1]), kind);
  }
  EXPECT_EQ(wsync_command_name(0), nullptr);
  EXPECT_EQ(wsync_command_name(17), nullptr);
}

TEST(DecimalNumberTest, OnlyDigitsWithinThirtyTwoBitsAreANumber) {
  struct number {
    const char* text;
    std::uint32_t value;
  };
  const number cases[] = {
      {"0", 0},
      {"7", 7},
      {"007", 7},
      {"200", 200},
      {"8192", 8192},
      {"12a", 0},
      {"a12", 0},
      {"", 0},
      {" 1", 0},
      {"1 ", 0},
      {"+1", 0},
      {"-1", 0},
      {"1.5", 0},
      {"4294967295", 4294967295u},
      {"4294967296", 0},
      {"99999999999999999999999", 0},
      {"0000000000004294967295", 4294967295u},
  };
  for (const number& c : cases)
    EXPECT_EQ(wsync_read_decimal(c.text), c.value) << '"' << c.text << '"';
}

TEST(PrefixMatchTest, ReceivedTextMustBeAtLeastAsLongAsTheName) {
  EXPECT_TRUE(wsync_prefix_matches("contacts", "contacts"));
  EXPECT_TRUE(wsync_prefix_matches("CONTACTS", "contacts"));
  EXPECT_TRUE(wsync_prefix_matches("contacts/extra", "contacts"));
  EXPECT_FALSE(wsync_prefix_matches("contact", "contacts"));
  EXPECT_FALSE(wsync_prefix_matches("", "contacts"));
  EXPECT_FALSE(wsync_prefix_matches("tasks", "contacts"));
  EXPECT_TRUE(wsync_prefix_matches("anything", ""));
  EXPECT_TRUE(wsync_equals_ignore_case("B64", "b64"));
  EXPECT_FALSE(wsync_equals_ignore_case("b64x", "b64"));
}

}  // namespace
