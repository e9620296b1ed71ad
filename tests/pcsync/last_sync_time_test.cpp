#include <gtest/gtest.h>

#include "last_sync_time.h"
#include "registry_fixture.h"
#include "scoped_time_zone.h"
#include "win32/thread.h"

namespace {

using qm::test::CleanProfile;
using qm::test::ReadValue;

class FixedClock : public qm::platform::Clock {
 public:
  explicit FixedClock(long long unix_ms) : unix_ms_(unix_ms) {}
  DWORD tick_count() override { return 0; }
  long long unix_time_ms() override { return unix_ms_; }

 private:
  long long unix_ms_;
};

TEST(LastSyncTime, NumbersWithoutLeadingZerosAndATrailingColon) {
  const struct {
    SYSTEMTIME time;
    const char* text;
  } cases[] = {
      {{2008, 3, 3, 5, 9, 7, 30, 0}, "2008/3/5 9:7:"},
      {{2010, 12, 5, 31, 23, 59, 59, 999}, "2010/12/31 23:59:"},
      {{2000, 1, 6, 1, 0, 0, 0, 0}, "2000/1/1 0:0:"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_last_sync_time(c.time), c.text);
}

TEST_F(CleanProfile, LastSyncTimeIsTheLocalTimeOfTheRun) {
  qm::test::CreateKey(HKEY_CURRENT_USER, qm::test::kOptions);
  qm::test::ScopedTimeZone zone("Asia/Shanghai");
  FixedClock clock(1204679250000LL);  // 2008-03-05 01:07:30 UTC, 09:07:30 at UTC+8
  qm::platform::SetClock(&clock);
  const bool written = set_last_sync_time();
  qm::platform::SetClock(nullptr);
  ASSERT_TRUE(written);
  const auto value = ReadValue(HKEY_CURRENT_USER, qm::test::kOptions, "LastSyncTime");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->type, REG_SZ);
  EXPECT_EQ(value->bytes, "2008/3/5 9:7:");
}

TEST_F(CleanProfile, LastSyncTimeTakesAGivenTextAndNeedsTheKey) {
  EXPECT_FALSE(set_last_sync_time("x"));
  qm::test::CreateKey(HKEY_CURRENT_USER, qm::test::kOptions);
  ASSERT_TRUE(set_last_sync_time("2009/1/2 3:4:"));
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, qm::test::kOptions, "LastSyncTime")->bytes, "2009/1/2 3:4:");
}

}  // namespace
