#pragma once

// Percent-encoding of a value placed into a URL's query: every byte other
// than the unreserved characters (letters, digits, "-", ".", "_", "~")
// becomes "%XX" with upper-case hexadecimal digits, so a value can never
// change the structure of the URL it goes into.

#include <string>
#include <string_view>

std::string percent_encode(std::string_view value);
