#include "syncml_trace.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "syncml_builder.h"
#include "syncml_parser.h"
#include "syncml_test_doc.h"
#include "wbxml_test_util.h"
#include "wsync_auth.h"

using qm::test::syncml_doc;

namespace {

// Collects what a trace prints.
class captured_output {
 public:
  captured_output() : file_(open_memstream(&text_, &size_)) {}
  ~captured_output() {
    if (file_ != nullptr) std::fclose(file_);
    std::free(text_);
  }
  std::FILE* file() { return file_; }
  std::string text() {
    std::fflush(file_);
    return std::string(text_, size_);
  }

 private:
  char* text_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_;
};

wsync_builder first_package() {
  wsync_builder b;
  b.server_url = "http://srv/sync";
  b.device_id = "IMEI:1";
  const wsync_cred_out cred{AUTH_BASIC, "Ym9iOnNlY3JldA=="};
  EXPECT_EQ(wsync_write_document_start(b), 0);
  EXPECT_EQ(wsync_write_syncml_start(b), 0);
  EXPECT_EQ(wsync_write_sync_hdr(b, "bob", &cred), 0);
  EXPECT_EQ(wsync_write_body_start(b), 0);
  EXPECT_EQ(wsync_write_store_alert(b, 201, "cont", "contacts", 0, 7), 0);
  EXPECT_EQ(wsync_write_final(b), 0);
  EXPECT_EQ(wsync_write_message_end(b), 0);
  return b;
}

std::string trace_of(const wsync_buffer& message, bool show_credentials) {
  captured_output out;
  wsync_trace trace(out.file(), wbxml_vocabulary::syncml, show_credentials);
  wsync_parser parser;
  parser.set_trace(&trace);
  wsync_message_handler handler;
  EXPECT_EQ(parser.parse(message.data, message.length, handler), WBXML_OK);
  return out.text();
}

const char* const kFirstPackageTrace =
    "<SyncML>\n"
    "  <SyncHdr>\n"
    "    <VerDTD>1.1</VerDTD>\n"
    "    <VerProto>SyncML/1.1</VerProto>\n"
    "    <SessionID>1</SessionID>\n"
    "    <MsgID>1</MsgID>\n"
    "    <Target>\n"
    "      <LocURI>http://srv/sync</LocURI>\n"
    "    </Target>\n"
    "    <Source>\n"
    "      <LocURI>IMEI:1</LocURI>\n"
    "      <LocName>bob</LocName>\n"
    "    </Source>\n"
    "    <Cred>\n"
    "      <Meta>\n"
    "        <Format xmlns=\"syncml:metinf\">b64</Format>\n"
    "        <Type xmlns=\"syncml:metinf\">syncml:auth-basic</Type>\n"
    "      </Meta>\n"
    "      <Data>%s</Data>\n"
    "    </Cred>\n"
    "    <Meta>\n"
    "      <MaxMsgSize xmlns=\"syncml:metinf\">8192</MaxMsgSize>\n"
    "      <MaxObjSize xmlns=\"syncml:metinf\">32768</MaxObjSize>\n"
    "    </Meta>\n"
    "  </SyncHdr>\n"
    "  <SyncBody>\n"
    "    <Alert>\n"
    "      <CmdID>1</CmdID>\n"
    "      <Data>201</Data>\n"
    "      <Item>\n"
    "        <Target>\n"
    "          <LocURI>cont</LocURI>\n"
    "        </Target>\n"
    "        <Source>\n"
    "          <LocURI>contacts</LocURI>\n"
    "        </Source>\n"
    "        <Meta>\n"
    "          <Anchor xmlns=\"syncml:metinf\">\n"
    "            <Next xmlns=\"syncml:metinf\">7</Next>\n"
    "          </Anchor>\n"
    "          <MaxObjSize xmlns=\"syncml:metinf\">32768</MaxObjSize>\n"
    "        </Meta>\n"
    "      </Item>\n"
    "    </Alert>\n"
    "    <Final/>\n"
    "  </SyncBody>\n"
    "</SyncML>\n";

std::string expected_first_package(const char* credential) {
  char text[4096];
  std::snprintf(text, sizeof text, kFirstPackageTrace, credential);
  return text;
}

TEST(SyncmlTraceTest, PrintsEveryElementWithCredentialsMasked) {
  const wsync_builder message = first_package();
  EXPECT_EQ(trace_of(message.output, false), expected_first_package("***"));
}

TEST(SyncmlTraceTest, ShowsCredentialsOnlyWhenAsked) {
  const wsync_builder message = first_package();
  EXPECT_EQ(trace_of(message.output, true), expected_first_package("Ym9iOnNlY3JldA=="));
}

TEST(SyncmlTraceTest, EscapesMarkupAndControlBytes) {
  wsync_builder b;
  syncml_doc d(b);
  d.header().open(sml_tag::SyncML).text(sml_tag::Data, "a<b>&c\x01\t").empty(sml_tag::NoResp).end();
  EXPECT_EQ(trace_of(b.output, false),
            "<SyncML>\n  <Data>a&lt;b&gt;&amp;c&#x01;\t</Data>\n  <NoResp/>\n</SyncML>\n");
}

TEST(SyncmlTraceTest, TracesADevInfDocumentInsideOpaqueData) {
  wsync_builder devinf;
  syncml_doc doc(devinf);
  doc.header(WBXML_PUBLIC_ID_DEVINF_1_1).open(devinf_tag::DevInf).text(devinf_tag::VerDTD, "1.1");
  doc.open(devinf_tag::DataStore).text(devinf_tag::SourceRef, "contacts").end();
  doc.empty(devinf_tag::UTC).end();
  const std::string document(reinterpret_cast<const char*>(devinf.output.data),
                             devinf.output.length);

  wsync_builder b;
  syncml_doc d(b);
  d.header().open(sml_tag::SyncML).open(sml_tag::Put).open(sml_tag::Item);
  d.opaque_text(sml_tag::Data, document).end().end().end();
  EXPECT_EQ(trace_of(b.output, false),
            "<SyncML>\n"
            "  <Put>\n"
            "    <Item>\n"
            "      <Data>\n"
            "        <DevInf>\n"
            "          <VerDTD>1.1</VerDTD>\n"
            "          <DataStore>\n"
            "            <SourceRef>contacts</SourceRef>\n"
            "          </DataStore>\n"
            "          <UTC/>\n"
            "        </DevInf>\n"
            "      </Data>\n"
            "    </Item>\n"
            "  </Put>\n"
            "</SyncML>\n");
}

TEST(SyncmlTraceTest, NamesUnknownTokensAndReportsAFailure) {
  const qm::test::bytes data = qm::test::hex("02 9F 53 6A 00 6D 70 00 02 55 01 01 01 00");
  captured_output out;
  wsync_trace trace(out.file());
  wsync_parser parser;
  parser.set_trace(&trace);
  wsync_message_handler handler;
  EXPECT_EQ(parser.parse(data.data(), data.size(), handler), WBXML_UNEXPECTED);
  EXPECT_EQ(out.text(),
            "<SyncML>\n"
            "  <unknown page=\"0\" token=\"0x30\">\n"
            "    <unknown page=\"2\" token=\"0x15\"></unknown>\n"
            "  </unknown>\n"
            "</SyncML>\n"
            "WBXML result 21 at byte 13\n");
}

TEST(SyncmlTraceTest, WalkerTracesToStandardOutputOnlyWithDebugOn) {
  const wsync_builder message = first_package();
  wsync_message_handler handler;

  unsetenv("QM_SYNC_DEBUG");
  testing::internal::CaptureStdout();
  {
    wsync_parser parser;
    EXPECT_EQ(parser.parse(message.output.data, message.output.length, handler), WBXML_OK);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  setenv("QM_SYNC_DEBUG", "yes", 1);
  testing::internal::CaptureStdout();
  {
    wsync_parser parser;
    EXPECT_EQ(parser.parse(message.output.data, message.output.length, handler), WBXML_OK);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  setenv("QM_SYNC_DEBUG", "1", 1);
  testing::internal::CaptureStdout();
  {
    wsync_parser parser;
    EXPECT_EQ(parser.parse(message.output.data, message.output.length, handler), WBXML_OK);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), expected_first_package("***"));
  unsetenv("QM_SYNC_DEBUG");
}

}  // namespace
