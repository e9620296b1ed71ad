#pragma once

// Writing WBXML into a message buffer. Every function returns 0 or a writer
// result (6 when the buffer cannot grow).

#include <cstdint>
#include <string_view>

#include "wbxml.h"
#include "wsync_buffer.h"

// Number of bytes of `value` as a multi-byte integer (1 to 5).
int wbxml_mb_u_int32_size(std::uint32_t value);
// Encodes `value` into `out` (at least 5 bytes); returns the byte count.
int wbxml_encode_mb_u_int32(std::uint32_t value, unsigned char* out);

int wbxml_write_mb_u_int32(wsync_buffer& buffer, std::uint32_t value);
// Version 1.2, the public id, charset UTF-8, an empty string table.
int wbxml_write_header(wsync_buffer& buffer, std::uint32_t public_id);
int wbxml_write_token(wsync_buffer& buffer, std::uint8_t token);
int wbxml_write_switch_page(wsync_buffer& buffer, std::uint8_t page);
// STR_I, the text up to its first zero byte, a zero byte.
int wbxml_write_inline_string(wsync_buffer& buffer, std::string_view text);
// The decimal digits of `value` as an inline string.
int wbxml_write_number(wsync_buffer& buffer, std::uint32_t value);
int wbxml_write_opaque(wsync_buffer& buffer, const void* bytes, std::uint32_t count);

// Element helpers: an element with content (token | 0x40), an element
// without content, the END token.
int wbxml_write_open(wsync_buffer& buffer, std::uint8_t tag);
int wbxml_write_empty(wsync_buffer& buffer, std::uint8_t tag);
int wbxml_write_end(wsync_buffer& buffer);
// Opens `tag`, writes `text` inline, closes it.
int wbxml_write_text_element(wsync_buffer& buffer, std::uint8_t tag, std::string_view text);
int wbxml_write_number_element(wsync_buffer& buffer, std::uint8_t tag, std::uint32_t value);

// Decimal digits of `value` into `out` (at least 10 bytes); returns the count.
int wbxml_decimal_digits(std::uint32_t value, char* out);
