#pragma once

// The MD5 message digest (RFC 1321), used by the credentials and the item key.

#include <cstddef>
#include <cstdint>

constexpr size_t WS_MD5_DIGEST_LENGTH = 16;

struct ws_md5_context {
  uint32_t state[4];
  uint64_t byte_count;   // bytes hashed so far
  uint8_t block[64];     // the partial block not yet hashed
};

void ws_md5_init(ws_md5_context* context);
void ws_md5_update(ws_md5_context* context, const void* data, size_t length);
// Writes the 16 digest bytes; the context must be initialised again before reuse.
void ws_md5_final(ws_md5_context* context, uint8_t digest[WS_MD5_DIGEST_LENGTH]);

// Digest of one byte range.
void ws_md5(const void* data, size_t length, uint8_t digest[WS_MD5_DIGEST_LENGTH]);
