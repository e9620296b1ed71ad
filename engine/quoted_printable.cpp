#include "quoted_printable.h"

namespace {

int hex_value(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool is_blank(uint8_t c) { return (c >= '\t' && c <= '\r') || c == ' '; }

}  // namespace

size_t ws_qp_decode(const char* text, size_t length, uint8_t* out, size_t capacity) {
  const auto* in = reinterpret_cast<const uint8_t*>(text);
  const size_t limit = capacity > 0 ? capacity - 1 : 0;
  size_t count = 0;
  auto put = [&](uint8_t byte) {
    if (count < limit) out[count] = byte;
    ++count;
  };

  size_t i = 0;
  while (i < length) {
    const uint8_t c = in[i];
    const size_t left = length - i - 1;  // bytes after this one
    if (c == '=' && left >= 1 && (in[i + 1] == '\r' || in[i + 1] == '\n')) {
      i += 2;
      if (in[i - 1] == '\r' && i < length && in[i] == '\n') ++i;
      if (i < length && is_blank(in[i])) ++i;
      continue;
    }
    if (c == '=' && left >= 2) {
      const int high = hex_value(in[i + 1]);
      const int low = hex_value(in[i + 2]);
      if (high >= 0 && low >= 0) {
        put(static_cast<uint8_t>(high << 4 | low));
        i += 3;
        continue;
      }
    }
    put(c);
    ++i;
  }
  if (capacity > 0) out[count < limit ? count : limit] = 0;
  return count;
}
