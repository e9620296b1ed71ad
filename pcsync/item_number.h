#pragma once

// Integers and booleans in item texts. Each digit is written as "0" plus
// the digit, most significant first, with the remainder of a truncating
// division, so negative values come out as characters below "0": the
// boolean true (-1) travels as "/", false as "0". Reading sums the
// characters positionally, which gives the written value back.

#include <cstdint>
#include <string>
#include <string_view>

namespace qm::pcsync {

std::string encode_integer(std::int32_t value);

// Any text reads as some value; arithmetic wraps instead of overflowing.
std::int32_t decode_integer(std::string_view text);

}  // namespace qm::pcsync
