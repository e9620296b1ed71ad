#pragma once

// Threads, events, critical sections and time.

#include <functional>
#include <memory>

#include "win32/types.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);

struct SECURITY_ATTRIBUTES;

// Starts a thread with its own message queue (created before the call
// returns, so PostThreadMessageW to the new id works at once).
HANDLE CreateThread(const SECURITY_ATTRIBUTES* security, SIZE_T stackSize,
                    LPTHREAD_START_ROUTINE start, LPVOID param, DWORD flags, LPDWORD threadId);
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
constexpr DWORD STILL_ACTIVE = 259;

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
// Works on events and on thread handles (signalled when the thread ended).
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
BOOL CloseHandle(HANDLE handle);

struct CRITICAL_SECTION {
  void* impl;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;
void InitializeCriticalSection(LPCRITICAL_SECTION cs);
void EnterCriticalSection(LPCRITICAL_SECTION cs);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);
void LeaveCriticalSection(LPCRITICAL_SECTION cs);
void DeleteCriticalSection(LPCRITICAL_SECTION cs);

void Sleep(DWORD milliseconds);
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
// clock. The caller keeps the clock alive while it is installed.
void SetClock(Clock* clock);
Clock& CurrentClock();
}  // namespace qm::platform
