#include "syncml_builder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "wbxml_test_util.h"
#include "wsync_auth.h"

using qm::test::bytes;
using qm::test::cat;
using qm::test::hex;
using qm::test::str;
using qm::test::to_hex;

namespace {

wsync_builder make_builder() {
  wsync_builder builder;
  builder.server_url = "http://h/sync";
  builder.device_id = "dev1";
  builder.server_msg_id = "2";
  builder.next_cmd_id = 5;
  builder.next_msg_id = 3;
  return builder;
}

const bytes kEnd = hex("01");

// <tag><LocURI>uri</LocURI></tag>
bytes location(const char* tag_hex, const char* uri) {
  return cat({hex(tag_hex), hex("57"), str(uri), kEnd, kEnd});
}

struct writer_case {
  const char* name;
  std::function<int(wsync_builder&)> write;
  bytes expected;
};

const bytes kHdrStart = cat({hex("6C 71"),
                             str("1.1"),
                             kEnd,
                             hex("72"),
                             str("SyncML/1.1"),
                             kEnd,
                             hex("65"),
                             str("1"),
                             kEnd,
                             hex("5B"),
                             str("3"),
                             kEnd,
                             location("6E", "http://h/sync"),
                             hex("67 57"),
                             str("dev1"),
                             kEnd,
                             hex("56"),
                             str("bob"),
                             kEnd,
                             kEnd});
const bytes kHdrMeta =
    cat({hex("5A 00 01 4C"), str("8192"), kEnd, hex("55"), str("32768"), kEnd, hex("00 00 01")});
const bytes kCred =
    cat({hex("4E 5A 00 01 47"), str("b64"), kEnd, hex("53"), str("syncml:auth-basic"), kEnd,
         hex("00 00 01 4F"), str("Ym9iOnB3"), kEnd, kEnd});
const bytes kCmdId5 = cat({hex("4B"), str("5"), kEnd});
const bytes kVcardMeta = cat({hex("5A 00 01 53"), str("text/x-vcard"), kEnd, hex("00 00 01")});

std::vector<writer_case> writer_cases() {
  const wsync_cred_out basic{AUTH_BASIC, "Ym9iOnB3"};
  return {
      {"document start", [](wsync_builder& b) { return wsync_write_document_start(b); },
       hex("02 9F 53 6A 00")},
      {"SyncML", [](wsync_builder& b) { return wsync_write_syncml_start(b); }, hex("6D")},
      {"SyncBody", [](wsync_builder& b) { return wsync_write_body_start(b); }, hex("6B")},
      {"SyncHdr without Cred",
       [](wsync_builder& b) { return wsync_write_sync_hdr(b, "bob", nullptr); },
       cat({kHdrStart, kHdrMeta, kEnd})},
      {"SyncHdr with Cred",
       [basic](wsync_builder& b) { return wsync_write_sync_hdr(b, "bob", &basic); },
       cat({kHdrStart, kCred, kHdrMeta, kEnd})},
      {"Cred MD5",
       [](wsync_builder& b) {
         return wsync_write_cred(b, wsync_cred_out{AUTH_MD5, "abc="});
       },
       cat({hex("4E 5A 00 01 47"), str("b64"), kEnd, hex("53"), str("syncml:auth-md5"), kEnd,
            hex("00 00 01 4F"), str("abc="), kEnd, kEnd})},
      {"Cred of the service's scheme",
       [](wsync_builder& b) {
         return wsync_write_cred(b, wsync_cred_out{AUTH_QUMO, "x"});
       },
       cat({hex("4E 5A 00 01 47"), str("b64"), kEnd, hex("53"), str("syncml:auth-qumo1.0"), kEnd,
            hex("00 00 01 4F"), str("x"), kEnd, kEnd})},
      {"CmdID", [](wsync_builder& b) { return wsync_write_cmd_id(b); }, kCmdId5},
      {"Target", [](wsync_builder& b) { return wsync_write_target(b, "x"); }, location("6E", "x")},
      {"Source", [](wsync_builder& b) { return wsync_write_source(b, "y"); }, location("67", "y")},
      {"Alert 222", [](wsync_builder& b) { return wsync_write_alert(b, 222); },
       cat({hex("46"), kCmdId5, hex("4F"), str("222"), kEnd, hex("54"),
            location("6E", "http://h/sync"), location("67", "dev1"), kEnd, kEnd})},
      {"Alert of a store",
       [](wsync_builder& b) {
         return wsync_write_store_alert(b, 200, "cont", "contacts", 100, 200);
       },
       cat({hex("46"),
            kCmdId5,
            hex("4F"),
            str("200"),
            kEnd,
            hex("54"),
            location("6E", "cont"),
            location("67", "contacts"),
            hex("5A 00 01 45 4A"),
            str("100"),
            kEnd,
            hex("4F"),
            str("200"),
            kEnd,
            kEnd,
            hex("55"),
            str("32768"),
            kEnd,
            hex("00 00 01"),
            kEnd,
            kEnd})},
      {"Alert of a store without last anchor",
       [](wsync_builder& b) { return wsync_write_store_alert(b, 201, "cont", "contacts", 0, 200); },
       cat({hex("46"), kCmdId5, hex("4F"), str("201"), kEnd, hex("54"), location("6E", "cont"),
            location("67", "contacts"), hex("5A 00 01 45 4F"), str("200"), kEnd, kEnd, hex("55"),
            str("32768"), kEnd, hex("00 00 01"), kEnd, kEnd})},
      {"Alert of a store without anchors",
       [](wsync_builder& b) { return wsync_write_store_alert(b, 201, "cont", "contacts", 0, 0); },
       cat({hex("46"), kCmdId5, hex("4F"), str("201"), kEnd, hex("54"), location("6E", "cont"),
            location("67", "contacts"), hex("5A 00 01 05 55"), str("32768"), kEnd, hex("00 00 01"),
            kEnd, kEnd})},
      {"Status of the header",
       [](wsync_builder& b) {
         return wsync_write_status(b, {WSYNC_CMD_SYNCHDR, {}, "http://c", "srv", 200});
       },
       cat({hex("69"),       kCmdId5, hex("5C"), str("2"),       kEnd, hex("4C"),
            str("0"),        kEnd,    hex("4A"), str("SyncHdr"), kEnd, hex("6F"),
            str("http://c"), kEnd,    hex("68"), str("srv"),     kEnd, hex("4F"),
            str("200"),      kEnd,    kEnd})},
      {"Status of an Alert without refs",
       [](wsync_builder& b) {
         return wsync_write_status(b, {WSYNC_CMD_ALERT, "3", {}, {}, 500});
       },
       cat({hex("69"), kCmdId5, hex("5C"), str("2"), kEnd, hex("4C"), str("3"), kEnd, hex("4A"),
            str("Alert"), kEnd, hex("4F"), str("500"), kEnd, kEnd})},
      {"item Status with the server id",
       [](wsync_builder& b) {
         return wsync_write_item_status(b, {WSYNC_CMD_ADD, "7", "l1", "s1", 201});
       },
       cat({hex("69"), kCmdId5, hex("5C"), str("2"), kEnd, hex("4C"), str("7"), kEnd, hex("4A"),
            str("Add"), kEnd, hex("68"), str("s1"), kEnd, hex("4F"), str("201"), kEnd, kEnd})},
      {"item Status with only the local id",
       [](wsync_builder& b) {
         return wsync_write_item_status(b, {WSYNC_CMD_REPLACE, "8", "l1", {}, 200});
       },
       cat({hex("69"), kCmdId5, hex("5C"), str("2"), kEnd, hex("4C"), str("8"), kEnd, hex("4A"),
            str("Replace"), kEnd, hex("6F"), str("l1"), kEnd, hex("4F"), str("200"), kEnd, kEnd})},
      {"item Status without CmdRef",
       [](wsync_builder& b) {
         return wsync_write_item_status(b, {WSYNC_CMD_DELETE, {}, {}, "s2", 211});
       },
       cat({hex("69"), kCmdId5, hex("5C"), str("2"), kEnd, hex("4A"), str("Delete"), kEnd,
            hex("68"), str("s2"), kEnd, hex("4F"), str("211"), kEnd, kEnd})},
      {"Sync start", [](wsync_builder& b) { return wsync_write_sync_start(b, "cont", "contacts"); },
       cat({hex("6A"), kCmdId5, location("6E", "cont"), location("67", "contacts")})},
      {"Add",
       [](wsync_builder& b) {
         const std::string data = "BEGIN";
         wsync_item_out item{WSYNC_CMD_ADD,
                             "text/x-vcard",
                             "1",
                             reinterpret_cast<const unsigned char*>(data.data()),
                             5,
                             0};
         return wsync_write_item_command(b, item, false, nullptr);
       },
       cat({hex("45"), kCmdId5, kVcardMeta, hex("54"), location("67", "1"), hex("4F C3 05"),
            bytes{'B', 'E', 'G', 'I', 'N'}, kEnd, kEnd, kEnd})},
      {"Replace",
       [](wsync_builder& b) {
         const std::string data = "V";
         wsync_item_out item{WSYNC_CMD_REPLACE,
                             "text/x-vcard",
                             "22",
                             reinterpret_cast<const unsigned char*>(data.data()),
                             1,
                             0};
         return wsync_write_item_command(b, item, false, nullptr);
       },
       cat({hex("60"), kCmdId5, kVcardMeta, hex("54"), location("67", "22"), hex("4F C3 01 56"),
            kEnd, kEnd, kEnd})},
      {"Delete",
       [](wsync_builder& b) {
         wsync_item_out item{WSYNC_CMD_DELETE, "text/x-vcard", "1", nullptr, 0, 0};
         return wsync_write_item_command(b, item, false, nullptr);
       },
       cat({hex("50"), kCmdId5, kVcardMeta, hex("54"), location("67", "1"), kEnd, kEnd})},
      {"Map", [](wsync_builder& b) { return wsync_write_map(b, "cont", "contacts", "s9", "l9"); },
       cat({hex("58"), kCmdId5, location("6E", "cont"), location("67", "contacts"), hex("59"),
            location("6E", "s9"), location("67", "l9"), kEnd, kEnd})},
      {"Final", [](wsync_builder& b) { return wsync_write_final(b); }, hex("12")},
      {"end of a Sync", [](wsync_builder& b) { return wsync_write_end(b); }, hex("01")},
      {"end of message", [](wsync_builder& b) { return wsync_write_message_end(b); }, hex("01 01")},
  };
}

TEST(SyncmlBuilderTest, EveryWriterWritesItsExactBytes) {
  for (const writer_case& c : writer_cases()) {
    wsync_builder builder = make_builder();
    ASSERT_EQ(c.write(builder), 0) << c.name;
    EXPECT_EQ(to_hex(builder.output), to_hex(c.expected)) << c.name;
  }
}

TEST(SyncmlBuilderTest, CountersAdvanceOncePerWriter) {
  wsync_builder builder = make_builder();
  ASSERT_EQ(wsync_write_sync_hdr(builder, "bob", nullptr), 0);
  EXPECT_EQ(builder.next_msg_id, 4u);
  EXPECT_EQ(builder.next_cmd_id, 5u);
  ASSERT_EQ(wsync_write_alert(builder, 222), 0);
  ASSERT_EQ(wsync_write_status(builder, {WSYNC_CMD_SYNCHDR, {}, {}, {}, 200}), 0);
  ASSERT_EQ(wsync_write_map(builder, "a", "b", "c", "d"), 0);
  EXPECT_EQ(builder.next_cmd_id, 8u);
  EXPECT_EQ(builder.next_msg_id, 4u);
}

TEST(SyncmlBuilderTest, FailuresGiveTheirResultAndLeaveTheBufferAsItWas) {
  const unsigned char byte = 'x';
  struct failure {
    const char* name;
    std::function<int(wsync_builder&)> write;
    int result;
  };
  const failure cases[] = {
      {"Status of kind 0",
       [](wsync_builder& b) {
         return wsync_write_status(b, {0, "1", {}, {}, 200});
       },
       WSYNC_WRITE_UNKNOWN_ITEM_KIND},
      {"Status of kind 17",
       [](wsync_builder& b) {
         return wsync_write_status(b, {17, "1", {}, {}, 200});
       },
       WSYNC_WRITE_UNKNOWN_ITEM_KIND},
      {"item Status of kind 0",
       [](wsync_builder& b) {
         return wsync_write_item_status(b, {0, "1", {}, {}, 200});
       },
       WSYNC_WRITE_UNKNOWN_ITEM_KIND},
      {"item command of kind Alert",
       [&](wsync_builder& b) {
         return wsync_write_item_command(b, {WSYNC_CMD_ALERT, "t", "1", &byte, 1, 0}, false,
                                         nullptr);
       },
       WSYNC_WRITE_UNKNOWN_ITEM_KIND},
      {"item command without local id",
       [&](wsync_builder& b) {
         return wsync_write_item_command(b, {WSYNC_CMD_ADD, "t", {}, &byte, 1, 0}, false, nullptr);
       },
       WSYNC_WRITE_MISSING_ARGUMENT},
      {"item command without content type",
       [&](wsync_builder& b) {
         return wsync_write_item_command(b, {WSYNC_CMD_ADD, {}, "1", &byte, 1, 0}, false, nullptr);
       },
       WSYNC_WRITE_MISSING_ARGUMENT},
      {"Add without data",
       [](wsync_builder& b) {
         return wsync_write_item_command(b, {WSYNC_CMD_ADD, "t", "1", nullptr, 1, 0}, false,
                                         nullptr);
       },
       WSYNC_WRITE_MISSING_ARGUMENT},
      {"Target without text", [](wsync_builder& b) { return wsync_write_target(b, {}); },
       WSYNC_WRITE_MISSING_ARGUMENT},
      {"Source without text", [](wsync_builder& b) { return wsync_write_source(b, {}); },
       WSYNC_WRITE_MISSING_ARGUMENT},
      {"Sync without remote name",
       [](wsync_builder& b) { return wsync_write_sync_start(b, {}, "l"); },
       WSYNC_WRITE_MISSING_ARGUMENT},
      {"store Alert without local name",
       [](wsync_builder& b) { return wsync_write_store_alert(b, 200, "r", {}, 0, 1); },
       WSYNC_WRITE_MISSING_ARGUMENT},
      {"Map without server id",
       [](wsync_builder& b) { return wsync_write_map(b, "r", "l", {}, "x"); },
       WSYNC_WRITE_MISSING_ARGUMENT},
      {"Cred without text",
       [](wsync_builder& b) {
         return wsync_write_cred(b, {AUTH_BASIC, {}});
       },
       WSYNC_WRITE_MISSING_ARGUMENT},
      {"SyncHdr with a Cred without text",
       [](wsync_builder& b) {
         const wsync_cred_out cred{AUTH_MD5, {}};
         return wsync_write_sync_hdr(b, "u", &cred);
       },
       WSYNC_WRITE_MISSING_ARGUMENT},
      {"SyncHdr that does not fit",
       [](wsync_builder& b) {
         b.output.max_capacity = 40;
         return wsync_write_sync_hdr(b, "bob", nullptr);
       },
       WSYNC_WRITE_NO_MEMORY},
      {"Alert that does not fit the reserve",
       [](wsync_builder& b) {
         b.output.max_capacity = 150;
         return wsync_write_alert(b, 222);
       },
       WSYNC_WRITE_NO_MEMORY},
  };
  for (const failure& c : cases) {
    wsync_builder builder = make_builder();
    ASSERT_EQ(builder.output.create(16), 0);
    ASSERT_EQ(builder.output.append("ab", 2), 0);
    EXPECT_EQ(c.write(builder), c.result) << c.name;
    EXPECT_EQ(builder.output.length, 2u) << c.name;
    EXPECT_EQ(builder.next_cmd_id, 5u) << c.name;
    EXPECT_EQ(builder.next_msg_id, 3u) << c.name;
  }
}

// A builder whose message already holds `used` bytes.
wsync_builder builder_with(std::uint32_t used, std::uint32_t limit = 8192) {
  wsync_builder builder = make_builder();
  builder.size_limit = limit;
  EXPECT_EQ(builder.output.create(WSYNC_MESSAGE_INITIAL_CAPACITY), 0);
  builder.output.length = used;
  return builder;
}

struct plan_case {
  const char* name;
  std::uint32_t free;
  int kind;
  std::uint32_t total;
  std::uint32_t offset;
  bool has_last_chunk;
  wsync_item_fit fit;
  std::uint32_t chunk;
  std::string luid = "1";
};

TEST(ItemCommandSizeRuleTest, DecidesWholeChunkOrFull) {
  const std::string long_luid(300, 'L');
  const plan_case cases[] = {
      {"9000 bytes in 3000 free", 3000, WSYNC_CMD_ADD, 9000, 0, false, wsync_item_fit::chunk, 2900},
      {"exactly the free space less 100", 3000, WSYNC_CMD_ADD, 2900, 0, false,
       wsync_item_fit::whole, 2900},
      {"one byte more", 3000, WSYNC_CMD_REPLACE, 2901, 0, false, wsync_item_fit::chunk, 2900},
      {"after a completed chunk", 3000, WSYNC_CMD_ADD, 2901, 0, true, wsync_item_fit::full, 0},
      {"a fitting item after a completed chunk", 3000, WSYNC_CMD_ADD, 100, 0, true,
       wsync_item_fit::whole, 100},
      {"next chunk", 3000, WSYNC_CMD_ADD, 9000, 2900, false, wsync_item_fit::chunk, 2900},
      {"last chunk", 3000, WSYNC_CMD_ADD, 9000, 6100, false, wsync_item_fit::whole, 2900},
      {"100 bytes free", 100, WSYNC_CMD_ADD, 1, 0, false, wsync_item_fit::full, 0},
      {"101 bytes free, empty item", 101, WSYNC_CMD_ADD, 0, 0, false, wsync_item_fit::whole, 0},
      {"101 bytes free, one byte", 101, WSYNC_CMD_ADD, 1, 0, false, wsync_item_fit::whole, 1},
      {"102 bytes free, three bytes", 102, WSYNC_CMD_ADD, 3, 0, false, wsync_item_fit::chunk, 2},
      {"Delete with 101 free", 101, WSYNC_CMD_DELETE, 0, 0, false, wsync_item_fit::whole, 0},
      {"Delete with 100 free", 100, WSYNC_CMD_DELETE, 0, 0, false, wsync_item_fit::full, 0},
      {"Delete after a completed chunk", 500, WSYNC_CMD_DELETE, 0, 0, true, wsync_item_fit::whole,
       0},
      {"no room at all", 0, WSYNC_CMD_ADD, 1, 0, false, wsync_item_fit::full, 0},
      {"unknown kind", 3000, WSYNC_CMD_ALERT, 1, 0, false, wsync_item_fit::full, 0},
      {"long local id: reserve is the command's own size", 1200, WSYNC_CMD_ADD, 1000, 0, false,
       wsync_item_fit::chunk, 1200 - (24 + 1 + 12 + 300 + 8 + 3 + 2 + 1) - WSYNC_MESSAGE_TAIL,
       long_luid},
      {"long local id Delete that does not fit", 200, WSYNC_CMD_DELETE, 0, 0, false,
       wsync_item_fit::full, 0, long_luid},
  };
  for (const plan_case& c : cases) {
    const std::uint32_t used = 8192 - c.free;
    wsync_builder builder = builder_with(used);
    const std::string data(c.total, 'd');
    const wsync_item_out item{c.kind,  "text/x-vcard",
                              c.luid,  reinterpret_cast<const unsigned char*>(data.data()),
                              c.total, c.offset};
    const wsync_item_plan plan = wsync_plan_item_command(builder, item, c.has_last_chunk);
    EXPECT_EQ(plan.fit, c.fit) << c.name;
    EXPECT_EQ(plan.chunk_length, c.chunk) << c.name;
  }
}

TEST(ItemCommandSizeRuleTest, ItemOf9000BytesWith3000FreeIsAChunkOf2900WithSizeAndMoreData) {
  wsync_builder builder = builder_with(8192 - 3000);
  std::string data(9000, 'a');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
  const wsync_item_out item{WSYNC_CMD_ADD, "text/x-vcard",
                            "1",           reinterpret_cast<const unsigned char*>(data.data()),
                            9000,          0};
  wsync_item_plan plan;
  ASSERT_EQ(wsync_write_item_command(builder, item, false, &plan), 0);
  ASSERT_EQ(plan.fit, wsync_item_fit::chunk);
  ASSERT_EQ(plan.chunk_length, 2900u);

  const bytes head =
      cat({hex("45"), kCmdId5, hex("5A 00 01 53"), str("text/x-vcard"), kEnd, hex("52"),
           str("9000"), kEnd, hex("00 00 01 54"), location("67", "1"), hex("4F C3 96 54")});
  const unsigned char* written = builder.output.data + (8192 - 3000);
  const std::uint32_t written_length = builder.output.length - (8192 - 3000);
  ASSERT_EQ(written_length, head.size() + 2900 + 4);
  EXPECT_EQ(to_hex(written, head.size()), to_hex(head));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(written + head.size()), 2900),
            data.substr(0, 2900));
  EXPECT_EQ(to_hex(written + head.size() + 2900, 4),
            "01 34 01 01");  // Data END, MoreData, END, END
  EXPECT_LE(builder.output.length + WSYNC_MESSAGE_TAIL, builder.size_limit);
}

