// Independent tools agree with our WBXML: libwbxml's wbxml2xml decodes what
// our writers produce, and xml2wbxml encodes messages our walker reads.

#include <gtest/gtest.h>

#include <stdio.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "syncml_builder.h"
#include "syncml_parser.h"
#include "syncml_recorder.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "wbxml_dump.h"
#include "wsync_auth.h"

namespace {

using qm::test::read_text;
using qm::test::write_bytes;

const unsigned char* bytes_of(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// Every construct the client writes, in one message.
wsync_builder every_construct() {
  wsync_builder b;
  b.server_url = "http://srv/sync";
  b.device_id = "IMEI:1";
  b.server_msg_id = "1";
  EXPECT_EQ(b.output.create(WSYNC_MESSAGE_INITIAL_CAPACITY), 0);
  const wsync_cred_out cred{AUTH_MD5, "Ym9iOnB3"};
  EXPECT_EQ(wsync_write_document_start(b), 0);
  EXPECT_EQ(wsync_write_syncml_start(b), 0);
  EXPECT_EQ(wsync_write_sync_hdr(b, "bob", &cred), 0);
  EXPECT_EQ(wsync_write_body_start(b), 0);
  EXPECT_EQ(wsync_write_status(b, {WSYNC_CMD_SYNCHDR, {}, "IMEI:1", "http://srv/sync", 200}), 0);
  EXPECT_EQ(wsync_write_store_alert(b, 200, "cont", "contacts", 1000, 2000), 0);
  EXPECT_EQ(wsync_write_store_alert(b, 201, "cal", "events", 0, 0), 0);
  EXPECT_EQ(wsync_write_alert(b, 222), 0);
  EXPECT_EQ(wsync_write_item_status(b, {WSYNC_CMD_ADD, "4", "l1", "s1", 201}), 0);
  EXPECT_EQ(wsync_write_item_status(b, {WSYNC_CMD_DELETE, "5", "l2", {}, 211}), 0);
  EXPECT_EQ(wsync_write_sync_start(b, "cont", "contacts"), 0);
  const std::string card = "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Doe;Jo\r\nEND:VCARD\r\n";
  EXPECT_EQ(wsync_write_item_command(b,
                                     {WSYNC_CMD_ADD, "text/x-vcard", "9", bytes_of(card),
                                      static_cast<std::uint32_t>(card.size()), 0},
                                     false, nullptr),
            0);
  EXPECT_EQ(wsync_write_item_command(b,
                                     {WSYNC_CMD_REPLACE, "text/x-vcard", "10", bytes_of(card),
                                      static_cast<std::uint32_t>(card.size()), 0},
                                     false, nullptr),
            0);
  EXPECT_EQ(wsync_write_item_command(b, {WSYNC_CMD_DELETE, "text/x-vcard", "11", nullptr, 0, 0},
                                     false, nullptr),
            0);
  // A chunk: 120 bytes free leaves room for 20 data bytes.
  const std::string big(300, 'x');
  b.size_limit = b.output.length + 120;
  wsync_item_plan plan;
  EXPECT_EQ(wsync_write_item_command(
                b, {WSYNC_CMD_ADD, "text/x-vcard", "12", bytes_of(big), 300, 0}, false, &plan),
            0);
  EXPECT_EQ(plan.fit, wsync_item_fit::chunk);
  EXPECT_EQ(plan.chunk_length, 20u);
  EXPECT_EQ(wsync_write_end(b), 0);
  EXPECT_EQ(wsync_write_map(b, "cont", "contacts", "s1", "l1"), 0);
  EXPECT_EQ(wsync_write_final(b), 0);
  EXPECT_EQ(wsync_write_message_end(b), 0);
  return b;
}

TEST(WbxmlOracleTest, Wbxml2xmlDecodesEveryConstructWeWrite) {
  REQUIRE_TOOL(wbxml2xml, "wbxml2xml");
  const wsync_builder message = every_construct();
  std::string xml, diagnostics;
  ASSERT_TRUE(qm::test::decode_with_wbxml2xml(wbxml2xml, message.output.data,
                                              message.output.length, &xml, &diagnostics))
      << diagnostics;

  const std::string card = "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Doe;Jo\r\nEND:VCARD\r\n";
  const std::string metinf = " xmlns=\"syncml:metinf\"";
  const std::string expected =
      "<?xml version=\"1.0\"?><!DOCTYPE SyncML PUBLIC \"-//SYNCML//DTD SyncML 1.1//EN\" "
      "\"http://www.syncml.org/docs/syncml_represent_v11_20020213.dtd\">"
      "<SyncML xmlns=\"SYNCML:SYNCML1.1\">"
      "<SyncHdr><VerDTD>1.1</VerDTD><VerProto>SyncML/1.1</VerProto><SessionID>1</SessionID>"
      "<MsgID>1</MsgID><Target><LocURI>http://srv/sync</LocURI></Target>"
      "<Source><LocURI>IMEI:1</LocURI><LocName>bob</LocName></Source>"
      "<Cred><Meta><Format" +
      metinf + ">b64</Format><Type" + metinf +
      ">syncml:auth-md5</Type></Meta>"
      "<Data>Ym9iOnB3</Data></Cred>"
      "<Meta><MaxMsgSize" +
      metinf + ">8192</MaxMsgSize><MaxObjSize" + metinf +
      ">32768</MaxObjSize></Meta>"
      "</SyncHdr><SyncBody>"
      "<Status><CmdID>1</CmdID><MsgRef>1</MsgRef><CmdRef>0</CmdRef><Cmd>SyncHdr</Cmd>"
      "<TargetRef>IMEI:1</TargetRef><SourceRef>http://srv/sync</SourceRef><Data>200</Data></Status>"
      "<Alert><CmdID>2</CmdID><Data>200</Data><Item><Target><LocURI>cont</LocURI></Target>"
      "<Source><LocURI>contacts</LocURI></Source><Meta><Anchor" +
      metinf +
      "><Last>1000</Last>"
      "<Next>2000</Next></Anchor><MaxObjSize" +
      metinf +
      ">32768</MaxObjSize></Meta></Item></Alert>"
      "<Alert><CmdID>3</CmdID><Data>201</Data><Item><Target><LocURI>cal</LocURI></Target>"
      "<Source><LocURI>events</LocURI></Source><Meta><Anchor" +
      metinf +
      "/>"
      "<MaxObjSize" +
      metinf +
      ">32768</MaxObjSize></Meta></Item></Alert>"
      "<Alert><CmdID>4</CmdID><Data>222</Data><Item><Target><LocURI>http://srv/sync</LocURI></"
      "Target>"
      "<Source><LocURI>IMEI:1</LocURI></Source></Item></Alert>"
      "<Status><CmdID>5</CmdID><MsgRef>1</MsgRef><CmdRef>4</CmdRef><Cmd>Add</Cmd>"
      "<SourceRef>s1</SourceRef><Data>201</Data></Status>"
      "<Status><CmdID>6</CmdID><MsgRef>1</MsgRef><CmdRef>5</CmdRef><Cmd>Delete</Cmd>"
      "<TargetRef>l2</TargetRef><Data>211</Data></Status>"
      "<Sync><CmdID>7</CmdID><Target><LocURI>cont</LocURI></Target><Source><LocURI>contacts</"
      "LocURI></Source>"
      "<Add><CmdID>8</CmdID><Meta><Type" +
      metinf +
      ">text/x-vcard</Type></Meta>"
      "<Item><Source><LocURI>9</LocURI></Source><Data><![CDATA[" +
      card +
      "]]></Data></Item></Add>"
      "<Replace><CmdID>9</CmdID><Meta><Type" +
      metinf +
      ">text/x-vcard</Type></Meta>"
      "<Item><Source><LocURI>10</LocURI></Source><Data><![CDATA[" +
      card +
      "]]></Data></Item></Replace>"
      "<Delete><CmdID>10</CmdID><Meta><Type" +
      metinf +
      ">text/x-vcard</Type></Meta>"
      "<Item><Source><LocURI>11</LocURI></Source></Item></Delete>"
      "<Add><CmdID>11</CmdID><Meta><Type" +
      metinf + ">text/x-vcard</Type><Size" + metinf +
      ">300</Size></Meta>"
      "<Item><Source><LocURI>12</LocURI></Source><Data><![CDATA[" +
      std::string(20, 'x') +
      "]]></Data><MoreData/></Item></Add>"
      "</Sync>"
      "<Map><CmdID>12</CmdID><Target><LocURI>cont</LocURI></Target><Source><LocURI>contacts</"
      "LocURI></Source>"
      "<MapItem><Target><LocURI>s1</LocURI></Target><Source><LocURI>l1</LocURI></Source></"
      "MapItem></Map>"
      "<Final/></SyncBody></SyncML>";
  EXPECT_EQ(xml, expected);
}

TEST(WbxmlOracleTest, WalkerReadsWhatXml2wbxmlEncodes) {
  REQUIRE_TOOL(xml2wbxml, "xml2wbxml");
  const std::string xml =
      "<?xml version=\"1.0\"?>\n"
      "<!DOCTYPE SyncML PUBLIC \"-//SYNCML//DTD SyncML 1.1//EN\" "
      "\"http://www.syncml.org/docs/syncml_represent_v11_20020213.dtd\">\n"
      "<SyncML "
      "xmlns=\"SYNCML:SYNCML1.1\"><SyncHdr><VerDTD>1.1</VerDTD><VerProto>SyncML/1.1</VerProto>"
      "<SessionID>1</SessionID><MsgID>2</MsgID><Target><LocURI>IMEI:1</LocURI></Target>"
      "<Source><LocURI>http://srv/sync</LocURI></Source>"
      "<RespURI>http://srv/sync?sid=77</RespURI>"
      "<Meta><MaxMsgSize xmlns=\"syncml:metinf\">4000</MaxMsgSize></Meta></SyncHdr>"
      "<SyncBody><Status><CmdID>1</CmdID><MsgRef>1</MsgRef><CmdRef>0</CmdRef><Cmd>SyncHdr</Cmd>"
      "<TargetRef>http://srv/sync</TargetRef><SourceRef>IMEI:1</SourceRef>"
      "<Chal><Meta><Type xmlns=\"syncml:metinf\">syncml:auth-md5</Type>"
      "<Format xmlns=\"syncml:metinf\">b64</Format><NextNonce "
      "xmlns=\"syncml:metinf\">Tm9uY2U=</NextNonce>"
      "</Meta></Chal><Data>401</Data></Status>"
      "<Alert><CmdID>2</CmdID><Data>200</Data><Item><Target><LocURI>contacts</LocURI></Target>"
      "<Source><LocURI>cont</LocURI></Source></Item></Alert>"
      "<Sync><CmdID>3</CmdID><Target><LocURI>contacts</LocURI></Target><Source><LocURI>cont</"
      "LocURI></Source>"
      "<NumberOfChanges>2</NumberOfChanges>"
      "<Add><CmdID>4</CmdID><Meta><Type xmlns=\"syncml:metinf\">text/x-vcard</Type></Meta>"
      "<Item><Source><LocURI>1001</LocURI></Source><Data>BEGIN:VCARD\nN:Doe\nEND:VCARD</Data></"
      "Item></Add>"
      "<Delete><CmdID>5</CmdID><Item><Target><LocURI>17</LocURI></Target><Source><LocURI>1002</"
      "LocURI></Source></Item></Delete>"
      "</Sync><Final/></SyncBody></SyncML>\n";
  qm::test::TempDir dir;
  {
    std::ofstream out(dir / "message.xml", std::ios::binary);
    out << xml;
  }
  // WBXML 1.3 with a string table (the tool's default), so the version byte
  // is 3 and repeated texts are string-table references; the RespURI comes
  // as a reference followed by an inline string. The tool turns the line
  // ends of item data into CR LF.
  ASSERT_EQ(qm::test::run_program(xml2wbxml,
                                  {"-v", "1.3", "-o", (dir / "message.wbxml").string(),
                                   (dir / "message.xml").string()},
                                  (dir / "stdout").string(), (dir / "stderr").string()),
            0)
      << read_text(dir / "stderr");
  const std::string wbxml = read_text(dir / "message.wbxml");
  ASSERT_GT(wbxml.size(), 5u);
  EXPECT_EQ(static_cast<unsigned char>(wbxml[0]), 0x03);

  qm::test::record_lines handler;
  wsync_parser parser;
  parser.set_trace(nullptr);
  ASSERT_EQ(parser.parse(bytes_of(wbxml), wbxml.size(), handler), WBXML_OK);
  const std::vector<std::string> expected = {
      "header target='IMEI:1' source='http://srv/sync' msgid='2' resp='http://srv/sync?sid=77' "
      "max='4000'(4000) noresp=0",
      "status cmd='SyncHdr'(1) ref='0'(0) data='401'(401) sref='IMEI:1' tref='http://srv/sync' "
      "chal type='syncml:auth-md5'(2) format='b64' nonce='Tm9uY2U='",
      "command 3 id='2' data='200'(200) tgt='contacts' src='cont' noresp=0",
      "command 16 id='3' data=-(0) tgt='contacts' src='cont' noresp=0 changes='2'(2) items=2",
      "  item 2 id='4' src='1001' tgt=- type='text/x-vcard' en=0 size=-(0,0) more=0 "
      "data='BEGIN:VCARD\r\nN:Doe\r\nEND:VCARD'",
      "  item 6 id='5' src='1002' tgt='17' type=- en=0 size=-(0,0) more=0 data=-",
      "final",
      "end",
  };
  EXPECT_EQ(handler.lines, expected);
}

// Names of the start tags of a trace, in order.
std::vector<std::string> traced_names(const std::string& trace) {
  std::vector<std::string> names;
  std::istringstream lines(trace);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t open = line.find('<');
    if (open == std::string::npos || line[open + 1] == '/') continue;
    const std::size_t end = line.find_first_of(" />", open + 1);
    names.push_back(line.substr(open + 1, end - open - 1));
  }
  return names;
}

// Encodes `xml` with xml2wbxml and traces the result with our reader.
std::string trace_of_encoded(const std::string& xml2wbxml, const std::string& xml) {
  qm::test::TempDir dir;
  {
    std::ofstream out(dir / "in.xml", std::ios::binary);
    out << xml;
  }
  EXPECT_EQ(qm::test::run_program(
                xml2wbxml, {"-n", "-o", (dir / "out.wbxml").string(), (dir / "in.xml").string()},
                (dir / "stdout").string(), (dir / "stderr").string()),
            0);
  const std::string wbxml = read_text(dir / "out.wbxml");
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  EXPECT_EQ(wsync_dump_document(bytes_of(wbxml), wbxml.size(), out, false), WBXML_OK);
  std::fclose(out);
  std::string trace(text, size);
  std::free(text);
  return trace;
}

TEST(WbxmlOracleTest, TraceNamesEveryTokenAsXml2wbxmlEncodesIt) {
  REQUIRE_TOOL(xml2wbxml, "xml2wbxml");
  const std::vector<std::string> syncml = {
      "Add",       "Alert",     "Archive",   "Atomic",   "Chal",
      "Cmd",       "CmdID",     "CmdRef",    "Copy",     "Cred",
      "Data",      "Delete",    "Exec",      "Final",    "Get",
      "Item",      "Lang",      "LocName",   "LocURI",   "Map",
      "MapItem",   "Meta",      "MsgID",     "MsgRef",   "NoResp",
      "NoResults", "Put",       "Replace",   "RespURI",  "Results",
      "Search",    "Sequence",  "SessionID", "SftDel",   "Source",
      "SourceRef", "Status",    "Sync",      "SyncBody", "SyncHdr",
      "Target",    "TargetRef", "VerDTD",    "VerProto", "NumberOfChanges",
      "MoreData"};
  const std::vector<std::string> metinf = {
      "Anchor", "EMI",  "Format",    "FreeID",    "FreeMem", "Last", "Mark",    "MaxMsgSize", "Mem",
      "MetInf", "Next", "NextNonce", "SharedMem", "Size",    "Type", "Version", "MaxObjSize"};
  std::string xml =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE SyncML PUBLIC \"-//SYNCML//DTD SyncML 1.1//EN\" "
      "\"http://www.syncml.org/docs/syncml_represent_v11_20020213.dtd\">\n"
      "<SyncML xmlns=\"SYNCML:SYNCML1.1\">";
  for (const std::string& name : syncml) xml += "<" + name + ">x</" + name + ">";
  xml += "<Meta>";
  for (const std::string& name : metinf) {
    xml += "<" + name + " xmlns=\"syncml:metinf\">x</" + name + ">";
  }
  xml += "</Meta></SyncML>\n";
  std::vector<std::string> expected = {"SyncML"};
  expected.insert(expected.end(), syncml.begin(), syncml.end());
  expected.push_back("Meta");
  expected.insert(expected.end(), metinf.begin(), metinf.end());
  EXPECT_EQ(traced_names(trace_of_encoded(xml2wbxml, xml)), expected);

  const std::vector<std::string> devinf = {"CTCap",
                                           "CTType",
                                           "DataStore",
                                           "DataType",
                                           "DevID",
                                           "DevTyp",
                                           "DisplayName",
                                           "DSMem",
                                           "Ext",
                                           "FwV",
                                           "HwV",
                                           "Man",
                                           "MaxGUIDSize",
                                           "MaxID",
                                           "MaxMem",
                                           "Mod",
                                           "OEM",
                                           "ParamName",
                                           "PropName",
                                           "Rx",
                                           "Rx-Pref",
                                           "SharedMem",
                                           "Size",
                                           "SourceRef",
                                           "SwV",
                                           "SyncCap",
                                           "SyncType",
                                           "Tx",
                                           "Tx-Pref",
                                           "ValEnum",
                                           "VerCT",
                                           "VerDTD",
                                           "XNam",
                                           "XVal",
                                           "UTC",
                                           "SupportNumberOfChanges",
                                           "SupportLargeObjs"};
  xml =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE DevInf PUBLIC \"-//SYNCML//DTD DevInf 1.1//EN\" "
      "\"http://www.syncml.org/docs/devinf_v11_20020215.dtd\">\n<DevInf xmlns=\"syncml:devinf\">";
  for (const std::string& name : devinf) xml += "<" + name + ">x</" + name + ">";
  xml += "</DevInf>\n";
  expected = {"DevInf"};
  expected.insert(expected.end(), devinf.begin(), devinf.end());
  EXPECT_EQ(traced_names(trace_of_encoded(xml2wbxml, xml)), expected);
}

}  // namespace
