#pragma once

// What the parser keeps of a response's status line and headers.

#include <cstdint>

// Header names and values longer than this (with the terminator) are not
// kept.
constexpr std::uint32_t WHTTP_HEADER_BUFFER = 125;

struct whttp_response {
  std::uint32_t status = 0;
  std::uint32_t content_length = 0;
  int content_kind = 0;         // see whttp_content.h
  std::uint8_t keep_alive = 1;  // cleared by a Connection header other than Keep-Alive
  char set_cookie[WHTTP_HEADER_BUFFER] = {};
  char location[WHTTP_HEADER_BUFFER] = {};
  bool chunked = false;
};

inline void whttp_response_reset(whttp_response* response) { *response = whttp_response{}; }
