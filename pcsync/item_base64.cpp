#include "item_base64.h"

#include <cstdint>

#include "base64.h"

namespace qm::pcsync {

std::string base64_encode(std::string_view bytes) {
  std::string text((bytes.size() + 2) / 3 * 4 + 1, '\0');
  const size_t n = ws_base64_encode(bytes.data(), bytes.size(), WS_BASE64_UNFOLDED, text.data(), text.size());
  text.resize(n);
  return text;
}

std::string base64_decode(std::string_view text) {
  std::string bytes(text.size() / 4 * 3 + 4, '\0');
  const size_t n = ws_base64_decode(text.data(), text.size(), reinterpret_cast<std::uint8_t*>(bytes.data()),
                                    bytes.size());
  bytes.resize(n);
  return bytes;
}

}  // namespace qm::pcsync
