#include "whttp_parser.h"

#include <cstring>

#include "whttp_content.h"
#include "whttp_text.h"
#include "wsock_dump.h"

namespace {

constexpr unsigned char CR = '\r';
constexpr unsigned char LF = '\n';
// Numbers stop growing past 32 bits; such a number then reads as 0.
constexpr std::uint64_t kNumberCeiling = 0x100000000ull;

struct header_name {
  const char* name;
  whttp_header kind;
};

constexpr header_name kHeaders[] = {
    {"Connection", whttp_header::connection},
    {"Content-Type", whttp_header::content_type},
    {"Content-Length", whttp_header::content_length},
    {"Transfer-Encoding", whttp_header::transfer_encoding},
    {"Set-Cookie", whttp_header::set_cookie},
    {"Location", whttp_header::location},
    {"Cache-Control", whttp_header::ignored},
    {"Server", whttp_header::ignored},
    {"Date", whttp_header::ignored},
};

whttp_header find_header(const char* name, std::uint32_t length) {
  for (const header_name& known : kHeaders) {
    if (std::strlen(known.name) == length && whttp_equal_nocase(name, known.name, length)) {
      return known.kind;
    }
  }
  return whttp_header::none;
}

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_blank(unsigned char c) { return c == ' ' || (c >= 0x09 && c < 0x0D); }

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void accumulate(std::uint64_t* number, unsigned base, unsigned digit) {
  if (*number < kNumberCeiling) *number = *number * base + digit;
}

std::uint32_t finished_number(std::uint64_t number) {
  return number >= kNumberCeiling ? 0 : static_cast<std::uint32_t>(number);
}

// A decimal header value: digits only (trailing blanks were cut); anything
// else reads as 0.
std::uint32_t decimal_value(const char* text, std::uint32_t length) {
  if (length == 0) return 0;
  std::uint64_t number = 0;
  for (std::uint32_t i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!is_digit(c)) return 0;
    accumulate(&number, 10, c - '0');
  }
  return finished_number(number);
}

void copy_text(char* target, const char* text, std::uint32_t length) {
  std::memcpy(target, text, length);
  target[length] = '\0';
}

void clear_text(whttp_parser* parser) {
  parser->text_fill = 0;
  parser->text_overflow = false;
  parser->text[0] = '\0';
}

void take_text_byte(whttp_parser* parser, unsigned char c) {
  if (parser->text_fill + 1 < WHTTP_HEADER_BUFFER) {
    parser->text[parser->text_fill++] = static_cast<char>(c);
  } else {
    parser->text_overflow = true;
  }
}

void store_header(whttp_parser* parser) {
  std::uint32_t length = parser->text_fill;
  while (length > 0 && is_blank(static_cast<unsigned char>(parser->text[length - 1]))) --length;
  const char* value = parser->text;
  whttp_response* response = parser->response;
  switch (parser->header) {
    case whttp_header::connection:
      response->keep_alive = length >= 10 && whttp_equal_nocase(value, "Keep-Alive", 10) ? 1 : 0;
      break;
    case whttp_header::content_type:
      response->content_kind = whttp_content_kind(value, length);
      break;
    case whttp_header::content_length:
      response->content_length = decimal_value(value, length);
      response->chunked = false;
      break;
    case whttp_header::transfer_encoding:
      response->chunked = length >= 7 && whttp_equal_nocase(value, "chunked", 7);
      if (response->chunked) response->content_length = 0;
      break;
    case whttp_header::set_cookie:
      copy_text(response->set_cookie, value, length);
      break;
    case whttp_header::location:
      copy_text(response->location, value, length);
      break;
    case whttp_header::none:
    case whttp_header::ignored:
      break;
  }
}

