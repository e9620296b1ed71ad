#include "win32/thread.h"

#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "message_test_support.h"

namespace {

using qm::test::kTestWaitMs;
using qm::test::TestThread;

struct Gate {
  HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD seenId = 0;
  ~Gate() {
    CloseHandle(started);
    CloseHandle(release);
  }
};

DWORD GatedThread(LPVOID param) {
  auto* gate = static_cast<Gate*>(param);
  gate->seenId = GetCurrentThreadId();
  SetEvent(gate->started);
  return WaitForSingleObject(gate->release, kTestWaitMs) == WAIT_OBJECT_0 ? 17 : 1;
}

TEST(Thread, RunsWithItsIdAndReportsItsExitCode) {
  Gate gate;
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, GatedThread, &gate, 0, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_GT(id, 0u);
  EXPECT_NE(id, GetCurrentThreadId());
  ASSERT_EQ(WaitForSingleObject(gate.started, kTestWaitMs), WAIT_OBJECT_0);
  EXPECT_EQ(gate.seenId, id);

  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);

  SetEvent(gate.release);
  ASSERT_EQ(WaitForSingleObject(thread, kTestWaitMs), WAIT_OBJECT_0);
  // A thread handle stays signalled.
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 17u);
  EXPECT_TRUE(CloseHandle(thread));
}

// Answers every WM_APP with a WM_APP + 1 to the thread named by param, until
// WM_QUIT. It touches nothing of the test's, so it may outlive its handle.
DWORD Echo(LPVOID param) {
  const auto replyTo = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(param));
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_APP) PostThreadMessageW(replyTo, WM_APP + 1, msg.wParam, 0);
  }
  return 0;
}

TEST(Thread, AClosedHandleDoesNotStopTheThread) {
  qm::test::DrainQueue();
  DWORD id = 0;
  HANDLE thread =
      CreateThread(nullptr, 64 * 1024, Echo,
                   reinterpret_cast<LPVOID>(static_cast<ULONG_PTR>(GetCurrentThreadId())), 0, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_TRUE(CloseHandle(thread));
  EXPECT_FALSE(CloseHandle(thread));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  ASSERT_TRUE(PostThreadMessageW(id, WM_APP, 5, 0));
  MSG reply{};
  {
    qm::test::Watchdog watchdog(GetCurrentThreadId());
    ASSERT_GT(GetMessageW(&reply, nullptr, 0, 0), 0);
  }
  EXPECT_EQ(reply.message, WM_APP + 1);
  EXPECT_EQ(reply.wParam, 5u);
  PostThreadMessageW(id, WM_QUIT, 0, 0);
}

TEST(Thread, RefusesWhatItCannotDo) {
  const DWORD kCreateSuspended = 0x4;
  Gate gate;
  EXPECT_EQ(CreateThread(nullptr, 0, GatedThread, &gate, kCreateSuspended, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Thread, EveryThreadHasAStableDistinctId) {
  const DWORD main = GetCurrentThreadId();
  EXPECT_GT(main, 0u);
  EXPECT_EQ(GetCurrentThreadId(), main);

  constexpr int kThreads = 8;
  std::vector<DWORD> ids(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&ids, i] {
      DWORD first = GetCurrentThreadId();
      ids[static_cast<std::size_t>(i)] = GetCurrentThreadId() == first ? first : 0;
    });
  }
  for (auto& t : threads) t.join();
  std::set<DWORD> distinct(ids.begin(), ids.end());
  distinct.insert(main);
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads + 1));
  EXPECT_EQ(distinct.count(0u), 0u);
}

