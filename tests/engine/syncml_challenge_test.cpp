#include "syncml_challenge.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "syncml_parser.h"
#include "syncml_test_doc.h"

using qm::test::syncml_doc;

namespace {

// A Chal element to send: each part absent when not given.
struct chal_out {
  bool present = true;
  std::optional<std::string> type;
  std::optional<std::string> format;
  std::optional<std::string> next_nonce;
  bool in_metinf = false;    // the MetInf texts wrapped in a MetInf element
  bool split_nonce = false;  // the NextNonce as two inline strings
};

// A server message whose only Status answers the SyncHdr with `code` and
// carries the Chal.
wsync_builder message_with(const chal_out& chal, const char* code = "401") {
  wsync_builder builder;
  syncml_doc doc(builder);
  doc.header().open(sml_tag::SyncML);
  doc.open(sml_tag::SyncHdr).text(sml_tag::VerDTD, "1.1").text(sml_tag::MsgID, "1").end();
  doc.open(sml_tag::SyncBody).open(sml_tag::Status).text(sml_tag::CmdID, "1");
  doc.text(sml_tag::MsgRef, "1").text(sml_tag::CmdRef, "0").text(sml_tag::Cmd, "SyncHdr");
  if (chal.present) {
    doc.open(sml_tag::Chal).open(sml_tag::Meta);
    if (chal.in_metinf) doc.open(metinf_tag::MetInf);
    if (chal.type) doc.text(metinf_tag::Type, *chal.type);
    if (chal.format) doc.text(metinf_tag::Format, *chal.format);
    if (chal.next_nonce && chal.split_nonce) {
      const std::string& nonce = *chal.next_nonce;
      doc.open(metinf_tag::NextNonce).inline_text(nonce.substr(0, nonce.size() / 2));
      doc.inline_text(nonce.substr(nonce.size() / 2)).end();
    } else if (chal.next_nonce) {
      doc.text(metinf_tag::NextNonce, *chal.next_nonce);
    }
    if (chal.in_metinf) doc.end();
    doc.end().end();  // Meta, Chal
  }
  doc.text(sml_tag::Data, code).end().end().end();
  EXPECT_TRUE(doc.ok());
  return builder;
}

std::string shown(const char* text, size_t length) {
  return text == nullptr ? "-" : "'" + std::string(text, length) + "'";
}

// Reads the challenge of each Status and answers it as the session does on
// its first try, with an AUTH_BASIC account.
class challenge_reader : public wsync_message_handler {
 public:
  std::vector<std::string> lines;

  int status(const wsync_received& message, const wsync_status_record& record) override {
    const wsync_challenge challenge = wsync_read_challenge(message, record);
    std::string line = "type=" + shown(challenge.type, challenge.type_length) +
                       " format=" + shown(challenge.format, challenge.format_length) +
                       " nonce=" + shown(challenge.next_nonce, challenge.next_nonce_length);
    wsync_credentials credentials;
    EXPECT_TRUE(wsync_credentials_set(&credentials, "bob", "pw", AUTH_BASIC));
    const wsync_header_outcome outcome =
        wsync_answer_header_status(&credentials, record.code, challenge, WSYNC_AUTH_FIRST_TRY);
    line += " -> verdict=" + std::to_string(outcome.verdict) +
            " kind=" + std::to_string(credentials.auth_kind) + " held=" +
            shown(reinterpret_cast<const char*>(credentials.nonce), credentials.nonce_length);
    lines.push_back(line);
    return 0;
  }
};

std::string read(const chal_out& chal, const char* code = "401") {
  const wsync_builder message = message_with(chal, code);
  challenge_reader reader;
  wsync_parser parser;
  parser.set_trace(nullptr);
  EXPECT_EQ(parser.parse(message.output.data, message.output.length, reader), WBXML_OK);
  EXPECT_EQ(reader.lines.size(), 1u);
  return reader.lines.empty() ? std::string() : reader.lines.front();
}

TEST(ChallengeReaderTest, TakesTypeFormatAndNextNonceOfTheChal) {
  const std::string retry = std::to_string(WSYNC_HEADER_RETRY);
  const std::string failed = std::to_string(WSYNC_HEADER_FAILED);
  struct reading {
    const char* name;
    chal_out chal;
    std::string expected;
  };
  const reading cases[] = {
      {"b64 nonce with padding",
       {true, "syncml:auth-md5", "b64", "Tm9uY2U=", false},
       "type='syncml:auth-md5' format='b64' nonce='Tm9uY2U=' -> verdict=" + retry +
           " kind=2 held='Nonce'"},
      {"no Format: quoted-printable, =41 is A",
       {true, "syncml:auth-md5", std::nullopt, "ab=41cd", false},
       "type='syncml:auth-md5' format=- nonce='ab=41cd' -> verdict=" + retry +
           " kind=2 held='abAcd'"},
      {"another Format: quoted-printable",
       {true, "syncml:auth-md5", "chr", "=41=42", false},
       "type='syncml:auth-md5' format='chr' nonce='=41=42' -> verdict=" + retry +
           " kind=2 held='AB'"},
      {"inside MetInf",
       {true, "SYNCML:AUTH-MD5", "b64", "QUJD", true},
       "type='SYNCML:AUTH-MD5' format='b64' nonce='QUJD' -> verdict=" + retry +
           " kind=2 held='ABC'"},
      {"NextNonce in two pieces",
       {true, "syncml:auth-md5", "b64", "Tm9uY2U=", false, true},
       "type='syncml:auth-md5' format='b64' nonce='Tm9uY2U=' -> verdict=" + retry +
           " kind=2 held='Nonce'"},
      {"no NextNonce: none held",
       {true, "syncml:auth-md5", "b64", std::nullopt, false},
       "type='syncml:auth-md5' format='b64' nonce=- -> verdict=" + retry + " kind=2 held=-"},
      {"empty NextNonce: an empty nonce held",
       {true, "syncml:auth-md5", "b64", "", false},
       "type='syncml:auth-md5' format='b64' nonce='' -> verdict=" + retry + " kind=2 held=''"},
      {"basic scheme: refused",
       {true, "syncml:auth-basic", "b64", "Tm9uY2U=", false},
       "type='syncml:auth-basic' format='b64' nonce='Tm9uY2U=' -> verdict=" + failed +
           " kind=1 held=-"},
      {"Chal without Meta",
       {true, std::nullopt, std::nullopt, std::nullopt, false},
       "type=- format=- nonce=- -> verdict=" + failed + " kind=1 held=-"},
      {"no Chal",
       {false, "syncml:auth-md5", "b64", "Tm9uY2U=", false},
       "type=- format=- nonce=- -> verdict=" + failed + " kind=1 held=-"},
  };
  for (const reading& c : cases) {
    EXPECT_EQ(read(c.chal), c.expected) << c.name;
  }
}

TEST(ChallengeReaderTest, AStatusThatAcceptsHasItsChalReadButItsNonceUnused) {
  const chal_out chal{true, "syncml:auth-md5", "b64", "Tm9uY2U=", false};
  EXPECT_EQ(read(chal, "200"), "type='syncml:auth-md5' format='b64' nonce='Tm9uY2U=' -> verdict=" +
                                   std::to_string(WSYNC_HEADER_ACCEPTED) + " kind=1 held=-");
}

}  // namespace
