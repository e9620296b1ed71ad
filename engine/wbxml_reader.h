#pragma once

// Single-pass WBXML reader. It walks the received bytes once, keeps a fixed
// stack of open elements and reports element starts, contents and ends to a
// handler; contents are positions and lengths inside the received bytes,
// never copies. Nothing is allocated.

#include <cstddef>
#include <cstdint>

#include "wbxml.h"

struct wbxml_element {
  std::uint8_t tag = 0;    // low six bits of the element token
  std::uint8_t page = 0;   // code page the token was read in
  std::uint8_t depth = 0;  // 1 for the root element
  bool has_content = false;
  // Kind of the last content piece: 0 none, WBXML_STR_I, WBXML_STR_T or
  // WBXML_OPAQUE. Position and length of that piece in the received bytes.
  std::uint8_t content_kind = 0;
  std::uint32_t content_position = 0;
  std::uint32_t content_length = 0;
};

// The seam between the reader and whoever interprets the elements. A result
// other than 0 stops the reader, which then reports WBXML_UNEXPECTED.
class wbxml_element_handler {
 public:
  virtual ~wbxml_element_handler() = default;
  virtual int element_start(const wbxml_element& element) = 0;
  // Called for every content piece; the element's content fields describe
  // the piece just read.
  virtual int element_content(const wbxml_element& element) = 0;
  virtual int element_end(const wbxml_element& element) = 0;
};

struct wbxml_header {
  std::uint8_t version = 0;
  bool public_id_in_table = false;
  std::uint32_t public_id = 0;        // when given as a number
  std::uint32_t public_id_index = 0;  // when given through the string table
  std::uint32_t charset = 0;
  std::uint32_t string_table_position = 0;
  std::uint32_t string_table_length = 0;
  std::uint32_t body_position = 0;
};

// Reads the document header only. Result 0, 16, 18 or 19.
int wbxml_read_header(const unsigned char* data, std::size_t size, wbxml_header& header);

struct wbxml_reader {
  wbxml_header header;
  std::uint8_t page = 0;
  int depth = 0;
  wbxml_element stack[WBXML_MAX_DEPTH];
  // Where the reader stopped: the end of the data on success, the offending
  // byte otherwise.
  std::size_t position = 0;
  int result = WBXML_OK;
  // Result of the handler when it stopped the walk, else 0.
  int handler_result = 0;

  int read(const unsigned char* data, std::size_t size, wbxml_element_handler& handler);
};