// The blank line after the headers: a 100 head starts over, otherwise the
// body begins.
int start_body(whttp_parser* parser) {
  whttp_response* response = parser->response;
  wsync_buffer* body = parser->body;
  if (response->status == 100) {
    whttp_response_reset(response);
    clear_text(parser);
    parser->state = WHTTP_PARSE_STATUS_LINE;
    return WHTTP_FEED_READING;
  }
  body->clear();
  parser->chunked = response->chunked;
  if (parser->chunked) {
    if (body->capacity < WHTTP_CHUNKED_BODY_CAPACITY &&
        body->create(WHTTP_CHUNKED_BODY_CAPACITY) != WSYNC_WRITE_OK) {
      parser->state = WHTTP_PARSE_MALFORMED;
      return WHTTP_FEED_NO_MEMORY;
    }
    parser->state = WHTTP_PARSE_CHUNK_START;
    return WHTTP_FEED_READING;
  }
  if (response->content_length > WHTTP_MAX_BODY) {
    parser->state = WHTTP_PARSE_MALFORMED;
    return WHTTP_FEED_MALFORMED;
  }
  if (response->content_length == 0) {
    parser->state = WHTTP_PARSE_COMPLETE;
    return WHTTP_FEED_COMPLETE;
  }
  if (body->capacity < response->content_length &&
      body->create(response->content_length) != WSYNC_WRITE_OK) {
    parser->state = WHTTP_PARSE_MALFORMED;
    return WHTTP_FEED_NO_MEMORY;
  }
  parser->body_expected = response->content_length;
  parser->state = WHTTP_PARSE_BODY;
  return WHTTP_FEED_READING;
}

int fail(whttp_parser* parser, int result) {
  parser->state = WHTTP_PARSE_MALFORMED;
  return result;
}

}  // namespace

void whttp_parser_reset(whttp_parser* parser, whttp_response* response, wsync_buffer* body) {
  wsock_dump_file* dump = parser->dump;
  *parser = whttp_parser{};
  parser->dump = dump;
  parser->response = response;
  parser->body = body;
  if (response != nullptr) whttp_response_reset(response);
  if (body != nullptr) body->clear();
}

