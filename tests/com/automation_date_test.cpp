/*
 * Checks conversion between automation DATE values and SYSTEMTIME in both directions, then checks
 * that impossible calendar times are refused. A DATE counts days from 1899-12-30, with the time of
 * day as the fraction. Every converted case must convert back to within 1e-8 of a day.
 */
#include <gtest/gtest.h>

#include "com/automation_date.h"

namespace {

struct DateCase {
  DATE date;
  WORD year, month, day, hour, minute, second;
};

TEST(AutomationDate, ConvertsBothWaysAcrossTheRange) {
  // -1.25 shows the rule for negative values. The whole part counts one day back to 1899-12-29,
  // while the fraction .25 still adds 6 hours. 0.999988426 of a day is 86399 seconds, which is
  // 23:59:59.
  const DateCase cases[] = {
      {0.0, 1899, 12, 30, 0, 0, 0},       {2.0, 1900, 1, 1, 0, 0, 0},
      {-1.25, 1899, 12, 29, 6, 0, 0},     {36526.5, 2000, 1, 1, 12, 0, 0},
      {73050.0, 2099, 12, 31, 0, 0, 0},   {949998.0, 4501, 1, 1, 0, 0, 0},
      {39813.375, 2008, 12, 31, 9, 0, 0}, {29221.0 + 0.999988426, 1980, 1, 1, 23, 59, 59},
  };
  for (const DateCase& c : cases) {
    SYSTEMTIME t{};
    ASSERT_TRUE(VariantTimeToSystemTime(c.date, &t)) << c.date;
    EXPECT_EQ(t.wYear, c.year) << c.date;
    EXPECT_EQ(t.wMonth, c.month) << c.date;
    EXPECT_EQ(t.wDay, c.day) << c.date;
    EXPECT_EQ(t.wHour, c.hour) << c.date;
    EXPECT_EQ(t.wMinute, c.minute) << c.date;
    EXPECT_EQ(t.wSecond, c.second) << c.date;
    // Starts at -99 so the 0.0 case cannot pass unless the conversion really writes its result.
    DATE back = -99;
    ASSERT_TRUE(SystemTimeToVariantTime(&t, &back));
    EXPECT_NEAR(back, c.date, 1e-8) << c.date;
  }
}

TEST(AutomationDate, RefusesImpossibleTimes) {
  // Fields follow SYSTEMTIME order: year, month, day of week, day, hour, minute, second,
  // milliseconds.
  const SYSTEMTIME bad[] = {
      {2009, 2, 0, 29, 0, 0, 0, 0},  // not a leap year
      {99, 1, 0, 1, 0, 0, 0, 0},     // before the year 100
      {2008, 13, 0, 1, 0, 0, 0, 0},  {2008, 1, 0, 1, 24, 0, 0, 0},
  };
  for (const SYSTEMTIME& t : bad) {
    DATE d = 0;
    EXPECT_FALSE(SystemTimeToVariantTime(&t, &d)) << t.wYear << "-" << t.wMonth << "-" << t.wDay;
  }
  // 2008 is a leap year, so February 29 is accepted there, unlike 2009.
  SYSTEMTIME leap{2008, 2, 0, 29, 0, 0, 0, 0};
  DATE d = 0;
  EXPECT_TRUE(SystemTimeToVariantTime(&leap, &d));
  SYSTEMTIME out{};
  EXPECT_FALSE(VariantTimeToSystemTime(3e6, &out)) << "past the year 9999";
}

}  // namespace
