#include "syncml_devinf_commands.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "devinf.h"
#include "devinf_fixture.h"
#include "syncml_parser.h"
#include "syncml_recorder.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "wbxml_dump.h"
#include "wbxml_test_util.h"
#include "wsync_auth.h"

using qm::test::bytes;
using qm::test::cat;
using qm::test::hex;
using qm::test::read_text;
using qm::test::str;
using qm::test::to_hex;
using qm::test::write_bytes;
namespace fixture = qm::test::devinf;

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
const bytes kCmdId5 = cat({hex("4B"), str("5"), kEnd});
// Meta, MetInf page, Type, back to the SyncML page, END of Meta.
const bytes kDevinfMeta =
    cat({hex("5A 00 01 53"), str("application/vnd.syncml-devinf+wbxml"), kEnd, hex("00 00 01")});
const bytes kSourceDevinf = cat({hex("67 57"), str("./devinf11"), kEnd, kEnd});
const bytes kTargetDevinf = cat({hex("6E 57"), str("./devinf11"), kEnd, kEnd});

// Data with the document as opaque content (documents below 16384 bytes
// have a two-byte length).
bytes opaque_data(const bytes& document) {
  EXPECT_GE(document.size(), 0x80u);
  EXPECT_LT(document.size(), 0x4000u);
  return cat({hex("4F C3"),
              bytes{static_cast<unsigned char>(0x80 | document.size() >> 7),
                    static_cast<unsigned char>(document.size() & 0x7F)},
              document, kEnd});
}

struct writer_case {
  const char* name;
  std::function<int(wsync_builder&)> write;
  bytes expected;
};

std::vector<writer_case> writer_cases() {
  const bytes put_head = cat({hex("5F"), kCmdId5, kDevinfMeta, hex("54"), kSourceDevinf});
  // Results always carry contacts, events and messages.
  const bytes results_tail =
      cat({hex("54"), kSourceDevinf, opaque_data(fixture::full_document("dev1")), kEnd, kEnd});
  return {
      {"Put of contacts", [](wsync_builder& b) { return wsync_write_devinf_put(b, 1); },
       cat({put_head, opaque_data(fixture::contacts_document("dev1")), kEnd, kEnd})},
      {"Put of calendar and tasks",
       [](wsync_builder& b) { return wsync_write_devinf_put(b, 2 | 64); },
       cat({put_head, opaque_data(fixture::events_document("dev1")), kEnd, kEnd})},
      {"Put of a store without device information",
       [](wsync_builder& b) { return wsync_write_devinf_put(b, 8 | 16 | 32 | 128); }, bytes{}},
      {"Get", [](wsync_builder& b) { return wsync_write_devinf_get(b); },
       cat({hex("53"), kCmdId5, kDevinfMeta, hex("54"), kTargetDevinf, kEnd, kEnd})},
      {"Results with CmdRef and TargetRef",
       [](wsync_builder& b) { return wsync_write_devinf_results(b, "4", "./devinf11"); },
       cat({hex("62"), kCmdId5, hex("5C"), str("2"), kEnd, hex("4C"), str("4"), kEnd, kDevinfMeta,
            hex("6F"), str("./devinf11"), kEnd, results_tail})},
      {"Results for a Get without CmdID and Target",
       [](wsync_builder& b) { return wsync_write_devinf_results(b, {}, {}); },
       cat({hex("62"), kCmdId5, hex("5C"), str("2"), kEnd, kDevinfMeta, results_tail})},
      {"Results for a Get with empty CmdID and Target",
       [](wsync_builder& b) { return wsync_write_devinf_results(b, "", ""); },
       cat({hex("62"), kCmdId5, hex("5C"), str("2"), kEnd, kDevinfMeta, results_tail})},
  };
}

TEST(DevinfCommandsTest, EveryWriterWritesItsExactBytes) {
  for (const writer_case& c : writer_cases()) {
    wsync_builder builder = make_builder();
    ASSERT_EQ(c.write(builder), WSYNC_WRITE_OK) << c.name;
    EXPECT_EQ(to_hex(builder.output), to_hex(c.expected)) << c.name;
  }
}

TEST(DevinfCommandsTest, EachCommandTakesOneCmdId) {
  wsync_builder builder = make_builder();
  ASSERT_EQ(wsync_write_devinf_put(builder, 1 | 2 | 64), WSYNC_WRITE_OK);
  EXPECT_EQ(builder.next_cmd_id, 6u);
  ASSERT_EQ(wsync_write_devinf_get(builder), WSYNC_WRITE_OK);
  EXPECT_EQ(builder.next_cmd_id, 7u);
  ASSERT_EQ(wsync_write_devinf_results(builder, "9", "./devinf11"), WSYNC_WRITE_OK);
  EXPECT_EQ(builder.next_cmd_id, 8u);
  ASSERT_EQ(wsync_write_devinf_put(builder, 128), WSYNC_WRITE_OK);
  EXPECT_EQ(builder.next_cmd_id, 8u);
  EXPECT_EQ(builder.next_msg_id, 3u);
}

