#include "syncml_codec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "server_devinf.h"
#include "syncml_wbxml.h"
#include "../forged_wbxml.h"
#include "temp_dir.h"

namespace qm::service {
namespace {

// A message with metinf, opaque data and empty elements; XML text cannot
// carry a zero byte, so only the WBXML sample has one in its data.
Element sample_message(bool zero_byte = true) {
  Element root(tags::kSyncML);
  Element& hdr = root.add(tags::kSyncHdr);
  hdr.add(tags::kVerDTD, "1.1");
  hdr.add(tags::kVerProto, "SyncML/1.1");
  hdr.add(tags::kSessionID, "7");
  hdr.add(tags::kMsgID, "2");
  hdr.add(loc_element(tags::kTarget, "http://localhost/sync"));
  hdr.add(loc_element(tags::kSource, "device-1"));
  hdr.add(tags::kMeta).add(tags::kMetMaxMsgSize, "8192");
  Element& body = root.add(tags::kSyncBody);
  Element& sync = body.add(tags::kSync);
  sync.add(tags::kCmdID, "1");
  Element& add = sync.add(tags::kAdd);
  add.add(tags::kCmdID, "2");
  add.add(tags::kMeta).add(tags::kMetType, "text/x-vcard");
  Element& item = add.add(tags::kItem);
  item.add(loc_element(tags::kSource, "L1"));
  std::string data("BEGIN:VCARD\r\nN:A & <B>\r\nEND:VCARD\0tail", 38);
  if (!zero_byte) data.resize(33);
  item.add_opaque(tags::kData, data);
  item.add(tags::kMoreData);
  body.add(tags::kFinal);
  return root;
}

void expect_same_tree(const Element& a, const Element& b) {
  EXPECT_EQ(a.tag, b.tag) << tag_name(a.tag);
  EXPECT_EQ(a.text, b.text) << tag_name(a.tag);
  ASSERT_EQ(a.children.size(), b.children.size()) << tag_name(a.tag);
  for (size_t i = 0; i < a.children.size(); ++i) expect_same_tree(a.children[i], b.children[i]);
}

TEST(SyncmlCodecTest, BothFormsRoundTripAndSizesAddUp) {
  for (WireFormat format : {WireFormat::kWbxml, WireFormat::kXml}) {
    Element message = sample_message(format == WireFormat::kWbxml);
    std::string bytes = encode_message(message, format);
    Element back;
    std::string error;
    ASSERT_TRUE(decode_message(bytes, format, back, error)) << error;
    expect_same_tree(back, message);
    // The root's size is the document less its framing (WBXML header, XML
    // declaration and namespace).
    size_t size = encoded_size(message, format);
    EXPECT_LE(size, bytes.size());
    EXPECT_GE(size + 64, bytes.size());
  }
  // In WBXML it is exact: the header of this public id takes 5 bytes.
  Element message = sample_message();
  EXPECT_EQ(wbxml_element_size(message) + 5, encode_message(message, WireFormat::kWbxml).size());
}

TEST(SyncmlCodecTest, TruncatedOrForeignDocumentsAreRefused) {
  std::string bytes = encode_message(sample_message(), WireFormat::kWbxml);
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    Element out;
    std::string error;
    EXPECT_FALSE(decode_message(bytes.substr(0, cut), WireFormat::kWbxml, out, error)) << cut;
  }
  Element out;
  std::string error;
  EXPECT_FALSE(decode_message(bytes + std::string(1, '\0'), WireFormat::kWbxml, out, error)) << "trailing byte";
  EXPECT_FALSE(decode_message("<SyncML><Unknown/></SyncML>", WireFormat::kXml, out, error));
  EXPECT_FALSE(decode_message("<SyncML>", WireFormat::kXml, out, error));
  EXPECT_FALSE(decode_message("<SyncML></SyncHdr>", WireFormat::kXml, out, error));
  EXPECT_FALSE(decode_message("<DevInf xmlns='syncml:devinf'/>", WireFormat::kXml, out, error)) << "not SyncML";
  std::string deep = "<SyncML>";
  for (int i = 0; i < 100; ++i) deep += "<Item>";
  EXPECT_FALSE(decode_message(deep, WireFormat::kXml, out, error));
}

TEST(SyncmlCodecTest, XmlReaderTakesWhatPeersWrite) {
  const char* text =
      "\xEF\xBB\xBF<?xml version=\"1.0\"?><!DOCTYPE SyncML PUBLIC \"-//SYNCML//DTD SyncML 1.1//EN\" \"x\">"
      "<SyncML xmlns='SYNCML:SYNCML1.1'><!-- c --><SyncHdr><VerDTD>1.1</VerDTD>"
      "<Meta><MaxMsgSize xmlns=\"syncml:metinf\">4096</MaxMsgSize></Meta></SyncHdr>"
      "<SyncBody><Put><Item><Data><DevInf xmlns='syncml:devinf'><SourceRef>cont</SourceRef></DevInf></Data></Item>"
      "</Put><Status><Data><![CDATA[a<b]]>&amp;&#65;&#x42;</Data></Status><Final/></SyncBody></SyncML>";
  Element root;
  std::string error;
  ASSERT_TRUE(decode_message(text, WireFormat::kXml, root, error)) << error;
  EXPECT_EQ(root.text_at({tags::kSyncHdr, tags::kMeta, tags::kMetMaxMsgSize}), "4096");
  const Element* body = root.find(tags::kSyncBody);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->text_at({tags::kPut, tags::kItem, tags::kData, tags::kDevDevInf, tags::kDevSourceRef}), "cont");
  EXPECT_EQ(body->text_at({tags::kStatus, tags::kData}), "a<b&AB");
  EXPECT_TRUE(body->has(tags::kFinal));
}

