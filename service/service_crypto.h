#pragma once

#include <string>
#include <string_view>

namespace qm::service {

// String-shaped access to the engine's MD5, Base64, quoted-printable and
// XXTEA code, the way the service uses them.
std::string md5_raw(std::string_view data);  // the 16 digest bytes
std::string base64_encode(std::string_view bytes);
std::string base64_decode(std::string_view text);  // lenient: skips what is not base64
std::string quoted_printable_decode(std::string_view text);
// "=XX" for "=", control bytes and bytes above 0x7E; lines are not folded.
std::string quoted_printable_encode(std::string_view bytes);
// XXTEA in the byte form of the product's scheme (zero padding plus a length
// word), under a 16-byte key. Decryption fails (false) for fewer than two
// words.
std::string xxtea_encrypt(std::string_view data, std::string_view key16);
bool xxtea_decrypt(std::string_view data, std::string_view key16, std::string& out);
// Random bytes from the system.
std::string random_bytes(size_t count);
std::string hex(std::string_view bytes);

}  // namespace qm::service
