#pragma once

// Encryption of item data for stores marked for encryption.
//
// Outgoing items become the base64 text (folded into lines of 52 characters
// separated by CR, LF and a space) of their XXTEA-encrypted form; incoming
// encrypted items arrive as quoted-printable text of the encrypted words.
// The key is derived from the session id the server hands out in a RespURI;
// until one arrives it is sixteen zero bytes.

#include <cstddef>
#include <cstdint>

// Results of encoding and decoding an item, in the terms of the store
// adapter's results: a soft failure of this one item, or memory exhaustion.
constexpr int WSYNC_ITEM_OK = 0;
constexpr int WSYNC_ITEM_UNREADABLE = 3;
constexpr int WSYNC_ITEM_NO_MEMORY = 6;

struct wsync_item_key {
  uint8_t bytes[16];
};

void wsync_item_key_clear(wsync_item_key* key);

// The key of a session: MD5 of the password, ":" and the session id.
void wsync_item_key_derive(const char* password, const char* session_id, size_t session_id_length,
                           wsync_item_key* key);

// Encrypts `length` bytes and writes the folded base64 text, followed by a
// zero byte, into a buffer from the C allocator that the caller frees.
int wsync_item_encode(const void* data, size_t length, const wsync_item_key& key, char** text,
                      size_t* text_length);

// Decodes the quoted-printable text of an encrypted item and decrypts it into
// a buffer from the C allocator (a zero byte follows the result) that the
// caller frees. Text that decodes to fewer than two words cannot have been
// encrypted and is WSYNC_ITEM_UNREADABLE.
int wsync_item_decode(const char* text, size_t length, const wsync_item_key& key, uint8_t** data,
                      size_t* data_length);