TEST(DevinfCommandsTest, MemoryExhaustionIsResult6AndLeavesTheMessageAsItWas) {
  struct failure {
    const char* name;
    std::function<int(wsync_builder&)> write;
    std::uint32_t max_capacity;
  };
  // The output starts with 16 bytes of capacity: 784 lets the command's own
  // reserve grow by one step, not the device information's 2000 bytes.
  const failure cases[] = {
      {"Put at its reserve", [](wsync_builder& b) { return wsync_write_devinf_put(b, 1); }, 50},
      {"Put at the device information",
       [](wsync_builder& b) { return wsync_write_devinf_put(b, 1); }, 784},
      {"Get at its reserve", [](wsync_builder& b) { return wsync_write_devinf_get(b); }, 50},
      {"Results at its reserve",
       [](wsync_builder& b) { return wsync_write_devinf_results(b, "4", "./devinf11"); }, 500},
      {"Results at the device information",
       [](wsync_builder& b) { return wsync_write_devinf_results(b, "4", "./devinf11"); }, 784},
  };
  for (const failure& c : cases) {
    wsync_builder builder = make_builder();
    ASSERT_EQ(builder.output.create(16), WSYNC_WRITE_OK);
    ASSERT_EQ(builder.output.append("ab", 2), WSYNC_WRITE_OK);
    builder.output.max_capacity = c.max_capacity;
    EXPECT_EQ(c.write(builder), WSYNC_WRITE_NO_MEMORY) << c.name;
    EXPECT_EQ(builder.output.length, 2u) << c.name;
    EXPECT_EQ(to_hex(builder.output), "61 62") << c.name;
    EXPECT_EQ(builder.next_cmd_id, 5u) << c.name;
    EXPECT_EQ(builder.next_msg_id, 3u) << c.name;
  }
}

TEST(DevinfCommandsTest, ReservesBeforeWriting) {
  struct growth {
    const char* name;
    std::function<int(wsync_builder&)> write;
    std::uint32_t free;
    std::uint32_t grown_by;
  };
  const growth cases[] = {
      {"Get with its 100 bytes free", [](wsync_builder& b) { return wsync_write_devinf_get(b); },
       100, 0},
      {"Get with 99 bytes free", [](wsync_builder& b) { return wsync_write_devinf_get(b); }, 99,
       768},
      {"Put with room for everything",
       [](wsync_builder& b) { return wsync_write_devinf_put(b, 7); }, 4000, 0},
      // 768 for the command, then 2000 for the device information.
      {"Put with nothing free", [](wsync_builder& b) { return wsync_write_devinf_put(b, 7); }, 0,
       768 + 2000},
      {"Results with room for everything",
       [](wsync_builder& b) { return wsync_write_devinf_results(b, "4", "./devinf11"); }, 4000, 0},
      {"Results with nothing free",
       [](wsync_builder& b) { return wsync_write_devinf_results(b, "4", "./devinf11"); }, 0,
       768 + 2000},
  };
  for (const growth& c : cases) {
    const std::uint32_t capacity = WSYNC_MESSAGE_INITIAL_CAPACITY;
    wsync_builder builder = make_builder();
    ASSERT_EQ(builder.output.create(capacity), WSYNC_WRITE_OK);
    builder.output.length = capacity - c.free;
    ASSERT_EQ(c.write(builder), WSYNC_WRITE_OK) << c.name;
    EXPECT_EQ(builder.output.capacity, capacity + c.grown_by) << c.name;
  }
}

// A first package asking for device information and a reply answering the
// server's Get, in one message.
wsync_builder message_with_devinf_commands() {
  wsync_builder b;
  b.server_url = "http://srv/sync";
  b.device_id = "IMEI:1";
  b.server_msg_id = "1";
  EXPECT_EQ(b.output.create(WSYNC_MESSAGE_INITIAL_CAPACITY), 0);
  const wsync_cred_out cred{AUTH_BASIC, "Ym9iOnB3"};
  EXPECT_EQ(wsync_write_document_start(b), 0);
  EXPECT_EQ(wsync_write_syncml_start(b), 0);
  EXPECT_EQ(wsync_write_sync_hdr(b, "bob", &cred), 0);
  EXPECT_EQ(wsync_write_body_start(b), 0);
  EXPECT_EQ(wsync_write_devinf_put(b, 1 | 2 | 64), 0);
  EXPECT_EQ(wsync_write_devinf_get(b), 0);
  EXPECT_EQ(wsync_write_status(b, {WSYNC_CMD_GET, "4", {}, {}, 200}), 0);
  EXPECT_EQ(wsync_write_devinf_results(b, "4", "./devinf11"), 0);
  EXPECT_EQ(wsync_write_final(b), 0);
  EXPECT_EQ(wsync_write_message_end(b), 0);
  return b;
}

