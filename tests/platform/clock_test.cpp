#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "win32/thread.h"

namespace {

using qm::platform::ManualClock;
using qm::platform::ScopedClock;

// Sets TZ for one scope.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) previous_ = old;
    setenv("TZ", zone, 1);
  }
  ~ScopedTimeZone() {
    if (previous_) {
      setenv("TZ", previous_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
  }

 private:
  std::optional<std::string> previous_;
};

struct Expected {
  WORD year, month, dayOfWeek, day, hour, minute, second, ms;
};

void ExpectTime(const SYSTEMTIME& t, const Expected& e) {
  EXPECT_EQ(t.wYear, e.year);
  EXPECT_EQ(t.wMonth, e.month);
  EXPECT_EQ(t.wDayOfWeek, e.dayOfWeek);
  EXPECT_EQ(t.wDay, e.day);
  EXPECT_EQ(t.wHour, e.hour);
  EXPECT_EQ(t.wMinute, e.minute);
  EXPECT_EQ(t.wSecond, e.second);
  EXPECT_EQ(t.wMilliseconds, e.ms);
}

// 2008-12-31 01:02:03.456 UTC, a Wednesday.
constexpr long long kNewYearsEve2008 = 1230685323456LL;

TEST(Clock, AReplacedClockDrivesTicksAndBothTimes) {
  ScopedTimeZone zone("CST-8");  // eight hours east of UTC, no summer time
  ManualClock clock(kNewYearsEve2008, 1000);
  ScopedClock installed(clock);
  EXPECT_EQ(&qm::platform::CurrentClock(), &clock);

  EXPECT_EQ(GetTickCount(), 1000u);
  SYSTEMTIME utc{};
  GetSystemTime(&utc);
  ExpectTime(utc, {2008, 12, 3, 31, 1, 2, 3, 456});
  SYSTEMTIME local{};
  GetLocalTime(&local);
  ExpectTime(local, {2008, 12, 3, 31, 9, 2, 3, 456});

  // Sixteen hours later it is New Year's Day locally, still the 31st in UTC.
  clock.advance(16 * 3600 * 1000);
  EXPECT_EQ(GetTickCount(), 1000u + 16 * 3600 * 1000);
  GetSystemTime(&utc);
  ExpectTime(utc, {2008, 12, 3, 31, 17, 2, 3, 456});
  GetLocalTime(&local);
  ExpectTime(local, {2009, 1, 4, 1, 1, 2, 3, 456});
}

TEST(Clock, LocalTimeFollowsTheTimeZone) {
  ManualClock clock(kNewYearsEve2008);
  ScopedClock installed(clock);
  struct Case {
    const char* zone;
    WORD day, hour;
  };
  const Case cases[] = {{"UTC0", 31, 1}, {"EST5", 30, 20}, {"JST-9", 31, 10}};
  for (const Case& c : cases) {
    ScopedTimeZone zone(c.zone);
    SYSTEMTIME local{};
    GetLocalTime(&local);
    EXPECT_EQ(local.wDay, c.day) << c.zone;
    EXPECT_EQ(local.wHour, c.hour) << c.zone;
  }
}

TEST(Clock, TimesBefore1970RoundTowardThePast) {
  ManualClock clock(-1);
  ScopedClock installed(clock);
  SYSTEMTIME utc{};
  GetSystemTime(&utc);
  ExpectTime(utc, {1969, 12, 3, 31, 23, 59, 59, 999});
}

TEST(Clock, TicksWrapLikeAThirtyTwoBitCounter) {
  ManualClock clock(0, 0xFFFFFFF0u);
  ScopedClock installed(clock);
  clock.advance(0x20);
  EXPECT_EQ(GetTickCount(), 0x10u);
}

TEST(Clock, RestoringGivesTheSystemClockBack) {
  ManualClock clock(0, 5);
  {
    ScopedClock installed(clock);
    EXPECT_EQ(GetTickCount(), 5u);
  }
  EXPECT_NE(&qm::platform::CurrentClock(), &clock);

  auto steady = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now().time_since_epoch())
                    .count();
  DWORD ticks = GetTickCount();
  EXPECT_LT(static_cast<DWORD>(ticks - static_cast<DWORD>(steady)), 1000u);

  auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count();
  EXPECT_LT(std::llabs(qm::platform::CurrentClock().unix_time_ms() - now), 1000);
  SYSTEMTIME utc{};
  GetSystemTime(&utc);
  EXPECT_GE(utc.wYear, 2024);
  EXPECT_GE(utc.wMonth, 1);
  EXPECT_LE(utc.wMonth, 12);
}

}  // namespace
