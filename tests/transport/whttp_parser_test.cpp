#include "whttp_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "whttp_content.h"

namespace {

struct Parsed {
  int result = WHTTP_FEED_READING;
  whttp_response response;
  std::string body;
};

// Feeds `input` in pieces of `piece` bytes (0: all at once) and stops at the
// first result that is not "still reading".
Parsed Parse(const std::string& input, std::size_t piece = 0) {
  Parsed parsed;
  wsync_buffer body;
  whttp_parser parser;
  whttp_parser_reset(&parser, &parsed.response, &body);
  const auto* bytes = reinterpret_cast<const unsigned char*>(input.data());
  const std::size_t step = piece == 0 ? input.size() : piece;
  for (std::size_t at = 0; at < input.size(); at += step) {
    const std::size_t count = std::min(step, input.size() - at);
    parsed.result = whttp_parser_feed(&parser, bytes + at, static_cast<std::uint32_t>(count));
    if (parsed.result != WHTTP_FEED_READING) break;
  }
  parsed.body.assign(reinterpret_cast<const char*>(body.data), body.length);
  return parsed;
}

struct Case {
  const char* name;
  std::string input;
  int result;
  unsigned status;
  std::string body;
};

std::vector<Case> Cases() {
  const std::string syncml = "Content-Type: application/vnd.syncml+wbxml\r\n";
  return {
      {"content length", "HTTP/1.1 200 OK\r\n" + syncml + "Content-Length: 5\r\n\r\nhello",
       WHTTP_FEED_COMPLETE, 200, "hello"},
      {"100 head then 200",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n" + syncml + "Content-Length: 3\r\n\r\nabc",
       WHTTP_FEED_COMPLETE, 200, "abc"},
      {"several chunks",
       "HTTP/1.1 200 OK\r\n" + syncml +
           "Transfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\nA\r\n0123456789\r\n1\r\nz\r\n0\r\n\r\n",
       WHTTP_FEED_COMPLETE, 200, "abcd0123456789z"},
      {"upper-case chunk size",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n1F\r\n" + std::string(31, 'x') +
           "\r\n0\r\n\r\n",
       WHTTP_FEED_COMPLETE, 200, std::string(31, 'x')},
      {"non-hex chunk size",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4g\r\nabcd\r\n0\r\n\r\n",
       WHTTP_FEED_MALFORMED, 200, ""},
      {"chunk data without CRLF",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n",
       WHTTP_FEED_MALFORMED, 200, "ab"},
      {"no length completes at the blank line", "HTTP/1.1 200 OK\r\n" + syncml + "\r\nignored",
       WHTTP_FEED_COMPLETE, 200, ""},
      {"content length 17408",
       "HTTP/1.1 200 OK\r\nContent-Length: 17408\r\n\r\n" + std::string(17408, 'b'),
       WHTTP_FEED_COMPLETE, 200, std::string(17408, 'b')},
      {"content length 17409", "HTTP/1.1 200 OK\r\nContent-Length: 17409\r\n\r\n",
       WHTTP_FEED_MALFORMED, 200, ""},
      {"chunks above 17408 in all",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2200\r\n" + std::string(0x2200, 'c') +
           "\r\n2201\r\n",
       WHTTP_FEED_MALFORMED, 200, std::string(0x2200, 'c')},
      {"chunks of 17408 in all",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2200\r\n" + std::string(0x2200, 'c') +
           "\r\n2200\r\n" + std::string(0x2200, 'd') + "\r\n0\r\n\r\n",
       WHTTP_FEED_COMPLETE, 200, std::string(0x2200, 'c') + std::string(0x2200, 'd')},
      // A length beyond 32 bits reads as 0, like any other bad number.
      {"content length beyond 32 bits",
       "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\nxyz", WHTTP_FEED_COMPLETE,
       200, ""},
      {"content length 2^32-1", "HTTP/1.1 200 OK\r\nContent-Length: 4294967295\r\n\r\n",
       WHTTP_FEED_MALFORMED, 200, ""},
      {"status beyond 32 bits", "HTTP/1.1 4294967296 Big\r\nContent-Length: 0\r\n\r\n",
       WHTTP_FEED_COMPLETE, 0, ""},
      {"status without reason", "HTTP/1.1 404\r\nContent-Length: 2\r\n\r\nno", WHTTP_FEED_COMPLETE,
       404, "no"},
      {"blank lines before the status line",
       "\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n1", WHTTP_FEED_COMPLETE, 200, "1"},
      {"empty header value does not eat the next line",
       "HTTP/1.1 200 OK\r\nServer:\r\nContent-Length: 2\r\n\r\nok", WHTTP_FEED_COMPLETE, 200, "ok"},
      {"header name of 125 bytes is skipped",
       "HTTP/1.1 200 OK\r\n" + std::string(125, 'N') + ": 1\r\nContent-Length: 2\r\n\r\nok",
       WHTTP_FEED_COMPLETE, 200, "ok"},
      {"content length after chunked wins",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 2\r\n\r\nok",
       WHTTP_FEED_COMPLETE, 200, "ok"},
  };
}

TEST(WhttpParser, ResponsesInOnePieceAndByteByByte) {
  for (const Case& c : Cases()) {
    for (std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
      SCOPED_TRACE(testing::Message() << c.name << ", pieces of " << piece);
      const Parsed parsed = Parse(c.input, piece);
      EXPECT_EQ(parsed.result, c.result);
      EXPECT_EQ(parsed.response.status, c.status);
      EXPECT_EQ(parsed.body, c.body);
    }
  }
}

TEST(WhttpParser, KeepsTheHeadersItKnows) {
  const Parsed parsed = Parse(
      "HTTP/1.1 200 OK\r\n"
      "server: test\r\n"
      "content-type:   application/vnd.syncml+xml; charset=utf-8\r\n"
      "X-Other: 1\r\n"
      "Set-Cookie: session=abc; Path=/\r\n"
      "LOCATION: http://127.0.0.2:81/next\r\n"
      "Connection: close\r\n"
      "Content-Length: 0\r\n"
      "\r\n");
  EXPECT_EQ(parsed.result, WHTTP_FEED_COMPLETE);
  EXPECT_EQ(parsed.response.content_kind, WHTTP_CONTENT_SYNCML);
  EXPECT_STREQ(parsed.response.set_cookie, "session=abc; Path=/");
  EXPECT_STREQ(parsed.response.location, "http://127.0.0.2:81/next");
  EXPECT_EQ(parsed.response.keep_alive, 0);
  EXPECT_FALSE(parsed.response.chunked);
}

TEST(WhttpParser, KeepAliveUnlessAConnectionHeaderSaysOtherwise) {
  struct Case {
    const char* header;
    int keep_alive;
  };
  const Case cases[] = {{"", 1},
                        {"Connection: Keep-Alive\r\n", 1},
                        {"Connection: keep-alive\r\n", 1},
                        {"Connection: close\r\n", 0},
                        {"Connection: Upgrade\r\n", 0}};
  for (const Case& c : cases) {
    const Parsed parsed =
        Parse(std::string("HTTP/1.1 200 OK\r\n") + c.header + "Content-Length: 0\r\n\r\n");
    EXPECT_EQ(parsed.result, WHTTP_FEED_COMPLETE) << c.header;
    EXPECT_EQ(parsed.response.keep_alive, c.keep_alive) << c.header;
  }
}

TEST(WhttpParser, A100HeadLeavesNothingOfItselfBehind) {
  const Parsed parsed = Parse(
      "HTTP/1.1 100 Continue\r\nConnection: close\r\nContent-Type: text/html\r\n\r\n"
      "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(parsed.result, WHTTP_FEED_COMPLETE);
  EXPECT_EQ(parsed.response.status, 200u);
  EXPECT_EQ(parsed.response.keep_alive, 1);
  EXPECT_EQ(parsed.response.content_kind, WHTTP_CONTENT_NONE);
}

TEST(WhttpParser, LongHeaderValuesAreNotKept) {
  const Parsed parsed =
      Parse("HTTP/1.1 200 OK\r\nLocation: " + std::string(125, 'l') +
            "\r\nSet-Cookie: " + std::string(124, 'c') + "\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(parsed.result, WHTTP_FEED_COMPLETE);
  EXPECT_STREQ(parsed.response.location, "");
  EXPECT_EQ(std::string(parsed.response.set_cookie), std::string(124, 'c'));
}

TEST(WhttpParser, ARequestLineIsPassedOver) {
  const Parsed parsed = Parse("POST /sync HTTP/1.1\r\nContent-Length: 2\r\n\r\nok");
  EXPECT_EQ(parsed.result, WHTTP_FEED_COMPLETE);
  EXPECT_EQ(parsed.response.status, 0u);
  EXPECT_EQ(parsed.body, "ok");
}

TEST(WhttpParser, TakesNothingAfterTheEndUntilReset) {
  wsync_buffer body;
  whttp_response response;
  whttp_parser parser;
  whttp_parser_reset(&parser, &response, &body);
  const std::string first = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
  const std::string second = "HTTP/1.1 404 No\r\nContent-Length: 1\r\n\r\nx";
  const auto feed = [&](const std::string& text) {
    return whttp_parser_feed(&parser, reinterpret_cast<const unsigned char*>(text.data()),
                             static_cast<std::uint32_t>(text.size()));
  };
  EXPECT_EQ(feed(first), WHTTP_FEED_COMPLETE);
  EXPECT_EQ(feed(second), WHTTP_FEED_COMPLETE);
  EXPECT_EQ(response.status, 200u);
  whttp_parser_reset(&parser, &response, &body);
  EXPECT_EQ(feed(second), WHTTP_FEED_COMPLETE);
  EXPECT_EQ(response.status, 404u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(body.data), body.length), "x");
}

TEST(WhttpContent, KindsWrittenAndRecognised) {
  EXPECT_STREQ(whttp_content_text(WHTTP_CONTENT_SYNCML),
               "application/vnd.syncml+xml, application/vnd.syncml+wbxml");
  EXPECT_STREQ(whttp_content_text(WHTTP_CONTENT_WBXML), "application/vnd.syncml+wbxml");
  EXPECT_STREQ(whttp_content_text(WHTTP_CONTENT_XML), "application/vnd.syncml+xml");
  EXPECT_STREQ(whttp_content_text(WHTTP_CONTENT_WML), "text/vnd.wap.wml");
  EXPECT_EQ(whttp_content_text(0), nullptr);
  EXPECT_EQ(whttp_content_text(9), nullptr);

  struct Case {
    const char* value;
    int kind;
  };
  const Case cases[] = {
      {"application/vnd.syncml+wbxml", WHTTP_CONTENT_SYNCML},
      {"APPLICATION/VND.SYNCML+XML; charset=UTF-8", WHTTP_CONTENT_SYNCML},
      {"application/vnd.syncm", WHTTP_CONTENT_NONE},
      {"image/bmp", WHTTP_CONTENT_BMP},
      {"image/gif", WHTTP_CONTENT_GIF},
      {"image/jpeg", WHTTP_CONTENT_JPEG},
      {"image/png", WHTTP_CONTENT_PNG},
      {"image/tiff", WHTTP_CONTENT_TIFF},
      {"text/html; charset=iso-8859-1", WHTTP_CONTENT_HTML},
      {"text/plain", WHTTP_CONTENT_TEXT},
      {"text/vnd.wap.wml", WHTTP_CONTENT_WML},
      {"application/octet-stream", WHTTP_CONTENT_NONE},
      {"", WHTTP_CONTENT_NONE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(whttp_content_kind(c.value, std::strlen(c.value)), c.kind) << c.value;
  }
}

}  // namespace