TEST(Event, TimeOutsAndResets) {
  struct Case {
    BOOL manual;
    BOOL initial;
    DWORD first;   // result of the first wait
    DWORD second;  // result of a second wait without SetEvent
  };
  const Case cases[] = {
      {FALSE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
      {FALSE, TRUE, WAIT_OBJECT_0, WAIT_TIMEOUT},
      {TRUE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
      {TRUE, TRUE, WAIT_OBJECT_0, WAIT_OBJECT_0},
  };
  for (const Case& c : cases) {
    for (DWORD timeout : {DWORD{0}, DWORD{30}}) {
      HANDLE event = CreateEventW(nullptr, c.manual, c.initial, nullptr);
      ASSERT_NE(event, nullptr);
      EXPECT_EQ(WaitForSingleObject(event, timeout), c.first) << c.manual << c.initial << timeout;
      EXPECT_EQ(WaitForSingleObject(event, timeout), c.second) << c.manual << c.initial << timeout;
      CloseHandle(event);
    }
  }
}

TEST(Event, SetAndResetAutoAndManual) {
  HANDLE automatic = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE manual = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  EXPECT_TRUE(SetEvent(automatic));
  EXPECT_TRUE(SetEvent(automatic));  // setting twice still lets one wait through
  EXPECT_EQ(WaitForSingleObject(automatic, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);

  EXPECT_TRUE(SetEvent(manual));
  EXPECT_EQ(WaitForSingleObject(manual, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ResetEvent(manual));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

  SetEvent(automatic);
  EXPECT_TRUE(ResetEvent(automatic));
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
  CloseHandle(automatic);
  CloseHandle(manual);
}

TEST(Event, ATimedWaitLastsAtLeastItsTime) {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(event, 50), WAIT_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
  CloseHandle(event);
}

TEST(Event, WaitsEndOnClockTimeNotTheReplaceableClock) {
  qm::platform::ManualClock frozen(0, 0);
  qm::platform::ScopedClock installed(frozen);
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(WaitForSingleObject(event, 20), WAIT_TIMEOUT);
  EXPECT_EQ(GetTickCount(), 0u);
  CloseHandle(event);
}

TEST(Event, SetWakesAWaiterInAnotherThread) {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE waiting = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  TestThread waiter([&]() -> DWORD {
    SetEvent(waiting);
    return WaitForSingleObject(event, kTestWaitMs);
  });
  ASSERT_EQ(WaitForSingleObject(waiting, kTestWaitMs), WAIT_OBJECT_0);
  SetEvent(event);
  ASSERT_TRUE(waiter.Join());
  DWORD code = 1;
  GetExitCodeThread(waiter.handle(), &code);
  EXPECT_EQ(code, WAIT_OBJECT_0);
  // The waiter took the signal of the auto-reset event.
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  CloseHandle(event);
  CloseHandle(waiting);
}

DWORD WaitOnParam(LPVOID event) {
  return WaitForSingleObject(static_cast<HANDLE>(event), kTestWaitMs);
}

TEST(Event, ManualResetReleasesEveryWaiter) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::vector<HANDLE> threads;
  for (int i = 0; i < 4; ++i)
    threads.push_back(CreateThread(nullptr, 0, WaitOnParam, event, 0, nullptr));
  SetEvent(event);
  for (HANDLE thread : threads) {
    ASSERT_EQ(WaitForSingleObject(thread, kTestWaitMs), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, WAIT_OBJECT_0);
    CloseHandle(thread);
  }
  CloseHandle(event);
}

TEST(Event, NamedEventsAreSharedWithinTheProcess) {
  HANDLE first = CreateEventW(nullptr, TRUE, FALSE, u"QumoStarted");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  HANDLE second = CreateEventA(nullptr, FALSE, TRUE, "QumoStarted");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_NE(first, second);
  // The existing event keeps its kind and state.
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT);
  SetEvent(first);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
  CloseHandle(first);
  CloseHandle(second);
  HANDLE fresh = CreateEventW(nullptr, TRUE, FALSE, u"QumoStarted");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_TIMEOUT);
  CloseHandle(fresh);
}

TEST(Handle, BadHandlesAreRefused) {
  HANDLE bogus = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(0xDEAD0));
  EXPECT_EQ(WaitForSingleObject(bogus, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(SetEvent(nullptr));
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));

  Gate gate;
  SetEvent(gate.release);
  HANDLE thread = CreateThread(nullptr, 0, GatedThread, &gate, 0, nullptr);
  EXPECT_FALSE(SetEvent(thread));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  DWORD code = 0;
  EXPECT_FALSE(GetExitCodeThread(gate.started, &code));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  ASSERT_EQ(WaitForSingleObject(thread, kTestWaitMs), WAIT_OBJECT_0);
  CloseHandle(thread);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_FAILED);
}

double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

TEST(Event, WaitingDoesNotSpin) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  double before = ThreadCpuMs();
  EXPECT_EQ(WaitForSingleObject(event, 300), WAIT_TIMEOUT);
  EXPECT_LT(ThreadCpuMs() - before, 100.0);
  CloseHandle(event);
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EXPECT_TRUE(TryEnterCriticalSection(&cs));

  auto tryFromOtherThread = [&cs]() {
    BOOL got = FALSE;
    std::thread other([&] {
      got = TryEnterCriticalSection(&cs);
      if (got) LeaveCriticalSection(&cs);
    });
    other.join();
    return got;
  };
  EXPECT_FALSE(tryFromOtherThread());
  LeaveCriticalSection(&cs);
  EXPECT_FALSE(tryFromOtherThread());
  LeaveCriticalSection(&cs);
  EXPECT_TRUE(tryFromOtherThread());

  // Counting under the lock from several threads loses nothing.
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        EnterCriticalSection(&cs);
        ++counter;
        LeaveCriticalSection(&cs);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 40000);
  DeleteCriticalSection(&cs);
}

}  // namespace