int whttp_parser_feed(whttp_parser* parser, const unsigned char* bytes, std::uint32_t count) {
  if (parser->dump != nullptr) parser->dump->append(bytes, count);
  if (parser->state == WHTTP_PARSE_COMPLETE) return WHTTP_FEED_COMPLETE;
  if (parser->state == WHTTP_PARSE_MALFORMED) return WHTTP_FEED_MALFORMED;
  whttp_response* response = parser->response;
  wsync_buffer* body = parser->body;

  std::uint32_t i = 0;
  while (i < count) {
    const unsigned char c = bytes[i];
    switch (parser->state) {
      case WHTTP_PARSE_STATUS_LINE:
        // Blank lines before a status line are passed over.
        if (parser->text_fill == 0 && !parser->text_overflow && (c == CR || c == LF)) break;
        if (c == ' ') {
          const bool request_line =
              (parser->text_fill >= 4 && whttp_equal_nocase(parser->text, "post", 4)) ||
              (parser->text_fill >= 3 && whttp_equal_nocase(parser->text, "get", 3));
          parser->number = 0;
          clear_text(parser);
          parser->state = request_line ? WHTTP_PARSE_LINE_REST : WHTTP_PARSE_STATUS_CODE;
        } else if (c == CR) {
          parser->state = WHTTP_PARSE_LINE_LF;
        } else {
          take_text_byte(parser, c);
        }
        break;
      case WHTTP_PARSE_STATUS_CODE:
        // text_fill counts the digits taken.
        if (is_digit(c)) {
          accumulate(&parser->number, 10, c - '0');
          ++parser->text_fill;
        } else if (c == ' ' && parser->text_fill == 0) {
          // the spaces after the protocol word
        } else {
          response->status = c == ' ' || c == CR ? finished_number(parser->number) : 0;
          parser->state = c == CR ? WHTTP_PARSE_LINE_LF : WHTTP_PARSE_LINE_REST;
        }
        break;
      case WHTTP_PARSE_LINE_REST:
        if (c == CR) parser->state = WHTTP_PARSE_LINE_LF;
        break;
      case WHTTP_PARSE_LINE_LF:
        if (c == LF) {
          clear_text(parser);
          parser->state = WHTTP_PARSE_HEADER_NAME;
        } else {
          parser->state = WHTTP_PARSE_LINE_REST;
        }
        break;
      case WHTTP_PARSE_HEADER_NAME:
        if (c == CR) {
          parser->state = parser->text_fill == 0 && !parser->text_overflow ? WHTTP_PARSE_HEADERS_END
                                                                           : WHTTP_PARSE_LINE_LF;
        } else if (c == ':') {
          parser->header = parser->text_overflow ? whttp_header::none
                                                 : find_header(parser->text, parser->text_fill);
          clear_text(parser);
          parser->state = parser->header == whttp_header::none ? WHTTP_PARSE_LINE_REST
                                                               : WHTTP_PARSE_HEADER_VALUE;
        } else {
          take_text_byte(parser, c);
          if (parser->text_overflow) parser->state = WHTTP_PARSE_LINE_REST;
        }
        break;
      case WHTTP_PARSE_HEADER_VALUE:
        if (c == CR) {
          if (!parser->text_overflow) store_header(parser);
          parser->state = WHTTP_PARSE_LINE_LF;
        } else if (parser->text_fill == 0 && !parser->text_overflow && is_blank(c)) {
          // leading blanks
        } else {
          take_text_byte(parser, c);
        }
        break;
      case WHTTP_PARSE_HEADERS_END:
        if (c == LF) {
          const int result = start_body(parser);
          if (result != WHTTP_FEED_READING) return result;
        } else {
          parser->state = WHTTP_PARSE_LINE_REST;
        }
        break;
      case WHTTP_PARSE_BODY: {
        const std::uint32_t wanted = parser->body_expected - body->length;
        const std::uint32_t take = count - i < wanted ? count - i : wanted;
        if (body->append(bytes + i, take) != WSYNC_WRITE_OK)
          return fail(parser, WHTTP_FEED_NO_MEMORY);
        i += take;
        if (body->length == parser->body_expected) {
          parser->state = WHTTP_PARSE_COMPLETE;
          return WHTTP_FEED_COMPLETE;
        }
        continue;
      }
      case WHTTP_PARSE_CHUNK_START:
        parser->chunk_size = 0;
        parser->chunk_taken = 0;
        parser->number = 0;
        parser->state = WHTTP_PARSE_CHUNK_SIZE;
        continue;  // the byte is the first of the size line
      case WHTTP_PARSE_CHUNK_SIZE:
        if (c == CR) {
          parser->chunk_size = finished_number(parser->number);
          if (parser->chunk_size > WHTTP_MAX_BODY - body->length) {
            return fail(parser, WHTTP_FEED_MALFORMED);
          }
          parser->state = WHTTP_PARSE_CHUNK_SIZE_LF;
        } else if (const int digit = hex_value(c); digit >= 0) {
          accumulate(&parser->number, 16, static_cast<unsigned>(digit));
        } else {
          return fail(parser, WHTTP_FEED_MALFORMED);
        }
        break;
      case WHTTP_PARSE_CHUNK_SIZE_LF:
        if (c != LF) return fail(parser, WHTTP_FEED_MALFORMED);
        if (parser->chunk_size == 0) {
          parser->state = WHTTP_PARSE_COMPLETE;
          return WHTTP_FEED_COMPLETE;
        }
        parser->state = WHTTP_PARSE_CHUNK_DATA;
        break;
      case WHTTP_PARSE_CHUNK_DATA: {
        const std::uint32_t wanted = parser->chunk_size - parser->chunk_taken;
        if (wanted == 0) {
          if (c != CR) return fail(parser, WHTTP_FEED_MALFORMED);
          parser->state = WHTTP_PARSE_CHUNK_DATA_LF;
          break;
        }
        const std::uint32_t take = count - i < wanted ? count - i : wanted;
        if (body->reserve(take, WHTTP_CHUNK_GROWTH) != WSYNC_WRITE_OK ||
            body->append(bytes + i, take) != WSYNC_WRITE_OK) {
          return fail(parser, WHTTP_FEED_NO_MEMORY);
        }
        parser->chunk_taken += take;
        i += take;
        continue;
      }
      case WHTTP_PARSE_CHUNK_DATA_LF:
        if (c != LF) return fail(parser, WHTTP_FEED_MALFORMED);
        parser->state = WHTTP_PARSE_CHUNK_START;
        break;
      case WHTTP_PARSE_COMPLETE:
        return WHTTP_FEED_COMPLETE;
      default:
        return fail(parser, WHTTP_FEED_MALFORMED);
    }
    ++i;
  }
  return WHTTP_FEED_READING;
}
