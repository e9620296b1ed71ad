#include "service_crypto.h"

#include <sys/random.h>

#include <cstdint>
#include <random>

#include "base64.h"
#include "md5.h"
#include "quoted_printable.h"
#include "xxtea.h"

namespace qm::service {

std::string md5_raw(std::string_view data) {
  uint8_t digest[WS_MD5_DIGEST_LENGTH];
  ws_md5(data.data(), data.size(), digest);
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

std::string base64_encode(std::string_view bytes) {
  size_t length = ws_base64_encode(bytes.data(), bytes.size(), WS_BASE64_UNFOLDED, nullptr, 0);
  std::string out(length + 1, '\0');
  ws_base64_encode(bytes.data(), bytes.size(), WS_BASE64_UNFOLDED, out.data(), out.size());
  out.resize(length);
  return out;
}

std::string base64_decode(std::string_view text) {
  size_t length = ws_base64_decode(text.data(), text.size(), nullptr, 0);
  std::string out(length + 1, '\0');
  ws_base64_decode(text.data(), text.size(), reinterpret_cast<uint8_t*>(out.data()), out.size());
  out.resize(length);
  return out;
}

std::string quoted_printable_decode(std::string_view text) {
  size_t length = ws_qp_decode(text.data(), text.size(), nullptr, 0);
  std::string out(length + 1, '\0');
  ws_qp_decode(text.data(), text.size(), reinterpret_cast<uint8_t*>(out.data()), out.size());
  out.resize(length);
  return out;
}

std::string quoted_printable_encode(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '=' || c < 0x20 || c > 0x7E) {
      out += '=';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string xxtea_encrypt(std::string_view data, std::string_view key16) {
  uint8_t key[WS_XXTEA_KEY_LENGTH] = {0};
  for (size_t i = 0; i < key16.size() && i < sizeof key; ++i) key[i] = static_cast<uint8_t>(key16[i]);
  std::string out(ws_xxtea_encrypted_length(data.size()), '\0');
  if (!ws_xxtea_encrypt(data.data(), data.size(), key, reinterpret_cast<uint8_t*>(out.data()), out.size())) return {};
  return out;
}

bool xxtea_decrypt(std::string_view data, std::string_view key16, std::string& out) {
  uint8_t key[WS_XXTEA_KEY_LENGTH] = {0};
  for (size_t i = 0; i < key16.size() && i < sizeof key; ++i) key[i] = static_cast<uint8_t>(key16[i]);
  out.assign((data.size() + 3) / 4 * 4, '\0');
  size_t length = 0;
  if (!ws_xxtea_decrypt(data.data(), data.size(), key, reinterpret_cast<uint8_t*>(out.data()), out.size(), &length)) {
    out.clear();
    return false;
  }
  out.resize(length);
  return true;
}

std::string random_bytes(size_t count) {
  std::string out(count, '\0');
  size_t filled = 0;
  while (filled < count) {
    ssize_t n = getrandom(out.data() + filled, count - filled, 0);
    if (n <= 0) break;
    filled += static_cast<size_t>(n);
  }
  if (filled < count) {
    std::random_device rd;
    for (; filled < count; ++filled) out[filled] = static_cast<char>(rd());
  }
  return out;
}

std::string hex(std::string_view bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
  }
  return out;
}

}  // namespace qm::service
