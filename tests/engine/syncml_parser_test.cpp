#include "syncml_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syncml_recorder.h"
#include "syncml_test_doc.h"
#include "wbxml_test_util.h"

using qm::test::hex;
using qm::test::record_lines;
using qm::test::syncml_doc;

namespace {

using lines = std::vector<std::string>;

lines walk(const wsync_buffer& message, int* result = nullptr, int fail_on_status = 0) {
  record_lines handler;
  handler.fail_on_status = fail_on_status;
  wsync_parser parser;
  parser.set_trace(nullptr);
  const int code = parser.parse(message.data, message.length, handler);
  if (result != nullptr) *result = code;
  return handler.lines;
}

void server_header(syncml_doc& d, bool no_resp = false) {
  d.open(sml_tag::SyncHdr).text(sml_tag::VerDTD, "1.1").text(sml_tag::VerProto, "SyncML/1.1");
  d.text(sml_tag::SessionID, "1").text(sml_tag::MsgID, "7");
  d.location(sml_tag::Target, "dev1").location(sml_tag::Source, "http://srv/sync");
  d.text(sml_tag::RespURI, "http://srv/sync?sid=abc");
  if (no_resp) d.empty(sml_tag::NoResp);
  d.open(sml_tag::Meta).text(metinf_tag::MaxMsgSize, "5000").end();
  d.end();
}

// A server message written with the product's writers where the client has
// the same construct, and element by element elsewhere.
wsync_builder whole_server_message() {
  wsync_builder builder;
  builder.server_msg_id = "1";
  builder.next_cmd_id = 1;
  syncml_doc d(builder);
  d.header().open(sml_tag::SyncML);
  server_header(d);
  d.open(sml_tag::SyncBody);

  // Status of the client's header with a challenge.
  d.open(sml_tag::Status).text(sml_tag::CmdID, "1").text(sml_tag::MsgRef, "1");
  d.text(sml_tag::CmdRef, "0").text(sml_tag::Cmd, "synchdr");
  d.text(sml_tag::TargetRef, "http://srv").text(sml_tag::SourceRef, "dev1");
  d.open(sml_tag::Chal).open(sml_tag::Meta).text(metinf_tag::Type, "syncml:auth-md5");
  d.text(metinf_tag::Format, "b64").text(metinf_tag::NextNonce, "bm9uY2U=").end().end();
  d.text(sml_tag::Data, "401").end();

  // Status of an Alert whose CmdRef is not a number.
  wsync_builder& w = d.writer();
  w.next_cmd_id = 2;
  EXPECT_EQ(wsync_write_status(w, {WSYNC_CMD_ALERT, "12a", {}, "contacts", 200}), 0);

  // Alert with anchors (ignored).
  EXPECT_EQ(wsync_write_store_alert(w, 200, "contacts", "cont", 11, 22), 0);

  // Get, Put (NoResp) and Results.
  d.open(sml_tag::Get).text(sml_tag::CmdID, "4").open(sml_tag::Meta);
  d.text(metinf_tag::Type, "application/vnd.syncml-devinf+wbxml").end();
  d.open(sml_tag::Item).location(sml_tag::Target, "./devinf11").end().end();
  d.open(sml_tag::Put).text(sml_tag::CmdID, "5").empty(sml_tag::NoResp);
  d.open(sml_tag::Item)
      .location(sml_tag::Source, "./devinf11")
      .opaque_text(sml_tag::Data, "DEVINF")
      .end();
  d.end();
  d.open(sml_tag::Results)
      .text(sml_tag::CmdID, "6")
      .text(sml_tag::MsgRef, "1")
      .text(sml_tag::CmdRef, "3");
  d.open(sml_tag::Item)
      .location(sml_tag::Source, "./devinf11")
      .opaque_text(sml_tag::Data, "X")
      .end();
  d.end();

  // Sync with every kind of item command.
  d.open(sml_tag::Sync).text(sml_tag::CmdID, "7").location(sml_tag::Target, "contacts");
  d.location(sml_tag::Source, "cont").open(sml_tag::Meta).text(metinf_tag::MaxObjSize, "1").end();
  d.text(sml_tag::NumberOfChanges, "4");
  w.next_cmd_id = 8;
  const std::string vcard = "BEGIN:VCARD\r\nN:A\r\nEND:VCARD\r\n";
  EXPECT_EQ(wsync_write_item_command(d.writer(),
                                     {WSYNC_CMD_ADD, "text/x-vcard", "s1",
                                      reinterpret_cast<const unsigned char*>(vcard.data()),
                                      static_cast<std::uint32_t>(vcard.size()), 0},
                                     false, nullptr),
            0);
  d.open(sml_tag::Atomic).text(sml_tag::CmdID, "9").open(sml_tag::Add).text(sml_tag::CmdID, "10");
  d.open(sml_tag::Item).location(sml_tag::Source, "sX").end().end().end();
  d.open(sml_tag::Replace).text(sml_tag::CmdID, "11").open(sml_tag::Meta);
  d.text(metinf_tag::Type, "ENtext/x-vcard").end();
  d.open(sml_tag::Item).location(sml_tag::Target, "l2").location(sml_tag::Source, "s2");
  d.opaque_text(sml_tag::Data, "chunk").empty(sml_tag::MoreData).end().end();
  d.open(sml_tag::Delete)
      .text(sml_tag::CmdID, "12")
      .open(sml_tag::Item)
      .location(sml_tag::Target, "l3");
  d.location(sml_tag::Source, "s3").end().end();
  d.open(sml_tag::Cred).text(sml_tag::Data, "secret").end();
  d.open(sml_tag::Add)
      .text(sml_tag::CmdID, "13")
      .open(sml_tag::Meta)
      .text(metinf_tag::Type, "text/plain");
  d.end().open(sml_tag::Item).location(sml_tag::Source, "s4").text(sml_tag::Data, "A").end();
  d.open(sml_tag::Item)
      .location(sml_tag::Source, "s5")
      .open(sml_tag::Meta)
      .open(metinf_tag::MetInf);
  d.text(metinf_tag::Size, "10").end().end().text(sml_tag::Data, "B").end().end();
  d.end();  // Sync

  // Commands outside a Sync are skipped.
  d.open(sml_tag::Add).text(sml_tag::CmdID, "14").end();
  w.next_cmd_id = 15;
  EXPECT_EQ(wsync_write_map(d.writer(), "a", "b", "c", "d"), 0);
  d.open(sml_tag::Exec).text(sml_tag::CmdID, "16").end();
  EXPECT_EQ(wsync_write_final(d.writer()), 0);
  EXPECT_EQ(wsync_write_message_end(d.writer()), 0);
  EXPECT_TRUE(d.ok());
  return builder;
}

TEST(SyncmlParserTest, WalksAWholeMessageAndCollectsEveryField) {
  const wsync_builder message = whole_server_message();
  int result = -1;
  const lines walked = walk(message.output, &result);
  EXPECT_EQ(result, WBXML_OK);
  const lines expected = {
      "header target='dev1' source='http://srv/sync' msgid='7' resp='http://srv/sync?sid=abc' "
      "max='5000'(5000) noresp=0",
      "status cmd='synchdr'(1) ref='0'(0) data='401'(401) sref='dev1' tref='http://srv' "
      "chal type='syncml:auth-md5'(2) format='b64' nonce='bm9uY2U='",
      "status cmd='Alert'(3) ref='12a'(0) data='200'(200) sref='contacts' tref=-",
      "command 3 id='3' data='200'(200) tgt='contacts' src='cont' noresp=0",
      "command 8 id='4' data=-(0) tgt='./devinf11' src=- noresp=0",
      "command 10 id='5' data=-(0) tgt=- src='./devinf11' noresp=1",
      "command 12 id='6' data=-(0) tgt=- src='./devinf11' noresp=0",
      "command 16 id='7' data=-(0) tgt='contacts' src='cont' noresp=0 changes='4'(4) items=5",
      "  item 2 id='8' src='s1' tgt=- type='text/x-vcard' en=0 size=-(0,0) more=0 "
      "data='BEGIN:VCARD\r\nN:A\r\nEND:VCARD\r\n'",
      "  item 11 id='11' src='s2' tgt='l2' type='ENtext/x-vcard' en=1 size=-(5,0) more=1 "
      "data='chunk'",
      "  item 6 id='12' src='s3' tgt='l3' type=- en=0 size=-(0,0) more=0 data=-",
      "  item 2 id='13' src='s4' tgt=- type='text/plain' en=0 size=-(0,0) more=0 data='A'",
      "  item 2 id='13' src='s5' tgt=- type='text/plain' en=0 size='10'(10,1) more=0 data='B'",
      "final",
      "end",
  };
  EXPECT_EQ(walked, expected);
}

TEST(SyncmlParserTest, ReadsTheSameRecordsFromStringTableAndOpaqueTexts) {
  // The same header and Status as above, its texts given through the
  // string table and as opaque data, MetInf wrapped in MetInf, an attribute
  // list on SyncML, and the page switched back only where needed.
  const std::string table = std::string("dev1\0http://srv/sync\0", 21);
  wsync_buffer message;
  auto put = [&](const qm::test::bytes& b) {
    ASSERT_EQ(message.append(b.data(), static_cast<std::uint32_t>(b.size())), 0);
  };
  put(hex("03 9F 53 6A 15"));
  ASSERT_EQ(message.append(table.data(), 21), 0);
  put(hex("ED 05 03 78 00 01"));                       // SyncML with an attribute
  put(hex("6C 5B C3 01 37 01"));                       // SyncHdr, MsgID opaque "7"
  put(hex("6E 57 83 00 01 01"));                       // Target LocURI -> "dev1"
  put(hex("67 57 83 05 01 01"));                       // Source LocURI -> "http://srv/sync"
  put(hex("5A 00 01 4E 4C 03 34 30 30 00 01 01"));     // Meta MetInf MaxMsgSize "400"
  put(hex("00 00 01 01"));                             // back to page 0, END Meta, END SyncHdr
  put(hex("6B 69 4A C3 07 53 79 6E 63 48 64 72 01"));  // SyncBody Status Cmd opaque "SyncHdr"
  put(hex("4F 03 32 31 32 00 01 01"));                 // Data "212", END Status
  put(hex("12 01 01"));                                // Final, END SyncBody, END SyncML
  int result = -1;
  const lines walked = walk(message, &result);
  EXPECT_EQ(result, WBXML_OK);
  const lines expected = {
      "header target='dev1' source='http://srv/sync' msgid='7' resp=- max='400'(400) noresp=0",
      "status cmd='SyncHdr'(1) ref=-(0) data='212'(212) sref=- tref=-",
      "final",
      "end",
  };
  EXPECT_EQ(walked, expected);
}

TEST(SyncmlParserTest, TextsSplitIntoPiecesAreJoined) {
  // Table "http://\0Sync\0"; texts made of a reference, inline strings and
  // opaque data, and a text in one piece between two split ones.
  const std::string table("http://\0Sync\0", 13);
  wsync_buffer message;
  auto put = [&](const qm::test::bytes& b) {
    ASSERT_EQ(message.append(b.data(), static_cast<std::uint32_t>(b.size())), 0);
  };
  put(hex("02 9F 53 6A 0D"));
  ASSERT_EQ(message.append(table.data(), 13), 0);
  put(hex("6D 6C 5B 03 31 00 03 32 00 01 01"));                 // MsgID "1" "2"
  put(hex("6B 69 4A 83 08 03 48 64 72 00 01"));                 // Cmd: ref "Sync", "Hdr"
  put(hex("68 83 00 03 73 72 76 00 C3 05 2F 73 79 6E 63 01"));  // SourceRef "http://" "srv" "/sync"
  put(hex("6F 03 61 00 01"));                                   // TargetRef "a"
  put(hex("4F 03 32 00 03 30 00 03 30 00 01 01 01 01"));        // Data "2" "0" "0"
  int result = -1;
  const lines walked = walk(message, &result);
  EXPECT_EQ(result, WBXML_OK);
  const lines expected = {
      "header target=- source=- msgid='12' resp=- max=-(0) noresp=0",
      "status cmd='SyncHdr'(1) ref=-(0) data='200'(200) sref='http://srv/sync' tref='a'",
      "end",
  };
  EXPECT_EQ(walked, expected);
}

TEST(SyncmlParserTest, SyncWithAnAtomicKeepsOnlyItsOwnItems) {
  wsync_builder builder;
  syncml_doc d(builder);
  d.header()
      .open(sml_tag::SyncML)
      .open(sml_tag::SyncBody)
      .open(sml_tag::Sync)
      .text(sml_tag::CmdID, "2");
  d.location(sml_tag::Target, "contacts");
  d.open(sml_tag::Atomic).text(sml_tag::CmdID, "3");
  d.open(sml_tag::Replace)
      .text(sml_tag::CmdID, "4")
      .open(sml_tag::Item)
      .location(sml_tag::Target, "x");
  d.end().end().end();
  d.open(sml_tag::Delete)
      .text(sml_tag::CmdID, "5")
      .open(sml_tag::Item)
      .location(sml_tag::Target, "y");
  d.end().end();
  d.open(sml_tag::Sequence).open(sml_tag::Add).text(sml_tag::CmdID, "6").end().end();
  d.end().end().end();
  int result = -1;
  const lines walked = walk(builder.output, &result);
  EXPECT_EQ(result, WBXML_OK);
  const lines expected = {
      "command 16 id='2' data=-(0) tgt='contacts' src=- noresp=0 changes=-(0) items=1",
      "  item 6 id='5' src=- tgt='y' type=- en=0 size=-(0,0) more=0 data=-",
      "end",
  };
  EXPECT_EQ(walked, expected);
}

TEST(SyncmlParserTest, HeaderWithNoRespAndElementsOutsideTheMessageParts) {
  wsync_builder builder;
  syncml_doc d(builder);
  d.header().open(sml_tag::SyncML).text(sml_tag::Data, "stray");
  server_header(d, true);
  d.open(sml_tag::SyncBody).open(sml_tag::SyncHdr).text(sml_tag::MsgID, "99").end();
  d.open(sml_tag::Status)
      .text(sml_tag::Cmd, "Add")
      .open(sml_tag::Item)
      .text(sml_tag::Data, "x")
      .end();
  d.end().end().end();
  int result = -1;
  const lines walked = walk(builder.output, &result);
  EXPECT_EQ(result, WBXML_OK);
  const lines expected = {
      "header target='dev1' source='http://srv/sync' msgid='7' resp='http://srv/sync?sid=abc' "
      "max='5000'(5000) noresp=1",
      "status cmd='Add'(2) ref=-(0) data=-(0) sref=- tref=-",
      "end",
  };
  EXPECT_EQ(walked, expected);
}

TEST(SyncmlParserTest, DocumentWhoseRootIsNotSyncmlCallsNoHandler) {
  wsync_builder builder;
  syncml_doc d(builder);
  d.header(WBXML_PUBLIC_ID_DEVINF_1_1)
      .open(devinf_tag::DevInf)
      .text(devinf_tag::VerDTD, "1.1")
      .end();
  int result = -1;
  EXPECT_TRUE(walk(builder.output, &result).empty());
  EXPECT_EQ(result, WBXML_OK);
}

TEST(SyncmlParserTest, HandlerFailureStopsTheWalk) {
  wsync_builder builder = whole_server_message();
  record_lines handler;
  handler.fail_on_status = 2;
  wsync_parser parser;
  parser.set_trace(nullptr);
  EXPECT_EQ(parser.parse(builder.output.data, builder.output.length, handler), WBXML_UNEXPECTED);
  EXPECT_EQ(parser.handler_result(), 55);
  ASSERT_EQ(handler.lines.size(), 3u);  // header and two Status, nothing after
  EXPECT_FALSE(parser.final_seen());
}

TEST(SyncmlParserTest, ReaderFailuresComeThroughTheWalker) {
  struct failure {
    const char* name;
    qm::test::bytes data;
    int result;
  };
  const failure cases[] = {
      {"version 4", hex("04 9F 53 6A 00 6D 01"), WBXML_BAD_VERSION},
      {"charset 4", hex("02 9F 53 04 00 6D 01"), WBXML_BAD_CHARSET},
      {"trailing byte", hex("02 9F 53 6A 00 6D 01 00"), WBXML_UNEXPECTED},
      {"cut message", hex("02 9F 53 6A 00 6D 6B 69 4A 03 41"), WBXML_TRUNCATED},
  };
  for (const failure& c : cases) {
    wsync_buffer message;
    ASSERT_EQ(message.append(c.data.data(), static_cast<std::uint32_t>(c.data.size())), 0);
    int result = -1;
    walk(message, &result);
    EXPECT_EQ(result, c.result) << c.name;
  }
}

TEST(SyncmlParserTest, AParserWalksMessageAfterMessage) {
  const wsync_builder first = whole_server_message();
  wsync_parser parser;
  parser.set_trace(nullptr);
  for (int i = 0; i < 3; ++i) {
    record_lines handler;
    ASSERT_EQ(parser.parse(first.output.data, first.output.length, handler), WBXML_OK);
    EXPECT_EQ(handler.lines.size(), 15u);
    EXPECT_TRUE(parser.final_seen());
  }
}

}  // namespace
