#pragma once

// XXTEA, the corrected Block TEA cipher of Wheeler and Needham, on arrays of
// 32-bit little-endian words, with delta 0x9E3779B9 and 6 + 52/n cycles.
//
// The byte form used for credentials and items pads the data with zero bytes
// to a multiple of 4 and appends one word holding the data's byte length
// before padding. The cipher needs at least two words, so empty data is
// padded to one zero word.

#include <cstddef>
#include <cstdint>

constexpr size_t WS_XXTEA_KEY_LENGTH = 16;

// In-place encryption and decryption of `word_count` little-endian words at
// `block`; fewer than two words are left as they are. The key's 16 bytes are
// read as four little-endian words.
void ws_xxtea_encrypt_block(uint8_t* block, size_t word_count,
                            const uint8_t key[WS_XXTEA_KEY_LENGTH]);
void ws_xxtea_decrypt_block(uint8_t* block, size_t word_count,
                            const uint8_t key[WS_XXTEA_KEY_LENGTH]);

// Bytes of the encrypted form of `length` data bytes: 4 * (ceil(length / 4) + 1),
// and 8 for empty data.
size_t ws_xxtea_encrypted_length(size_t length);

// Pads, appends the length word and encrypts into `out`. False, with nothing
// written, when `capacity` is below ws_xxtea_encrypted_length(length) or the
// length does not fit the 32-bit length word.
bool ws_xxtea_encrypt(const void* data, size_t length, const uint8_t key[WS_XXTEA_KEY_LENGTH],
                      uint8_t* out, size_t capacity);

// Reads `length` bytes as words (the last one padded with zero bytes) and
// decrypts them into `out`, which needs room for all n words (4n bytes). When
// the last decrypted word is below 4n it is the result's byte length,
// otherwise all 4n bytes are the result. False, with nothing written, when
// the data holds fewer than two words or `capacity` is below 4n.
bool ws_xxtea_decrypt(const void* data, size_t length, const uint8_t key[WS_XXTEA_KEY_LENGTH],
                      uint8_t* out, size_t capacity, size_t* result_length);
