#pragma once

// Threads, events, critical sections and time.

#include <atomic>
#include <functional>
#include <memory>

#include "win32/types.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);

struct SECURITY_ATTRIBUTES;

// Starts a thread with its own message queue (created before the call
// returns, so PostThreadMessageW to the new id works at once). flags must be
// 0 (threads cannot start suspended); a stackSize of 0 takes the default.
// The thread runs on whether or not its handle is closed.
HANDLE CreateThread(const SECURITY_ATTRIBUTES* security, SIZE_T stackSize,
                    LPTHREAD_START_ROUTINE start, LPVOID param, DWORD flags, LPDWORD threadId);
// Small positive numbers, never reused, for every thread of the process.
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
// STILL_ACTIVE until the thread handle is signalled.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
constexpr DWORD STILL_ACTIVE = 259;

// A named event is shared within the process: a second creation under the
// same name returns a new handle to the same event with the last error
// ERROR_ALREADY_EXISTS.
HANDLE CreateEventW(const SECURITY_ATTRIBUTES* security, BOOL manualReset, BOOL initialState,
                    LPCWSTR name);
HANDLE CreateEventA(const SECURITY_ATTRIBUTES* security, BOOL manualReset, BOOL initialState,
                    LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED = 0x80;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
// Works on events and on thread handles (signalled when the thread ended and
// its queue and windows are gone). Time-outs are measured on the real
// monotonic clock, never on the replaceable Clock below: a test that moves
// its clock does not make waits end. The waiting thread sleeps on a
// condition variable; it does not handle sent messages.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
BOOL CloseHandle(HANDLE handle);

// Recursive: the owning thread may enter again and leaves as often.
struct CRITICAL_SECTION {
  void* impl;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;
void InitializeCriticalSection(LPCRITICAL_SECTION cs);
void EnterCriticalSection(LPCRITICAL_SECTION cs);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);
void LeaveCriticalSection(LPCRITICAL_SECTION cs);
void DeleteCriticalSection(LPCRITICAL_SECTION cs);

// Real time, like the waits.
void Sleep(DWORD milliseconds);
// Milliseconds from the current Clock; wraps after 49.7 days.
DWORD GetTickCount();

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
using LPSYSTEMTIME = SYSTEMTIME*;
void GetLocalTime(LPSYSTEMTIME time);   // local time zone (TZ)
void GetSystemTime(LPSYSTEMTIME time);  // UTC

namespace qm::platform {
// The source of time behind GetTickCount, GetLocalTime and GetSystemTime.
// Tests install their own to move time without waiting.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual DWORD tick_count() = 0;               // milliseconds since some start
  virtual long long unix_time_ms() = 0;          // milliseconds since 1970 UTC
};
// Replaces the clock for the whole process; nullptr restores the system
// clock (monotonic ticks, the system's wall time). The caller keeps the clock
// alive while it is installed.
void SetClock(Clock* clock);
Clock& CurrentClock();

// A clock that moves only when told to; safe to read from any thread.
class ManualClock : public Clock {
 public:
  explicit ManualClock(long long unixTimeMs = 0, DWORD tickCount = 0)
      : unix_ms_(unixTimeMs), ticks_(tickCount) {}
  DWORD tick_count() override { return ticks_.load(); }
  long long unix_time_ms() override { return unix_ms_.load(); }
  // Moves both the ticks and the wall time forward.
  void advance(DWORD milliseconds) {
    ticks_.fetch_add(milliseconds);
    unix_ms_.fetch_add(milliseconds);
  }
  void set_unix_time_ms(long long value) { unix_ms_.store(value); }
  void set_tick_count(DWORD value) { ticks_.store(value); }

 private:
  std::atomic<long long> unix_ms_;
  std::atomic<DWORD> ticks_;
};

// Installs a clock for the lifetime of the object, then puts the system
// clock back. Declare it after the clock it installs.
class ScopedClock {
 public:
  explicit ScopedClock(Clock& clock) { SetClock(&clock); }
  ~ScopedClock() { SetClock(nullptr); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;
};
}  // namespace qm::platform
