// The replaceable clock behind GetTickCount, GetLocalTime and GetSystemTime.

#include <time.h>

#include <atomic>
#include <chrono>

#include "win32/thread.h"

namespace qm::platform {
namespace {

class SystemClock : public Clock {
 public:
  DWORD tick_count() override {
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
  }
  long long unix_time_ms() override {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  }
};

// Never destroyed: threads may read the time while the process exits.
Clock& SystemClockInstance() {
  static SystemClock* clock = new SystemClock;
  return *clock;
}

std::atomic<Clock*> g_clock{nullptr};

}  // namespace

void SetClock(Clock* clock) { g_clock.store(clock); }

Clock& CurrentClock() {
  Clock* clock = g_clock.load();
  return clock ? *clock : SystemClockInstance();
}

}  // namespace qm::platform

namespace {

// Splits milliseconds since 1970 into whole seconds and the rest, rounding
// toward the past also before 1970.
void Split(long long unixMs, time_t* seconds, WORD* milliseconds) {
  long long s = unixMs / 1000;
  long long ms = unixMs % 1000;
  if (ms < 0) {
    ms += 1000;
    s -= 1;
  }
  *seconds = static_cast<time_t>(s);
  *milliseconds = static_cast<WORD>(ms);
}

void Fill(const tm& parts, WORD milliseconds, LPSYSTEMTIME out) {
  out->wYear = static_cast<WORD>(parts.tm_year + 1900);
  out->wMonth = static_cast<WORD>(parts.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(parts.tm_wday);
  out->wDay = static_cast<WORD>(parts.tm_mday);
  out->wHour = static_cast<WORD>(parts.tm_hour);
  out->wMinute = static_cast<WORD>(parts.tm_min);
  out->wSecond = static_cast<WORD>(parts.tm_sec);
  out->wMilliseconds = milliseconds;
}

}  // namespace

DWORD GetTickCount() { return qm::platform::CurrentClock().tick_count(); }

void GetSystemTime(LPSYSTEMTIME time) {
  if (!time) return;
  time_t seconds;
  WORD milliseconds;
  Split(qm::platform::CurrentClock().unix_time_ms(), &seconds, &milliseconds);
  tm parts{};
  gmtime_r(&seconds, &parts);
  Fill(parts, milliseconds, time);
}

void GetLocalTime(LPSYSTEMTIME time) {
  if (!time) return;
  time_t seconds;
  WORD milliseconds;
  Split(qm::platform::CurrentClock().unix_time_ms(), &seconds, &milliseconds);
  tm parts{};
  tzset();  // follow TZ when it changes
  localtime_r(&seconds, &parts);
  Fill(parts, milliseconds, time);
}