std::string run_tool(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

bool have_tool(const char* name) { return run_tool(std::string("command -v ") + name + " 2>/dev/null").size() > 0; }

TEST(SyncmlCodecTest, LibwbxmlReadsWhatWeWriteAndWeReadWhatItWrites) {
  if (!have_tool("wbxml2xml") || !have_tool("xml2wbxml")) GTEST_SKIP() << "libwbxml's tools are not installed";
  qm::test::TempDir dir;
  // Ours to libwbxml.
  std::ofstream(dir / "ours.wbxml", std::ios::binary) << encode_message(sample_message(), WireFormat::kWbxml);
  std::string xml = run_tool("wbxml2xml -o - " + (dir / "ours.wbxml").string() + " 2>&1");
  EXPECT_NE(xml.find("<MaxMsgSize xmlns=\"syncml:metinf\">8192</MaxMsgSize>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<LocURI>L1</LocURI>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<MoreData/>"), std::string::npos) << xml;
  // The service's device information, as libwbxml names its tokens.
  std::ofstream(dir / "devinf.wbxml", std::ios::binary) << encode_devinf(server_devinf());
  std::string devinf = run_tool("wbxml2xml -o - " + (dir / "devinf.wbxml").string() + " 2>&1");
  for (const char* expected : {"<SourceRef>cont</SourceRef>", "<CTType>text/x-vcard</CTType>", "<SupportLargeObjs/>",
                               "<SupportNumberOfChanges/>", "<Rx-Pref>", "<SyncType>7</SyncType>", "<DevTyp>server</DevTyp>"}) {
    EXPECT_NE(devinf.find(expected), std::string::npos) << expected << "\n" << devinf;
  }
  // libwbxml's to ours.
  std::ofstream(dir / "theirs.xml") << "<?xml version=\"1.0\"?><!DOCTYPE SyncML PUBLIC \"-//SYNCML//DTD SyncML 1.1//EN\" "
                                       "\"http://www.syncml.org/docs/syncml_represent_v11_20020213.dtd\">"
                                       "<SyncML><SyncHdr><VerDTD>1.1</VerDTD><MsgID>3</MsgID><Meta>"
                                       "<MaxObjSize xmlns=\"syncml:metinf\">32768</MaxObjSize></Meta></SyncHdr>"
                                       "<SyncBody><Alert><CmdID>1</CmdID><Data>200</Data></Alert><Final/></SyncBody>"
                                       "</SyncML>";
  run_tool("xml2wbxml -o " + (dir / "theirs.wbxml").string() + " " + (dir / "theirs.xml").string() + " 2>&1");
  std::ifstream file(dir / "theirs.wbxml", std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  Element root;
  std::string error;
  ASSERT_TRUE(decode_message(bytes.str(), WireFormat::kWbxml, root, error)) << error;
  EXPECT_EQ(root.text_at({tags::kSyncHdr, tags::kMeta, tags::kMetMaxObjSize}), "32768");
  EXPECT_EQ(root.text_at({tags::kSyncBody, tags::kAlert, tags::kData}), "200");
}

TEST(SyncmlCodecTest, DeviceInformationDecodesFromEitherForm) {
  Element devinf = server_devinf();
  for (WireFormat format : {WireFormat::kWbxml, WireFormat::kXml}) {
    Element back;
    std::string error;
    ASSERT_TRUE(decode_devinf(encode_devinf(devinf, format), back, error)) << error;
    expect_same_tree(back, devinf);
  }
}

}  // namespace
}  // namespace qm::service

