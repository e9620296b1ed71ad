#pragma once

// Automation dates: days since 30 December 1899 as a double, the fraction
// being the time of day. A negative date counts whole days backwards while
// its fraction still runs forwards (-1.25 is 29 December 1899, 06:00).

#include "com/variant.h"
#include "win32/thread.h"

// TRUE on success; dates outside the years 100 to 9999 are refused.
INT SystemTimeToVariantTime(const SYSTEMTIME* time, DATE* date);
INT VariantTimeToSystemTime(DATE date, SYSTEMTIME* time);

namespace qm::com {
// The current local time (GetLocalTime) as an automation date, to the
// millisecond.
DATE LocalNow();
}  // namespace qm::com
