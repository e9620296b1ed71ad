#pragma once

// WBXML 1.2 constants shared by the writer and the reader.

#include <cstdint>

constexpr std::uint8_t WBXML_SWITCH_PAGE = 0x00;
constexpr std::uint8_t WBXML_END = 0x01;
constexpr std::uint8_t WBXML_ENTITY = 0x02;
constexpr std::uint8_t WBXML_STR_I = 0x03;
constexpr std::uint8_t WBXML_LITERAL = 0x04;
constexpr std::uint8_t WBXML_STR_T = 0x83;
constexpr std::uint8_t WBXML_OPAQUE = 0xC3;

// Bits of an element token.
constexpr std::uint8_t WBXML_HAS_CONTENT = 0x40;
constexpr std::uint8_t WBXML_HAS_ATTRIBUTES = 0x80;
constexpr std::uint8_t WBXML_TAG_MASK = 0x3F;

constexpr std::uint8_t WBXML_VERSION_1_2 = 0x02;
constexpr std::uint8_t WBXML_HIGHEST_VERSION = 0x03;
constexpr std::uint32_t WBXML_CHARSET_UTF8 = 106;

constexpr std::uint32_t WBXML_PUBLIC_ID_SYNCML_1_1 = 0xFD3;
constexpr std::uint32_t WBXML_PUBLIC_ID_DEVINF_1_1 = 0xFD4;

// A multi-byte integer takes at most five bytes.
constexpr int WBXML_MB_U_INT32_MAX_BYTES = 5;

// Results of reading a document.
constexpr int WBXML_OK = 0;
constexpr int WBXML_BAD_VERSION = 16;
constexpr int WBXML_BAD_PUBLIC_ID = 17;  // reserved: any public id is accepted
constexpr int WBXML_BAD_CHARSET = 18;
constexpr int WBXML_TRUNCATED = 19;  // integer too long, or data running past the end
constexpr int WBXML_TOO_DEEP = 20;
constexpr int WBXML_UNEXPECTED = 21;  // unexpected token, trailing bytes, or a handler stopped

// The deepest element nesting the reader accepts.
constexpr int WBXML_MAX_DEPTH = 19;
