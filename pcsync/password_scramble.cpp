#include "password_scramble.h"

#include <cstdint>

namespace qm::pcsync {
namespace {

// Key byte i of a text of `length` bytes: the 8-bit sum of the user name's
// bytes plus i times 255 / length.
std::string apply(std::string_view text, std::string_view user) {
  if (text.empty() || user.empty()) return {};
  std::uint8_t sum = 0;
  for (char c : user) sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(c));
  const std::size_t step = 255 / text.size();
  std::string out(text.size(), '\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto key = static_cast<std::uint8_t>(sum + i * step);
    out[i] = static_cast<char>(~(key ^ static_cast<std::uint8_t>(text[i])));
  }
  return out;
}

}  // namespace

// NOT (key XOR byte) undoes itself: the same operation both ways.
std::string scramble_password(std::string_view password, std::string_view user) { return apply(password, user); }

std::string unscramble_password(std::string_view stored, std::string_view user) { return apply(stored, user); }

}  // namespace qm::pcsync