TEST(ItemCommandSizeRuleTest, LaterChunksCarryNoSizeAndTheLastNoMoreData) {
  const std::string data(9000, 'q');
  const auto* bytes_of = reinterpret_cast<const unsigned char*>(data.data());
  {
    wsync_builder builder = builder_with(8192 - 3000);
    wsync_item_plan plan;
    ASSERT_EQ(
        wsync_write_item_command(
            builder, {WSYNC_CMD_ADD, "text/x-vcard", "1", bytes_of, 9000, 2900}, false, &plan),
        0);
    EXPECT_EQ(plan.fit, wsync_item_fit::chunk);
    const bytes head =
        cat({hex("45"), kCmdId5, kVcardMeta, hex("54"), location("67", "1"), hex("4F C3 96 54")});
    EXPECT_EQ(to_hex(builder.output.data + 8192 - 3000, head.size()), to_hex(head));
    EXPECT_EQ(to_hex(builder.output.data + builder.output.length - 4, 4), "01 34 01 01");
  }
  {
    wsync_builder builder = builder_with(8192 - 3000);
    wsync_item_plan plan;
    ASSERT_EQ(
        wsync_write_item_command(
            builder, {WSYNC_CMD_ADD, "text/x-vcard", "1", bytes_of, 9000, 6100}, false, &plan),
        0);
    EXPECT_EQ(plan.fit, wsync_item_fit::whole);
    const bytes head =
        cat({hex("45"), kCmdId5, kVcardMeta, hex("54"), location("67", "1"), hex("4F C3 96 54")});
    EXPECT_EQ(to_hex(builder.output.data + 8192 - 3000, head.size()), to_hex(head));
    // The last data byte, then END of Data, Item and Add: no MoreData.
    EXPECT_EQ(to_hex(builder.output.data + builder.output.length - 4, 4), "71 01 01 01");
  }
}

