#pragma once

// Helpers of the WBXML and SyncML tests: hex byte strings and a small
// document assembler.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "wsync_buffer.h"

namespace qm::test {

using bytes = std::vector<unsigned char>;

// "02 9F 53" -> {0x02, 0x9F, 0x53}; blanks are ignored.
inline bytes hex(std::string_view text) {
  bytes out;
  int high = -1;
  for (char c : text) {
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else
      continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<unsigned char>(high * 16 + v));
      high = -1;
    }
  }
  return out;
}

inline std::string to_hex(const unsigned char* data, std::size_t size) {
  std::string out;
  char two[4];
  for (std::size_t i = 0; i < size; ++i) {
    std::snprintf(two, sizeof two, "%02X", data[i]);
    if (!out.empty()) out += ' ';
    out += two;
  }
  return out;
}

inline std::string to_hex(const bytes& data) { return to_hex(data.data(), data.size()); }
inline std::string to_hex(const wsync_buffer& buffer) { return to_hex(buffer.data, buffer.length); }

// Inline string bytes of a text: 03, the text, 00.
inline bytes str(std::string_view text) {
  bytes out;
  out.reserve(text.size() + 2);
  out.push_back(0x03);
  for (char c : text) out.push_back(static_cast<unsigned char>(c));
  out.push_back(0x00);
  return out;
}

// Concatenates byte pieces.
inline bytes cat(std::initializer_list<bytes> parts) {
  std::size_t total = 0;
  for (const bytes& part : parts) total += part.size();
  bytes out;
  out.reserve(total);
  for (const bytes& part : parts) {
    for (unsigned char b : part) out.push_back(b);
  }
  return out;
}

}  // namespace qm::test
