#include <gtest/gtest.h>

#include <string>

#include "password_scramble.h"

namespace {

using qm::pcsync::scramble_password;
using qm::pcsync::unscramble_password;

TEST(PasswordScramble, KnownFixture) {
  // User byte sum 29, step 255 / 7 = 36: key bytes 29, 65, 101, 137, 173, 209, 245.
  EXPECT_EQ(scramble_password("secret1", "13800000001"), "\x91\xDB\xF9\x04\x37\x5A\x3B");
  EXPECT_EQ(unscramble_password("\x91\xDB\xF9\x04\x37\x5A\x3B", "13800000001"), "secret1");
}

TEST(PasswordScramble, RoundTripsWithTheSameUserOnly) {
  for (const std::string& password : {std::string("a"), std::string("secret1"), std::string(31, 'p'), std::string("\xD6\xD0\xCE\xC4")}) {
    const std::string stored = scramble_password(password, "13800000001");
    EXPECT_EQ(stored.size(), password.size());
    EXPECT_NE(stored, password);
    EXPECT_EQ(unscramble_password(stored, "13800000001"), password);
    EXPECT_NE(unscramble_password(stored, "13800000002"), password);  // another byte sum
  }
  // Same byte sum, other user: the transform cannot tell them apart.
  const std::string stored = scramble_password("secret1", "12");
  EXPECT_EQ(unscramble_password(stored, "21"), "secret1");
}

TEST(PasswordScramble, EmptyPasswordOrUserGivesAnEmptyValue) {
  EXPECT_EQ(scramble_password("", "13800000001"), "");
  EXPECT_EQ(scramble_password("secret1", ""), "");
  EXPECT_EQ(unscramble_password("\x91\xDB", ""), "");
}

}  // namespace