namespace qm::service {
namespace {

TEST(SyncmlCodecTest, DecodingStopsAtItsLimits) {
  const std::string table(1000, 'A');
  struct Case {
    const char* what;
    size_t repeats;
    DecodeLimits limits;
    bool too_large;
  };
  const Case cases[] = {
      {"within every limit", 10, {20000, 40000, 100}, false},
      {"one content too long", 30, {20000, 400000, 100}, true},
      {"all contents together too long", 10, {20000, 9000, 100}, true},
      {"too many elements", 1, {20000, 40000, 10}, true},
      // 20,000 references to a 1,000-byte string: 20 MB from a 41 KB message.
      {"the defaults for the input's size", 20000, DecodeLimits{}, true},
  };
  for (const Case& c : cases) {
    std::string bytes = test::amplified_header_message(table, c.repeats, "device-1");
    DecodeLimits limits = c.limits.max_total ? c.limits : DecodeLimits::for_input(bytes.size());
    Element root;
    std::string error;
    bool too_large = false;
    bool ok = decode_message(bytes, WireFormat::kWbxml, root, error, limits, too_large);
    EXPECT_EQ(ok, !c.too_large) << c.what << ": " << error;
    EXPECT_EQ(too_large, c.too_large) << c.what;
    if (ok) {
      EXPECT_EQ(root.text_at({tags::kSyncHdr, tags::kTarget, tags::kLocURI}).size(), 1000 * c.repeats);
    }
  }
  // The XML reader counts the same way.
  std::string xml = "<SyncML><SyncHdr><MsgID>1</MsgID><Source><LocURI>" + std::string(500, 'x') +
                    "</LocURI></Source></SyncHdr></SyncML>";
  Element root;
  std::string error;
  bool too_large = false;
  EXPECT_FALSE(decode_message(xml, WireFormat::kXml, root, error, {400, 10000, 100}, too_large));
  EXPECT_TRUE(too_large);
  EXPECT_FALSE(decode_message(xml, WireFormat::kXml, root, error, {1000, 10000, 3}, too_large));
  EXPECT_TRUE(too_large);
  EXPECT_TRUE(decode_message(xml, WireFormat::kXml, root, error, {1000, 10000, 100}, too_large)) << error;
  EXPECT_FALSE(too_large);
}

}  // namespace
}  // namespace qm::service
