#include "item_number.h"

#include <algorithm>
#include <cstdint>

namespace qm::pcsync {

std::string encode_integer(std::int32_t value) {
  std::string digits;
  do {
    digits.push_back(static_cast<char>('0' + value % 10));
    value /= 10;
  } while (value != 0);
  std::reverse(digits.begin(), digits.end());
  return digits;
}

std::int32_t decode_integer(std::string_view text) {
  std::uint32_t sum = 0;
  for (char c : text) sum = sum * 10u + static_cast<std::uint32_t>(static_cast<int>(c) - '0');
  return static_cast<std::int32_t>(sum);
}

}  // namespace qm::pcsync