TEST(DevinfCommandsTest, OurWalkerReadsTheCommandsBack) {
  const wsync_builder message = message_with_devinf_commands();
  qm::test::record_lines handler;
  wsync_parser parser;
  parser.set_trace(nullptr);
  ASSERT_EQ(parser.parse(message.output.data, message.output.length, handler), WBXML_OK);
  const std::vector<std::string> expected = {
      "header target='http://srv/sync' source='IMEI:1' msgid='1' resp=- max='8192'(8192) "
      "noresp=0",
      "command 10 id='1' data=-(0) tgt=- src='./devinf11' noresp=0",
      "command 8 id='2' data=-(0) tgt='./devinf11' src=- noresp=0",
      "status cmd='Get'(8) ref='4'(4) data='200'(200) sref=- tref=-",
      "command 12 id='4' data=-(0) tgt=- src='./devinf11' noresp=0",
      "final",
      "end",
  };
  EXPECT_EQ(handler.lines, expected);
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST(DevinfCommandsTest, TheTraceShowsTheDocumentsInsideTheirData) {
  const wsync_builder message = message_with_devinf_commands();
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  ASSERT_EQ(wsync_dump_document(message.output.data, message.output.length, out, false), WBXML_OK);
  std::fclose(out);
  const std::string trace(text, size);
  std::free(text);
  EXPECT_EQ(count_of(trace, "<DevInf>"), 2u);  // in the Put and in the Results
  EXPECT_EQ(count_of(trace, "<SourceRef>events</SourceRef>"), 2u);
  EXPECT_EQ(count_of(trace, "<SourceRef>sms</SourceRef>"), 1u);  // only the Results
  EXPECT_EQ(count_of(trace, "<DevID>IMEI:1</DevID>"), 2u);
}

TEST(DevinfCommandsTest, Wbxml2xmlDecodesTheCommandsInAWholeMessage) {
  REQUIRE_TOOL(wbxml2xml, "wbxml2xml");
  const wsync_builder message = message_with_devinf_commands();
  std::string xml, diagnostics;
  ASSERT_TRUE(qm::test::decode_with_wbxml2xml(wbxml2xml, message.output.data,
                                              message.output.length, &xml, &diagnostics))
      << diagnostics;

  // The tool shows the embedded document as XML, and names its type
  // accordingly ("+xml"); the bytes we write say "+wbxml" (checked above).
  const std::string metinf = " xmlns=\"syncml:metinf\"";
  const std::string devinf_meta =
      "<Meta><Type" + metinf + ">application/vnd.syncml-devinf+xml</Type></Meta>";
  const std::string expected =
      "<?xml version=\"1.0\"?><!DOCTYPE SyncML PUBLIC \"-//SYNCML//DTD SyncML 1.1//EN\" "
      "\"http://www.syncml.org/docs/syncml_represent_v11_20020213.dtd\">"
      "<SyncML xmlns=\"SYNCML:SYNCML1.1\">"
      "<SyncHdr><VerDTD>1.1</VerDTD><VerProto>SyncML/1.1</VerProto><SessionID>1</SessionID>"
      "<MsgID>1</MsgID><Target><LocURI>http://srv/sync</LocURI></Target>"
      "<Source><LocURI>IMEI:1</LocURI><LocName>bob</LocName></Source>"
      "<Cred><Meta><Format" +
      metinf + ">b64</Format><Type" + metinf +
      ">syncml:auth-basic</Type></Meta><Data>Ym9iOnB3</Data></Cred>"
      "<Meta><MaxMsgSize" +
      metinf + ">8192</MaxMsgSize><MaxObjSize" + metinf +
      ">32768</MaxObjSize></Meta></SyncHdr><SyncBody>"
      "<Put><CmdID>1</CmdID>" +
      devinf_meta + "<Item><Source><LocURI>./devinf11</LocURI></Source><Data>" +
      fixture::xml_devinf(
          "IMEI:1", fixture::xml_contacts_store() + fixture::xml_events_store(),
          fixture::xml_vcard_capabilities() + fixture::xml_vcalendar_capabilities()) +
      "</Data></Item></Put>"
      "<Get><CmdID>2</CmdID>" +
      devinf_meta +
      "<Item><Target><LocURI>./devinf11</LocURI></Target></Item></Get>"
      "<Status><CmdID>3</CmdID><MsgRef>1</MsgRef><CmdRef>4</CmdRef><Cmd>Get</Cmd>"
      "<Data>200</Data></Status>"
      "<Results><CmdID>4</CmdID><MsgRef>1</MsgRef><CmdRef>4</CmdRef>" +
      devinf_meta +
      "<TargetRef>./devinf11</TargetRef>"
      "<Item><Source><LocURI>./devinf11</LocURI></Source><Data>" +
      fixture::xml_full_devinf("IMEI:1") +
      "</Data></Item></Results>"
      "<Final/></SyncBody></SyncML>";
  EXPECT_EQ(xml, expected);
}

}  // namespace
