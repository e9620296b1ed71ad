#include "md5.h"

#include <cstring>

namespace {

// Per-step additive constants: the integer part of 2^32 * |sin(i + 1)|.
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

inline uint32_t rotate_left(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t load_le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

inline void store_le32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// The four auxiliary functions of the rounds.
inline uint32_t f(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
inline uint32_t g(uint32_t x, uint32_t y, uint32_t z) { return y ^ (z & (x ^ y)); }
inline uint32_t h(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t i(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// One step: a = b + ((a + fn(b, c, d) + word + constant) <<< shift).
template <uint32_t (*Fn)(uint32_t, uint32_t, uint32_t)>
inline void step(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t word, int index,
                 int shift) {
  a = b + rotate_left(a + Fn(b, c, d) + word + kSine[index], shift);
}

// The 64 steps written out: four rounds of sixteen, each round taking the
// message words in its own order and rotating by its own four amounts.
void transform(uint32_t state[4], const uint8_t block[64]) {
  uint32_t x[16];
  for (int n = 0; n < 16; ++n) x[n] = load_le32(block + 4 * n);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

  for (int n = 0; n < 16; n += 4) {
    step<f>(a, b, c, d, x[n], n, 7);
    step<f>(d, a, b, c, x[n + 1], n + 1, 12);
    step<f>(c, d, a, b, x[n + 2], n + 2, 17);
    step<f>(b, c, d, a, x[n + 3], n + 3, 22);
  }
  for (int n = 0; n < 16; n += 4) {
    step<g>(a, b, c, d, x[(5 * n + 1) % 16], 16 + n, 5);
    step<g>(d, a, b, c, x[(5 * n + 6) % 16], 17 + n, 9);
    step<g>(c, d, a, b, x[(5 * n + 11) % 16], 18 + n, 14);
    step<g>(b, c, d, a, x[(5 * n + 16) % 16], 19 + n, 20);
  }
  for (int n = 0; n < 16; n += 4) {
    step<h>(a, b, c, d, x[(3 * n + 5) % 16], 32 + n, 4);
    step<h>(d, a, b, c, x[(3 * n + 8) % 16], 33 + n, 11);
    step<h>(c, d, a, b, x[(3 * n + 11) % 16], 34 + n, 16);
    step<h>(b, c, d, a, x[(3 * n + 14) % 16], 35 + n, 23);
  }
  for (int n = 0; n < 16; n += 4) {
    step<i>(a, b, c, d, x[(7 * n) % 16], 48 + n, 6);
    step<i>(d, a, b, c, x[(7 * n + 7) % 16], 49 + n, 10);
    step<i>(c, d, a, b, x[(7 * n + 14) % 16], 50 + n, 15);
    step<i>(b, c, d, a, x[(7 * n + 21) % 16], 51 + n, 21);
  }

  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

void ws_md5_init(ws_md5_context* context) {
  context->state[0] = 0x67452301;
  context->state[1] = 0xefcdab89;
  context->state[2] = 0x98badcfe;
  context->state[3] = 0x10325476;
  context->byte_count = 0;
}

void ws_md5_update(ws_md5_context* context, const void* data, size_t length) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  size_t used = static_cast<size_t>(context->byte_count % 64);
  context->byte_count += length;

  if (used > 0) {
    const size_t room = 64 - used;
    if (length < room) {
      if (length > 0) std::memcpy(context->block + used, bytes, length);
      return;
    }
    std::memcpy(context->block + used, bytes, room);
    transform(context->state, context->block);
    bytes += room;
    length -= room;
  }
  for (; length >= 64; bytes += 64, length -= 64) transform(context->state, bytes);
  if (length > 0) std::memcpy(context->block, bytes, length);
}

void ws_md5_final(ws_md5_context* context, uint8_t digest[WS_MD5_DIGEST_LENGTH]) {
  const uint64_t bit_count = context->byte_count * 8;
  // One 0x80 byte, zeros up to 56 bytes into a block, then the bit count.
  uint8_t padding[72] = {0x80};
  const size_t used = static_cast<size_t>(context->byte_count % 64);
  const size_t pad_length = used < 56 ? 56 - used : 120 - used;
  uint8_t length_bytes[8];
  store_le32(length_bytes, static_cast<uint32_t>(bit_count));
  store_le32(length_bytes + 4, static_cast<uint32_t>(bit_count >> 32));
  ws_md5_update(context, padding, pad_length);
  ws_md5_update(context, length_bytes, 8);
  for (int i = 0; i < 4; ++i) store_le32(digest + 4 * i, context->state[i]);
}

void ws_md5(const void* data, size_t length, uint8_t digest[WS_MD5_DIGEST_LENGTH]) {
  ws_md5_context context;
  ws_md5_init(&context);
  ws_md5_update(&context, data, length);
  ws_md5_final(&context, digest);
}
