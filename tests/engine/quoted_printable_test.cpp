#include <gtest/gtest.h>

#include <string>

#include "quoted_printable.h"

namespace {

std::string Decode(const std::string& text) {
  const size_t length = ws_qp_decode(text.data(), text.size(), nullptr, 0);
  std::string data(length + 1, '\x7f');
  EXPECT_EQ(ws_qp_decode(text.data(), text.size(), reinterpret_cast<uint8_t*>(data.data()),
                         data.size()),
            length);
  EXPECT_EQ(data[length], '\0');
  data.resize(length);
  return data;
}

TEST(QuotedPrintable, DecodesEscapesAndSoftLineBreaks) {
  const struct {
    std::string text;
    std::string data;
  } cases[] = {
      {"plain text", "plain text"},
      {"=41", "A"},
      {"x=4a=4Ay", "xJJy"},
      {"=00=FF", std::string("\0\xff", 2)},
      {"ab=\r\ncd", "abcd"},
      {"ab=\ncd", "abcd"},
      {"ab=\rcd", "abcd"},
      {"ab=\r\n cd", "abcd"},      // one blank after the break goes with it
      {"ab=\r\n\tcd", "abcd"},
      {"ab=\r\n  cd", "ab cd"},    // only one
      {"ab=\n\rcd", "abcd"},       // LF is the break, the CR the blank after it
      {"a\r\nb", "a\r\nb"},        // hard line breaks stay
      {"=G1", "=G1"},
      {"=4G", "=4G"},
      {"==41", "=A"},
      {"a=\r\n", "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.text), c.data) << c.text;
}

// A "=" with fewer than two characters after it is an ordinary character.
TEST(QuotedPrintable, EqualsSignAtTheEndIsCopied) {
  EXPECT_EQ(Decode("abc="), "abc=");
  EXPECT_EQ(Decode("abc=4"), "abc=4");
  EXPECT_EQ(Decode("abc=X"), "abc=X");
  EXPECT_EQ(Decode("="), "=");
  EXPECT_EQ(Decode("=\r"), "");
}

// The decoder reads only the given length: an escape cut by the end of the
// range is not completed from the bytes after it.
TEST(QuotedPrintable, ReadsNoFurtherThanTheLength) {
  const char text[] = "ab=41";
  uint8_t out[8];
  EXPECT_EQ(ws_qp_decode(text, 4, out, sizeof out), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), "ab=4");
}

TEST(QuotedPrintable, BoundedOutputIsCutAndTerminated) {
  uint8_t out[3];
  EXPECT_EQ(ws_qp_decode("=41=42=43", 9, out, sizeof out), 3u);
  EXPECT_EQ(out[0], 'A');
  EXPECT_EQ(out[1], 'B');
  EXPECT_EQ(out[2], 0);
}

}  // namespace
