#pragma once

// Base64 of item bodies as std::string: the engine's codec, written as one
// line without folding. Reading skips line breaks, white space and any
// other character outside the alphabet, and stops at the first "=".

#include <string>
#include <string_view>

namespace qm::pcsync {

std::string base64_encode(std::string_view bytes);
std::string base64_decode(std::string_view text);

}  // namespace qm::pcsync
