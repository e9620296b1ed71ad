#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hex_bytes.h"
#include "md5.h"
#include "xxtea.h"

namespace {

using qm::test::Bytes;
using qm::test::FromHex;
using qm::test::Hex;

// Published XXTEA test vectors (crypt.co.za, 2007): key, plain text and
// cipher text as bytes, each word little-endian.
TEST(Xxtea, PublishedBlockVectors) {
  const struct {
    const char* key;
    const char* plain;
    const char* cipher;
  } cases[] = {
      {"00000000000000000000000000000000", "0000000000000000", "ab043705808c5d57"},
      {"0102040810204080fffefcf8f0e0c080", "0000000000000000", "d1e78be2c746728a"},
      {"9e3779b99b9773e9b979379e6b695156", "ffffffffffffffff", "67ed0ea8e8973fc5"},
      {"ffffffffffffffffffffffffffffffff", "157c13a850ba5e57306d7791", "b2601cefb078b772abccba6a"},
      {"9e3779b99b9773e9b979379e6b695156", "0102040810204080fffefcf8f0e0c080",
       "01b815fd2e4894d13555da434c9d868a"},
      {"0102040810204080fffefcf8f0e0c080",
       "db9af3c96e36a30c643c6e97f4d75b7a4b51a40e9d8759e581e3c40b341b4436",
       "5ef1b6e010a2227ba337374b59beffc5263503054745fb513000641e2c7dd107"},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> key = FromHex(c.key);
    std::vector<uint8_t> block = FromHex(c.plain);
    ws_xxtea_encrypt_block(block.data(), block.size() / 4, key.data());
    EXPECT_EQ(Hex(block), c.cipher);
    ws_xxtea_decrypt_block(block.data(), block.size() / 4, key.data());
    EXPECT_EQ(Hex(block), c.plain);
  }
}

// The padded form with its length word. Expected values from a separate
// Python transcription of the cipher (Wheeler and Needham's btea(v, n, k),
// which reproduces the published vectors above), fed with the same padding:
// zero bytes to a multiple of 4 (one zero word for empty data), then the
// byte length as a little-endian word. Keys: MD5("secret"), sixteen zero
// bytes, MD5("s3cret:abc").
TEST(Xxtea, PaddedFormKnownAnswers) {
  uint8_t secret_key[16];
  ws_md5("secret", 6, secret_key);
  uint8_t session_key[16];
  ws_md5("s3cret:abc", 10, session_key);
  const uint8_t zero_key[16] = {};

  const struct {
    const uint8_t* key;
    std::vector<uint8_t> data;
    const char* cipher;
  } cases[] = {
      {secret_key, {}, "2191491dce6d159c"},
      {zero_key, Bytes("abc"), "3a0700f52ff17679"},
      {secret_key, FromHex("0001020304050607"), "de73f33aba2903a60187f749"},
      {session_key, Bytes("BEGIN:VCARD\r\nVERSION:2.1\r\nN:Li;Lei\r\nEND:VCARD\r\n"),
       "75bd85d1014a94be58dc0cc76eec8bfc44d8c168f364bee77176b91616d7a8147a0ac064f9c6d4f6852622dc1a"
       "0bf2703fe397ae"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out(ws_xxtea_encrypted_length(c.data.size()));
    ASSERT_TRUE(ws_xxtea_encrypt(c.data.data(), c.data.size(), c.key, out.data(), out.size()));
    EXPECT_EQ(Hex(out), c.cipher) << c.data.size() << " bytes";
  }
}

TEST(Xxtea, RoundTripsEveryLengthUpTo40) {
  uint8_t key[16];
  ws_md5("round trip", 10, key);
  for (size_t length = 0; length <= 40; ++length) {
    std::vector<uint8_t> data(length);
    for (size_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(0xA5 ^ (i * 31));

    const size_t words = length == 0 ? 1 : (length + 3) / 4;
    const size_t sealed_length = ws_xxtea_encrypted_length(length);
    ASSERT_EQ(sealed_length, 4 * (words + 1)) << length;
    std::vector<uint8_t> sealed(sealed_length);
    ASSERT_TRUE(ws_xxtea_encrypt(data.data(), length, key, sealed.data(), sealed.size()));

    std::vector<uint8_t> opened(sealed_length);
    size_t opened_length = 999;
    ASSERT_TRUE(
        ws_xxtea_decrypt(sealed.data(), sealed.size(), key, opened.data(), opened.size(),
                         &opened_length))
        << length;
    ASSERT_EQ(opened_length, length);
    EXPECT_EQ(std::vector<uint8_t>(opened.begin(), opened.begin() + length), data) << length;
    // The padding comes back as zero bytes, then the length word.
    for (size_t i = length; i < sealed_length - 4; ++i) EXPECT_EQ(opened[i], 0) << length;
    EXPECT_EQ(opened[sealed_length - 4], length);
  }
}

TEST(Xxtea, DecryptNeedsTwoWords) {
  const uint8_t key[16] = {};
  const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t out[8];
  size_t length = 77;
  for (size_t n = 0; n <= 4; ++n) {
    EXPECT_FALSE(ws_xxtea_decrypt(data, n, key, out, sizeof out, &length)) << n;
    EXPECT_EQ(length, 77u);
  }
  // Five bytes are padded to two words and decrypted.
  EXPECT_TRUE(ws_xxtea_decrypt(data, 5, key, out, sizeof out, &length));
}

// A last word of 4n or more does not describe a length: all words are the result.
TEST(Xxtea, LastWordAboveTheBlockMeansWholeBlock) {
  const uint8_t key[16] = {9, 8, 7};
  for (const uint32_t last : {7u, 8u, 12u, 0xFFFFFFFFu}) {
    uint8_t block[12] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    for (int i = 0; i < 4; ++i) block[8 + i] = static_cast<uint8_t>(last >> (8 * i));
    ws_xxtea_encrypt_block(block, 3, key);
    uint8_t out[12];
    size_t length = 0;
    ASSERT_TRUE(ws_xxtea_decrypt(block, sizeof block, key, out, sizeof out, &length));
    EXPECT_EQ(length, last < 12 ? last : 12u) << last;
    EXPECT_EQ(std::memcmp(out, "abcdefgh", 8), 0);
  }
}

TEST(Xxtea, RefusesTooSmallBuffers) {
  const uint8_t key[16] = {};
  uint8_t out[12];
  std::memset(out, 0xEE, sizeof out);
  EXPECT_FALSE(ws_xxtea_encrypt("abcde", 5, key, out, 11));
  EXPECT_EQ(out[0], 0xEE);
  size_t length = 0;
  EXPECT_FALSE(ws_xxtea_decrypt("abcdefghi", 9, key, out, 11, &length));
  EXPECT_EQ(out[0], 0xEE);
}

}  // namespace
