#include "xxtea.h"

#include <bit>
#include <cstring>

namespace {

constexpr uint32_t kDelta = 0x9E3779B9;
// The length word holds the byte length, so the data stays below 4 GiB with
// room for the padding and the length word.
constexpr size_t kMaxDataLength = 0xFFFFFFFFu - 8;

inline uint32_t load(const uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  } else {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  }
}

inline void store(uint8_t* p, uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &v, 4);
  } else {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
  }
}

struct Key {
  uint32_t k[4];
  explicit Key(const uint8_t* bytes) {
    for (int i = 0; i < 4; ++i) k[i] = load(bytes + 4 * i);
  }
};

inline uint32_t mix(uint32_t y, uint32_t z, uint32_t sum, size_t p, uint32_t e, const Key& key) {
  return ((z >> 5 ^ y << 2) + (y >> 3 ^ z << 4)) ^ ((sum ^ y) + (key.k[(p & 3) ^ e] ^ z));
}

size_t word_count_for(size_t length) { return (length + 3) / 4; }

}  // namespace

void ws_xxtea_encrypt_block(uint8_t* block, size_t word_count,
                            const uint8_t key_bytes[WS_XXTEA_KEY_LENGTH]) {
  if (word_count < 2) return;
  const Key key(key_bytes);
  const size_t n = word_count;
  const size_t last = n - 1;
  uint32_t sum = 0;
  uint32_t z = load(block + 4 * last);
  for (size_t cycles = 6 + 52 / n; cycles > 0; --cycles) {
    sum += kDelta;
    const uint32_t e = (sum >> 2) & 3;
    uint32_t y;
    for (size_t p = 0; p < last; ++p) {
      y = load(block + 4 * (p + 1));
      z = load(block + 4 * p) + mix(y, z, sum, p, e, key);
      store(block + 4 * p, z);
    }
    y = load(block);
    z = load(block + 4 * last) + mix(y, z, sum, last, e, key);
    store(block + 4 * last, z);
  }
}

void ws_xxtea_decrypt_block(uint8_t* block, size_t word_count,
                            const uint8_t key_bytes[WS_XXTEA_KEY_LENGTH]) {
  if (word_count < 2) return;
  const Key key(key_bytes);
  const size_t n = word_count;
  const size_t last = n - 1;
  const size_t cycles = 6 + 52 / n;
  uint32_t sum = static_cast<uint32_t>(cycles) * kDelta;
  uint32_t y = load(block);
  for (size_t c = cycles; c > 0; --c) {
    const uint32_t e = (sum >> 2) & 3;
    uint32_t z;
    for (size_t p = last; p > 0; --p) {
      z = load(block + 4 * (p - 1));
      y = load(block + 4 * p) - mix(y, z, sum, p, e, key);
      store(block + 4 * p, y);
    }
    z = load(block + 4 * last);
    y = load(block) - mix(y, z, sum, 0, e, key);
    store(block, y);
    sum -= kDelta;
  }
}

size_t ws_xxtea_encrypted_length(size_t length) {
  const size_t data_words = length > 0 ? word_count_for(length) : 1;
  return 4 * (data_words + 1);
}

bool ws_xxtea_encrypt(const void* data, size_t length, const uint8_t key[WS_XXTEA_KEY_LENGTH],
                      uint8_t* out, size_t capacity) {
  if (length > kMaxDataLength) return false;
  const size_t total = ws_xxtea_encrypted_length(length);
  if (capacity < total) return false;
  if (length > 0) std::memmove(out, data, length);
  std::memset(out + length, 0, total - 4 - length);
  store(out + total - 4, static_cast<uint32_t>(length));
  ws_xxtea_encrypt_block(out, total / 4, key);
  return true;
}

bool ws_xxtea_decrypt(const void* data, size_t length, const uint8_t key[WS_XXTEA_KEY_LENGTH],
                      uint8_t* out, size_t capacity, size_t* result_length) {
  const size_t n = word_count_for(length);
  if (n < 2 || length > kMaxDataLength) return false;
  const size_t total = 4 * n;
  if (capacity < total) return false;
  std::memmove(out, data, length);
  std::memset(out + length, 0, total - length);
  ws_xxtea_decrypt_block(out, n, key);
  const uint32_t stated = load(out + total - 4);
  *result_length = stated < total ? stated : total;
  return true;
}
