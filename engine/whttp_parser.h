#pragma once

// The response parser: one byte at a time, across as many reads as the
// response takes, into a response record and a body buffer. Bodies come
// with a Content-Length or in chunks and never exceed 17408 bytes.

#include <cstdint>

#include "whttp_response.h"
#include "wsync_buffer.h"

class wsock_dump_file;

// Parser states.
constexpr int WHTTP_PARSE_COMPLETE = 0;
constexpr int WHTTP_PARSE_MALFORMED = 1;
constexpr int WHTTP_PARSE_BODY = 2;
constexpr int WHTTP_PARSE_CHUNK_START = 3;
constexpr int WHTTP_PARSE_CHUNK_SIZE = 4;
constexpr int WHTTP_PARSE_CHUNK_SIZE_LF = 5;
constexpr int WHTTP_PARSE_CHUNK_DATA = 6;
constexpr int WHTTP_PARSE_CHUNK_DATA_LF = 7;
constexpr int WHTTP_PARSE_STATUS_LINE = 8;
constexpr int WHTTP_PARSE_HEADER_NAME = 9;
constexpr int WHTTP_PARSE_LINE_REST = 10;
constexpr int WHTTP_PARSE_HEADERS_END = 11;
constexpr int WHTTP_PARSE_STATUS_CODE = 12;
constexpr int WHTTP_PARSE_LINE_LF = 13;
constexpr int WHTTP_PARSE_HEADER_VALUE = 14;

// Results of whttp_parser_feed.
constexpr int WHTTP_FEED_READING = 0;
constexpr int WHTTP_FEED_COMPLETE = 1;
constexpr int WHTTP_FEED_NO_MEMORY = 6;
constexpr int WHTTP_FEED_MALFORMED = 10;  // not HTTP, or a body above the limit

constexpr std::uint32_t WHTTP_MAX_BODY = 17408;
constexpr std::uint32_t WHTTP_CHUNKED_BODY_CAPACITY = 8704;
constexpr std::uint32_t WHTTP_CHUNK_GROWTH = 768;

// Kinds of the header being read.
enum class whttp_header : std::uint8_t {
  none,
  connection,
  content_type,
  content_length,
  transfer_encoding,
  set_cookie,
  location,
  ignored,  // recognised, not kept: Cache-Control, Server, Date
};

struct whttp_parser {
  int state = WHTTP_PARSE_STATUS_LINE;
  std::uint32_t chunk_size = 0;
  std::uint32_t chunk_taken = 0;
  std::uint32_t body_expected = 0;
  bool chunked = false;
  whttp_header header = whttp_header::none;
  // A header name, header value or the status line's first word, kept
  // across reads.
  char text[WHTTP_HEADER_BUFFER] = {};
  std::uint32_t text_fill = 0;
  // Numbers accumulate here before they are checked.
  std::uint64_t number = 0;
  bool text_overflow = false;
  whttp_response* response = nullptr;
  wsync_buffer* body = nullptr;
  wsock_dump_file* dump = nullptr;
};

// Starts a new response into `response` and `body` (both emptied).
void whttp_parser_reset(whttp_parser* parser, whttp_response* response, wsync_buffer* body);

// Takes the next received bytes. Once complete (or failed) the parser takes
// nothing more until it is reset; the bytes after the end of a response are
// not used.
int whttp_parser_feed(whttp_parser* parser, const unsigned char* bytes, std::uint32_t count);
