#include "http_request_parser.h"

#include <gtest/gtest.h>

namespace qm::service {
namespace {

HttpRequestParser::Limits small_limits() {
  HttpRequestParser::Limits limits;
  limits.max_head = 256;
  limits.max_body = 64;
  return limits;
}

TEST(HttpRequestParserTest, ReadsRequestsFedInAnyPieces) {
  const std::string raw =
      "POST /sync?sid=abc&x=1 HTTP/1.1\r\nHost: h\r\nContent-Type: application/vnd.syncml+wbxml\r\n"
      "Content-Length: 5\r\n\r\nhello";
  for (size_t piece : {raw.size(), size_t{1}, size_t{7}}) {
    HttpRequestParser parser(small_limits());
    for (size_t at = 0; at < raw.size() && !parser.complete(); at += piece) {
      std::string chunk = raw.substr(at, piece);
      EXPECT_EQ(parser.feed(chunk.data(), chunk.size()), chunk.size());
    }
    ASSERT_TRUE(parser.complete()) << piece;
    HttpRequest r = parser.take();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/sync");
    EXPECT_EQ(r.query, "sid=abc&x=1");
    EXPECT_EQ(r.header("content-type"), "application/vnd.syncml+wbxml");
    EXPECT_EQ(r.body, "hello");
    EXPECT_TRUE(r.keep_alive());
  }
}

TEST(HttpRequestParserTest, JoinsChunkedBodiesAndStopsAtTheEndOfARequest) {
  const std::string raw =
      "POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2;ext=1\r\nde\r\n0\r\nX-Trailer: 1\r\n\r\n"
      "GET /b HTTP/1.0\r\n\r\n";
  HttpRequestParser parser(small_limits());
  size_t used = parser.feed(raw.data(), raw.size());
  ASSERT_TRUE(parser.complete());
  EXPECT_EQ(parser.take().body, "abcde");
  std::string rest = raw.substr(used);
  EXPECT_EQ(rest.rfind("GET /b", 0), 0u) << "the next request is left alone";
  parser.feed(rest.data(), rest.size());
  ASSERT_TRUE(parser.complete());
  HttpRequest second = parser.take();
  EXPECT_EQ(second.path, "/b");
  EXPECT_FALSE(second.keep_alive()) << "HTTP/1.0 closes unless asked otherwise";
}

TEST(HttpRequestParserTest, RefusesWhatBreaksTheRulesOrTheLimits) {
  struct Case {
    std::string raw;
    int status;
  };
  const Case cases[] = {
      {"NOT A REQUEST\r\n\r\n", 400},
      {"GET / HTTP/2.0\r\n\r\n", 505},
      {"GET / HTTP/1.1\r\nX: " + std::string(300, 'a') + "\r\n\r\n", 431},
      {"GET / HTTP/1.1\r\n folded\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nno colon\r\n\r\n", 400},
      {"POST / HTTP/1.1\r\nContent-Length: 65\r\n\r\n", 413},
      {"POST / HTTP/1.1\r\nContent-Length: 1x\r\n\r\n", 400},
      {"POST / HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n", 400},
      {"POST / HTTP/1.1\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", 501},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n41\r\n", 413},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n20\r\n" + std::string(32, 'a') + "\r\n20\r\n" +
           std::string(32, 'a') + "\r\n1\r\n",
       413},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n", 400},
  };
  for (const Case& c : cases) {
    HttpRequestParser parser(small_limits());
    parser.feed(c.raw.data(), c.raw.size());
    EXPECT_TRUE(parser.failed()) << c.raw.substr(0, 40);
    EXPECT_EQ(parser.error_status(), c.status) << c.raw.substr(0, 40);
  }
}

TEST(HttpRequestParserTest, AsksForContinueOnlyWhenTheClientWaitsForIt) {
  HttpRequestParser parser(small_limits());
  std::string head = "POST / HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n";
  parser.feed(head.data(), head.size());
  EXPECT_TRUE(parser.wants_continue());
  parser.feed("abc", 3);
  EXPECT_TRUE(parser.complete());
  EXPECT_FALSE(parser.wants_continue());
}

TEST(HttpMessageTest, QueryParametersArePercentDecoded) {
  std::string value;
  ASSERT_TRUE(query_parameter("method=reg&email=a%40b.c&empty=&plus=a+b", "email", value));
  EXPECT_EQ(value, "a@b.c");
  ASSERT_TRUE(query_parameter("method=reg&empty=", "empty", value));
  EXPECT_EQ(value, "");
  ASSERT_TRUE(query_parameter("plus=a+b", "plus", value));
  EXPECT_EQ(value, "a+b");
  EXPECT_FALSE(query_parameter("method=reg", "email", value));
  EXPECT_EQ(percent_decode("%zz%4"), "%zz%4") << "broken escapes stay as they are";
}

}  // namespace
}  // namespace qm::service
