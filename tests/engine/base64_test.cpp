#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base64.h"
#include "hex_bytes.h"

namespace {

using qm::test::Bytes;

std::string Encode(const std::vector<uint8_t>& data, int line_length) {
  const size_t length = ws_base64_encode(data.data(), data.size(), line_length, nullptr, 0);
  std::string text(length + 1, '\x7f');
  EXPECT_EQ(ws_base64_encode(data.data(), data.size(), line_length, text.data(), text.size()),
            length);
  EXPECT_EQ(text[length], '\0');
  text.resize(length);
  return text;
}

std::vector<uint8_t> Decode(const std::string& text) {
  const size_t length = ws_base64_decode(text.data(), text.size(), nullptr, 0);
  std::vector<uint8_t> data(length + 1, 0x7f);
  EXPECT_EQ(ws_base64_decode(text.data(), text.size(), data.data(), data.size()), length);
  EXPECT_EQ(data[length], 0);
  data.resize(length);
  return data;
}

std::vector<uint8_t> Counting(size_t n) {
  std::vector<uint8_t> data(n);
  for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i);
  return data;
}

// RFC 4648, section 10.
TEST(Base64, Rfc4648Vectors) {
  const struct {
    const char* data;
    const char* text;
  } cases[] = {
      {"", ""},         {"f", "Zg=="},        {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Encode(Bytes(c.data), WS_BASE64_UNFOLDED), c.text);
    EXPECT_EQ(Decode(c.text), Bytes(c.data)) << c.text;
  }
}

TEST(Base64, EveryByteValueRoundTrips) {
  const std::vector<uint8_t> all = Counting(256);
  const std::string text = Encode(all, WS_BASE64_UNFOLDED);
  EXPECT_EQ(text.find_first_of("\r\n "), std::string::npos);
  EXPECT_EQ(Decode(text), all);
}

// Item lines hold 52 characters and are separated by CR, LF and a space;
// nothing follows the last group. Expected texts: Python's base64.b64encode
// cut into 52-character pieces joined with "\r\n ".
TEST(Base64, ItemTextFoldsAfter52Characters) {
  const struct {
    size_t length;
    const char* text;
  } cases[] = {
      {39, "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUm"},
      {40, "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUm\r\n Jw=="},
      {78,
       "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUm\r\n "
       "JygpKissLS4vMDEyMzQ1Njc4OTo7PD0+P0BBQkNERUZHSElKS0xN"},
      {100,
       "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUm\r\n "
       "JygpKissLS4vMDEyMzQ1Njc4OTo7PD0+P0BBQkNERUZHSElKS0xN\r\n "
       "Tk9QUVJTVFVWV1hZWltcXV5fYGFiYw=="},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> data = Counting(c.length);
    EXPECT_EQ(Encode(data, WS_BASE64_ITEM_LINE_LENGTH), c.text) << c.length << " bytes";
    EXPECT_EQ(Decode(c.text), data) << "folded text of " << c.length << " bytes";
  }
}

TEST(Base64, FoldedLinesNeverExceed52Characters) {
  const std::string text = Encode(Counting(1000), WS_BASE64_ITEM_LINE_LENGTH);
  size_t start = 0;
  int lines = 0;
  for (;;) {
    const size_t end = text.find("\r\n ", start);
    const size_t line = (end == std::string::npos ? text.size() : end) - start;
    ++lines;
    if (end == std::string::npos) {
      EXPECT_LE(line, 52u);
      break;
    }
    EXPECT_EQ(line, 52u);
    start = end + 3;
  }
  EXPECT_EQ(lines, (1336 + 51) / 52);  // 1000 bytes give 1336 characters
}

TEST(Base64, BoundedOutputIsCutAndTerminated) {
  char small[5];
  std::memset(small, 'x', sizeof small);
  EXPECT_EQ(ws_base64_encode("foobar", 6, WS_BASE64_UNFOLDED, small, sizeof small), 8u);
  EXPECT_STREQ(small, "Zm9v");

  uint8_t bytes[3];
  EXPECT_EQ(ws_base64_decode("Zm9vYmFy", 8, bytes, sizeof bytes), 6u);
  EXPECT_EQ(bytes[0], 'f');
  EXPECT_EQ(bytes[1], 'o');
  EXPECT_EQ(bytes[2], 0);
}

// The decoder reads text the way MIME does: what is not in the alphabet is
// skipped, the first "=" ends the data, a lone trailing character is dropped.
TEST(Base64, DecoderSkipsForeignCharactersAndStopsAtPadding) {
  const struct {
    const char* text;
    const char* data;
  } cases[] = {
      {"Zm9v\r\n YmFy", "foobar"},
      {" Zm\t9v Yg==\r\n", "foob"},
      {"Zm9v*YmE=", "fooba"},
      {"Zg==Zm9v", "f"},
      {"Zm9vY", "foo"},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.text), Bytes(c.data)) << c.text;
}

}  // namespace
