// Retrying e-mail address reads that the mail client refuses.

#include <gtest/gtest.h>

#include <chrono>

#include "address_read_retry.h"

namespace {

using namespace std::chrono_literals;

TEST(AddressReadRetry, ARefusedReadIsTriedAgainUntilItSucceeds) {
  address_read_retry retry(10s);
  int calls = 0;
  EXPECT_TRUE(retry.read([&] { return ++calls == 4; }));
  EXPECT_EQ(calls, 4);
  EXPECT_FALSE(retry.gave_up());
}

TEST(AddressReadRetry, AfterOneTimeOutTheEnumerationNoLongerWaits) {
  address_read_retry retry(30ms);
  int calls = 0;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(retry.read([&] { ++calls; return false; }));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 30ms);
  EXPECT_GT(calls, 1);
  EXPECT_TRUE(retry.gave_up());

  // The next refused address of the same enumeration is read once.
  calls = 0;
  EXPECT_FALSE(retry.read([&] { ++calls; return false; }));
  EXPECT_EQ(calls, 1);
  // A value that can be read is still read.
  EXPECT_TRUE(retry.read([] { return true; }));

  // A new enumeration waits again.
  retry.restart();
  calls = 0;
  EXPECT_TRUE(retry.read([&] { return ++calls == 3; }));
}

}  // namespace
