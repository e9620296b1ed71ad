// libwbxml's tools agree with our device information: wbxml2xml decodes the
// documents to the expected DevInf 1.1 XML, and xml2wbxml encodes that XML
// to exactly the bytes we write.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "devinf.h"
#include "devinf_fixture.h"
#include "temp_dir.h"
#include "tool_runner.h"

using qm::test::read_text;
using qm::test::write_bytes;
namespace fixture = qm::test::devinf;

namespace {

constexpr char kDevice[] = "IMEI:356938035643809";

struct xml_case {
  const char* name;
  std::uint32_t type_bits;
  std::string xml;
};

std::vector<xml_case> xml_cases() {
  return {
      {"contacts", 1, fixture::kXmlProlog + fixture::xml_contacts_devinf(kDevice)},
      {"calendar", 2, fixture::kXmlProlog + fixture::xml_events_devinf(kDevice)},
      {"tasks", 64, fixture::kXmlProlog + fixture::xml_events_devinf(kDevice)},
      {"calendar and tasks", 2 | 64, fixture::kXmlProlog + fixture::xml_events_devinf(kDevice)},
      {"contacts, events and messages", 7, fixture::kXmlProlog + fixture::xml_full_devinf(kDevice)},
  };
}

TEST(DevinfOracleTest, Wbxml2xmlDecodesTheDocumentsToTheExpectedXml) {
  REQUIRE_TOOL(wbxml2xml, "wbxml2xml");
  for (const xml_case& c : xml_cases()) {
    wsync_buffer document;
    ASSERT_EQ(wsync_build_devinf(document, c.type_bits, kDevice), WSYNC_WRITE_OK) << c.name;
    std::string xml, diagnostics;
    ASSERT_TRUE(qm::test::decode_with_wbxml2xml(wbxml2xml, document.data, document.length, &xml,
                                                &diagnostics))
        << c.name << ": " << diagnostics;
    EXPECT_EQ(xml, c.xml) << c.name;
  }
}

TEST(DevinfOracleTest, Xml2wbxmlEncodesTheExpectedXmlToOurBytes) {
  REQUIRE_TOOL(xml2wbxml, "xml2wbxml");
  for (const xml_case& c : xml_cases()) {
    qm::test::TempDir dir;
    {
      std::ofstream out(dir / "devinf.xml", std::ios::binary);
      out << c.xml;
    }
    // WBXML 1.2 without a string table, as we write it.
    ASSERT_EQ(qm::test::run_program(xml2wbxml,
                                    {"-n", "-v", "1.2", "-o", (dir / "devinf.wbxml").string(),
                                     (dir / "devinf.xml").string()},
                                    (dir / "stdout").string(), (dir / "stderr").string()),
              0)
        << c.name << ": " << read_text(dir / "stderr");
    const std::string encoded = read_text(dir / "devinf.wbxml");
    wsync_buffer document;
    ASSERT_EQ(wsync_build_devinf(document, c.type_bits, kDevice), WSYNC_WRITE_OK) << c.name;
    EXPECT_EQ(encoded, std::string(reinterpret_cast<const char*>(document.data), document.length))
        << c.name;
  }
}

}  // namespace
