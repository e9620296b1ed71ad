#pragma once

// Base64 with the standard alphabet and "=" padding (RFC 4648).
//
// The encoder can fold its output: with a line length L, a line break (CR,
// LF, space) follows every group of four characters that brings the line to
// more than L - 4 characters, except the last group, so L = 54 gives lines of
// 52 characters. Credentials are written unfolded (line length 0).
//
// Both functions work like snprintf: they return the full length of their
// result, write at most capacity - 1 bytes of it followed by a zero byte, and
// accept a null buffer with capacity 0 to ask for the length.

#include <cstddef>
#include <cstdint>

constexpr int WS_BASE64_UNFOLDED = 0;
constexpr int WS_BASE64_ITEM_LINE_LENGTH = 54;

size_t ws_base64_encode(const void* data, size_t length, int line_length, char* out,
                        size_t capacity);

// Decodes base64 text in the manner of MIME (RFC 2045): characters outside
// the alphabet (line breaks, blanks, anything else) are skipped, the first
// "=" ends the data, and a final group of a single character, which carries
// no whole byte, is dropped.
size_t ws_base64_decode(const char* text, size_t length, uint8_t* out, size_t capacity);
