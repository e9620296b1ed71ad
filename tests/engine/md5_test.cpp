#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hex_bytes.h"
#include "md5.h"

namespace {

using qm::test::Hex;

std::string Md5Hex(const std::string& text) {
  uint8_t digest[WS_MD5_DIGEST_LENGTH];
  ws_md5(text.data(), text.size(), digest);
  return Hex(digest, sizeof digest);
}

// The test suite of RFC 1321, appendix A.5.
TEST(Md5, Rfc1321TestSuite) {
  const struct {
    const char* message;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(Md5Hex(c.message), c.digest) << '"' << c.message << '"';
}

// Lengths around the 56-byte padding limit and the 64-byte block. Expected
// digests from Python's hashlib.md5 over bytes (i * 7 + 1) & 0xFF.
TEST(Md5, PaddingAndBlockBoundaries) {
  const struct {
    size_t length;
    const char* digest;
  } cases[] = {
      {55, "8c3eb046bcdb1f0ffe75fdbaf890cf13"},  {56, "d5e0fa3122448ddd3d843a9c5ed9e839"},
      {63, "1dd0d6ddeb881b118518c2881555f34b"},  {64, "7b412e00d38c31b0845a4f502d39d5e3"},
      {65, "ba03b626aceb7b09c86c2d544afe1dce"},  {127, "84c7b17567b70836d3b39cd28d4631b8"},
      {128, "912f49566518d1b4c883f811d86ddecc"}, {129, "523874fe6549e794ae5195fc606bf474"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> data(c.length);
    for (size_t i = 0; i < c.length; ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
    uint8_t digest[WS_MD5_DIGEST_LENGTH];
    ws_md5(data.data(), data.size(), digest);
    EXPECT_EQ(Hex(digest, sizeof digest), c.digest) << c.length << " bytes";
  }
}

// A million "a" (a widely published value), fed in uneven pieces so that
// every position inside a block starts and ends a piece.
TEST(Md5, PiecewiseUpdatesMatchTheWhole) {
  const std::string data(1000000, 'a');
  ws_md5_context context;
  ws_md5_init(&context);
  size_t done = 0;
  for (size_t piece = 1; done < data.size(); piece = piece % 131 + 1) {
    const size_t n = std::min(piece, data.size() - done);
    ws_md5_update(&context, data.data() + done, n);
    done += n;
  }
  uint8_t digest[WS_MD5_DIGEST_LENGTH];
  ws_md5_final(&context, digest);
  EXPECT_EQ(Hex(digest, sizeof digest), "7707d6ae4e027c70eea2a935c2296f21");
}

}  // namespace
