#include "item_cipher.h"

#include <cstdlib>
#include <cstring>

#include "base64.h"
#include "md5.h"
#include "quoted_printable.h"
#include "xxtea.h"

void wsync_item_key_clear(wsync_item_key* key) { std::memset(key->bytes, 0, sizeof key->bytes); }

void wsync_item_key_derive(const char* password, const char* session_id, size_t session_id_length,
                           wsync_item_key* key) {
  ws_md5_context md5;
  ws_md5_init(&md5);
  if (password) ws_md5_update(&md5, password, std::strlen(password));
  ws_md5_update(&md5, ":", 1);
  ws_md5_update(&md5, session_id, session_id_length);
  ws_md5_final(&md5, key->bytes);
}

int wsync_item_encode(const void* data, size_t length, const wsync_item_key& key, char** text,
                      size_t* text_length) {
  *text = nullptr;
  *text_length = 0;
  const size_t encrypted_length = ws_xxtea_encrypted_length(length);
  auto* encrypted = static_cast<uint8_t*>(std::malloc(encrypted_length));
  if (!encrypted) return WSYNC_ITEM_NO_MEMORY;
  if (!ws_xxtea_encrypt(data, length, key.bytes, encrypted, encrypted_length)) {
    std::free(encrypted);
    return WSYNC_ITEM_NO_MEMORY;
  }

  const size_t folded_length =
      ws_base64_encode(encrypted, encrypted_length, WS_BASE64_ITEM_LINE_LENGTH, nullptr, 0);
  auto* folded = static_cast<char*>(std::malloc(folded_length + 1));
  if (folded) {
    ws_base64_encode(encrypted, encrypted_length, WS_BASE64_ITEM_LINE_LENGTH, folded,
                     folded_length + 1);
  }
  std::free(encrypted);
  if (!folded) return WSYNC_ITEM_NO_MEMORY;
  *text = folded;
  *text_length = folded_length;
  return WSYNC_ITEM_OK;
}

int wsync_item_decode(const char* text, size_t length, const wsync_item_key& key, uint8_t** data,
                      size_t* data_length) {
  *data = nullptr;
  *data_length = 0;
  const size_t decoded_length = ws_qp_decode(text, length, nullptr, 0);
  const size_t word_bytes = (decoded_length + 3) / 4 * 4;
  if (word_bytes < 8) return WSYNC_ITEM_UNREADABLE;

  // Room for every word and the zero byte after the result.
  auto* buffer = static_cast<uint8_t*>(std::malloc(word_bytes + 1));
  if (!buffer) return WSYNC_ITEM_NO_MEMORY;
  ws_qp_decode(text, length, buffer, decoded_length + 1);
  size_t result_length = 0;
  if (!ws_xxtea_decrypt(buffer, decoded_length, key.bytes, buffer, word_bytes, &result_length)) {
    std::free(buffer);
    return WSYNC_ITEM_UNREADABLE;
  }
  buffer[result_length] = 0;
  *data = buffer;
  *data_length = result_length;
  return WSYNC_ITEM_OK;
}
