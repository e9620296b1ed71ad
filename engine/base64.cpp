#include "base64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kLineBreak[] = {'\r', '\n', ' '};

// Value of each alphabet character; 0xFF for every other byte.
struct DecodeTable {
  uint8_t value[256];
  constexpr DecodeTable() : value() {
    for (auto& v : value) v = 0xFF;
    for (int i = 0; i < 64; ++i) value[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
  }
};
constexpr DecodeTable kDecode;

// Appends to a bounded buffer, counting what does not fit.
class BoundedWriter {
 public:
  BoundedWriter(void* out, size_t capacity)
      : out_(static_cast<uint8_t*>(out)), limit_(capacity > 0 ? capacity - 1 : 0) {}

  void put(uint8_t byte) {
    if (count_ < limit_) out_[count_] = byte;
    ++count_;
  }

  size_t finish(size_t capacity) {
    if (capacity > 0) out_[count_ < limit_ ? count_ : limit_] = 0;
    return count_;
  }

 private:
  uint8_t* out_;
  size_t limit_;
  size_t count_ = 0;
};

}  // namespace

size_t ws_base64_encode(const void* data, size_t length, int line_length, char* out,
                        size_t capacity) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  BoundedWriter writer(out, capacity);
  const bool fold = line_length > 0;
  size_t line = 0;

  for (size_t i = 0; i < length; i += 3) {
    const size_t left = length - i;
    const uint32_t group = uint32_t{bytes[i]} << 16 | (left > 1 ? uint32_t{bytes[i + 1]} << 8 : 0) |
                           (left > 2 ? uint32_t{bytes[i + 2]} : 0);
    writer.put(kAlphabet[(group >> 18) & 63]);
    writer.put(kAlphabet[(group >> 12) & 63]);
    writer.put(left > 1 ? kAlphabet[(group >> 6) & 63] : '=');
    writer.put(left > 2 ? kAlphabet[group & 63] : '=');

    line += 4;
    const bool last = left <= 3;
    if (fold && !last && static_cast<long long>(line) > static_cast<long long>(line_length) - 4) {
      for (char c : kLineBreak) writer.put(static_cast<uint8_t>(c));
      line = 0;
    }
  }
  return writer.finish(capacity);
}

size_t ws_base64_decode(const char* text, size_t length, uint8_t* out, size_t capacity) {
  BoundedWriter writer(out, capacity);
  uint32_t bits = 0;
  int held = 0;  // characters in `bits`

  for (size_t i = 0; i < length; ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    if (c == '=') break;
    const uint8_t value = kDecode.value[c];
    if (value == 0xFF) continue;
    bits = bits << 6 | value;
    if (++held == 4) {
      writer.put(static_cast<uint8_t>(bits >> 16));
      writer.put(static_cast<uint8_t>(bits >> 8));
      writer.put(static_cast<uint8_t>(bits));
      bits = 0;
      held = 0;
    }
  }
  if (held == 2) {
    writer.put(static_cast<uint8_t>(bits >> 4));
  } else if (held == 3) {
    writer.put(static_cast<uint8_t>(bits >> 10));
    writer.put(static_cast<uint8_t>(bits >> 2));
  }
  return writer.finish(capacity);
}
