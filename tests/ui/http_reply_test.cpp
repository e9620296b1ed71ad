// The reply summary of the error report's HTTP client: a table of replies,
// each fed whole, split in two at every byte, and one byte at a time.

#include "http_reply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One table row: the input bytes and the summary expected after feeding them. The rows show that
// header_valid needs HTTP/1.x, status 200, the reason exactly "OK" and a positive Content-Length
// that fits in 32 bits. When the header is not valid, header_length is 0 and body_received counts
// every byte.
struct ReplyCase {
  const char* name;
  std::string bytes;
  bool valid;
  const char* version;
  int status;
  int content_length;
  int header_length;
  std::int64_t body_received;
  bool complete;
};

const std::string kOkHead = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n";

std::vector<ReplyCase> Cases() {
  // ok is the head's full length, blank line included: 17+19+2 = 38. So "exact" reports
  // header_length 38 and body 5, and it is complete.
  const int ok = static_cast<int>(kOkHead.size());
  const std::string not_found = "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nabc";
  const std::string no_length = "HTTP/1.1 200 OK\r\nServer: x\r\n\r\nbody";
  const std::string zero_length = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
  const std::string huge_length = "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\nab";
  const std::string bad_length = "HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\n\r\nab";
  const std::string http2 = "HTTP/2 200 OK\r\nContent-Length: 2\r\n\r\nab";
  const std::string reason = "HTTP/1.1 200 Ok\r\nContent-Length: 2\r\n\r\nab";
  const std::string lower = "HTTP/1.0 200 OK\r\ncontent-length:  2 \r\n\r\nab";
  const std::string upper = "HTTP/1.1 200 OK\r\nDate: today\r\nCONTENT-LENGTH: 2\r\n\r\nab";
  const std::string length_in_body = "HTTP/1.1 200 OK\r\nX: 1\r\n\r\nContent-Length: 4\r\n\r\n";
  // More bytes than announced still count as body and the reply is complete. A Content-Length that
  // appears only after the blank line is ignored. A non-HTTP input counts all 18 bytes as body at
  // once, while a head with no blank line yet counts nothing.
  return {
      {"exact", kOkHead + "hello", true, "1.1", 200, 5, ok, 5, true},
      {"body still coming", kOkHead + "hel", true, "1.1", 200, 5, ok, 3, false},
      {"more than announced", kOkHead + "hello world", true, "1.1", 200, 5, ok, 11, true},
      {"1.0 and lower-case length", lower, true, "1.0", 200, 2, static_cast<int>(lower.size()) - 2, 2, true},
      {"upper-case length after another header", upper, true, "1.1", 200, 2, static_cast<int>(upper.size()) - 2, 2,
       true},
      {"404 counts as body", not_found, false, "1.1", 404, 3, 0, static_cast<std::int64_t>(not_found.size()), false},
      {"no length", no_length, false, "1.1", 200, 0, 0, static_cast<std::int64_t>(no_length.size()), false},
      {"zero length", zero_length, false, "1.1", 200, 0, 0, static_cast<std::int64_t>(zero_length.size()), false},
      {"length above 32 bits", huge_length, false, "1.1", 200, 0, 0, static_cast<std::int64_t>(huge_length.size()),
       false},
      {"length not a number", bad_length, false, "1.1", 200, 0, 0, static_cast<std::int64_t>(bad_length.size()),
       false},
      {"HTTP/2", http2, false, "2", 200, 2, 0, static_cast<std::int64_t>(http2.size()), false},
      {"reason not OK", reason, false, "1.1", 200, 2, 0, static_cast<std::int64_t>(reason.size()), false},
      {"length only in the body", length_in_body, false, "1.1", 200, 0, 0,
       static_cast<std::int64_t>(length_in_body.size()), false},
      {"not HTTP", "<html>hello</html>", false, "", 0, 0, 0, 18, false},
      {"head not finished", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", false, "", 0, 0, 0, 0, false},
  };
}

void ExpectSummary(const http_reply& reply, const ReplyCase& c, const std::string& how) {
  // SCOPED_TRACE tags every failed expectation with the case name and the way the bytes were fed.
  SCOPED_TRACE(std::string(c.name) + ", " + how);
  EXPECT_EQ(reply.header_valid(), c.valid);
  EXPECT_EQ(reply.version(), c.version);
  EXPECT_EQ(reply.status(), c.status);
  EXPECT_EQ(reply.content_length(), c.content_length);
  EXPECT_EQ(reply.header_length(), c.header_length);
  EXPECT_EQ(reply.body_received(), c.body_received);
  EXPECT_EQ(reply.complete(), c.complete);
}

TEST(HttpReplyTest, WholeReply) {
  for (const ReplyCase& c : Cases()) {
    http_reply reply;
    reply.feed(c.bytes.data(), c.bytes.size());
    ExpectSummary(reply, c, "whole");
  }
}

TEST(HttpReplyTest, ReplySplitAtEveryByte) {
  for (const ReplyCase& c : Cases()) {
    // Splitting at every inner position must give the same summary as one feed, so the parser must
    // carry partial head state from one feed to the next.
    for (std::size_t split = 1; split < c.bytes.size(); ++split) {
      http_reply reply;
      reply.feed(c.bytes.data(), split);
      reply.feed(c.bytes.data() + split, c.bytes.size() - split);
      ExpectSummary(reply, c, "split at " + std::to_string(split));
    }
  }
}

TEST(HttpReplyTest, ReplyOneByteAtATime) {
  for (const ReplyCase& c : Cases()) {
    http_reply reply;
    for (char byte : c.bytes) reply.feed(&byte, 1);
    ExpectSummary(reply, c, "byte by byte");
  }
}

TEST(HttpReplyTest, ReplyLongerThanTheReceiveBuffer) {
  const std::string body(20000, 'r');
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 20000\r\n\r\n";
  const std::string bytes = head + body;
  http_reply reply;
  // The 42-byte head plus 20000 body bytes make 20042 bytes, fed as 8192, 8192 and 3658. The reply
  // must stay incomplete until the last piece.
  for (std::size_t at = 0; at < bytes.size(); at += 8192) {
    reply.feed(bytes.data() + at, std::min<std::size_t>(8192, bytes.size() - at));
    if (at + 8192 < bytes.size()) {
      EXPECT_FALSE(reply.complete()) << at;
    }
  }
  EXPECT_TRUE(reply.header_valid());
  EXPECT_EQ(reply.header_length(), static_cast<int>(head.size()));
  EXPECT_EQ(reply.body_received(), 20000);
  EXPECT_TRUE(reply.complete());
}

TEST(HttpReplyTest, HeadLongerThanItsLimitIsNoHeader) {
  const std::string bytes = "HTTP/1.1 200 OK\r\nX-Filler: " + std::string(http_reply::kHeadLimit, 'f') +
                            "\r\nContent-Length: 2\r\n\r\nab";
  // A head longer than kHeadLimit is not a header whether it arrives whole, in 8192-byte pieces or
  // in 1000-byte pieces. All its bytes then count as body.
  for (std::size_t piece : {bytes.size(), std::size_t{8192}, std::size_t{1000}}) {
    http_reply reply;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      reply.feed(bytes.data() + at, std::min(piece, bytes.size() - at));
    }
    EXPECT_FALSE(reply.header_valid()) << piece;
    EXPECT_EQ(reply.body_received(), static_cast<std::int64_t>(bytes.size())) << piece;
  }
}

TEST(HttpReplyTest, ResetForgetsTheLastReply) {
  http_reply reply;
  const std::string bytes = kOkHead + "hello";
  reply.feed(bytes.data(), bytes.size());
  ASSERT_TRUE(reply.complete());
  // After reset, a reused object parses a new reply from scratch.
  reply.reset();
  EXPECT_FALSE(reply.header_valid());
  EXPECT_EQ(reply.body_received(), 0);
  reply.feed(bytes.data(), bytes.size());
  EXPECT_TRUE(reply.complete());
}

}  // namespace
