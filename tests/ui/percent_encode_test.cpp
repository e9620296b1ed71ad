/*
 * Checks percent_encode against a table of inputs: letters, digits and -._~ pass through, and
 * every other byte tried here, including NUL, CR, LF and high bytes, becomes % and two uppercase
 * hex digits.
 */
#include "percent_encode.h"

#include <gtest/gtest.h>

namespace {

TEST(PercentEncodeTest, OnlyUnreservedBytesStay) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"", ""},
      {"13800138000", "13800138000"},
      {"AZaz09-._~", "AZaz09-._~"},
      {"a&b=c", "a%26b%3Dc"},
      {"a b/c?d#e+f%", "a%20b%2Fc%3Fd%23e%2Bf%25"},
      {"\xD5\xC5\xC8\xFD", "%D5%C5%C8%FD"},  // GBK bytes of a Chinese name
      {std::string("nul\0x", 5), "nul%00x"},
      {"\r\n", "%0D%0A"},
  };
  for (const Case& c : cases) EXPECT_EQ(percent_encode(c.in), c.out) << c.in;
}

}  // namespace