TEST(ItemCommandSizeRuleTest, FullMessageWritesNothing) {
  wsync_builder builder = builder_with(8192 - 100);
  const unsigned char byte = 'x';
  wsync_item_plan plan;
  plan.fit = wsync_item_fit::whole;
  ASSERT_EQ(wsync_write_item_command(builder, {WSYNC_CMD_ADD, "t", "1", &byte, 1, 0}, false, &plan),
            0);
  EXPECT_EQ(plan.fit, wsync_item_fit::full);
  EXPECT_EQ(builder.output.length, 8192u - 100u);
  EXPECT_EQ(builder.next_cmd_id, 5u);
}

TEST(ItemCommandSizeRuleTest, OverheadMatchesTheBytesWritten) {
  const std::string data(5000, 'z');
  const auto* bytes_of = reinterpret_cast<const unsigned char*>(data.data());
  const std::string long_luid(200, 'L');
  struct shape {
    int kind;
    std::string_view luid;
    std::uint32_t total;
    std::uint32_t offset;
  };
  const shape shapes[] = {{WSYNC_CMD_ADD, "1", 10, 0},
                          {WSYNC_CMD_ADD, "1", 5000, 0},
                          {WSYNC_CMD_REPLACE, long_luid, 5000, 0},
                          {WSYNC_CMD_ADD, "1", 5000, 1000},
                          {WSYNC_CMD_DELETE, long_luid, 0, 0},
                          {WSYNC_CMD_ADD, "12345", 200, 0}};
  for (const shape& s : shapes) {
    wsync_builder builder = builder_with(8192 - 3000);
    builder.next_cmd_id = 123;
    const wsync_item_out item{s.kind, "text/x-vcalendar", s.luid, bytes_of, s.total, s.offset};
    const std::uint32_t before = builder.output.length;
    wsync_item_plan plan;
    ASSERT_EQ(wsync_write_item_command(builder, item, false, &plan), 0);
    ASSERT_NE(plan.fit, wsync_item_fit::full);
    builder.next_cmd_id = 123;
    const bool chunk = plan.fit == wsync_item_fit::chunk;
    EXPECT_EQ(builder.output.length - before,
              wsync_item_command_overhead(builder, item, chunk && s.offset == 0, chunk,
                                          plan.chunk_length) +
                  plan.chunk_length)
        << s.kind << " " << s.total << " " << s.offset;
    EXPECT_LE(builder.output.length + WSYNC_MESSAGE_TAIL, builder.size_limit);
  }
}

}  // namespace
