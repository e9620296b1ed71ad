#include <gtest/gtest.h>
#include <poll.h>
#include <time.h>

#include <atomic>
#include <thread>
#include <vector>

#include "message_test_support.h"
#include "win32/thread.h"
#include "win32/window.h"

namespace {

using MessageQueue = qm::test::MessageTest;
using QueueExtensions = qm::test::MessageTest;
using SendMessage = qm::test::MessageTest;

using qm::test::kTestWaitMs;
using qm::test::kWatchdogMessage;
using qm::test::PumpUntil;
using qm::test::Recorder;
using qm::test::ScopedClass;
using qm::test::TestThread;
using qm::test::Watchdog;

constexpr UINT WM_WSOCK_COMMAND = 0x523;
constexpr UINT WM_WSYNC_EVENT = 0x600;

bool Readable(int fd, int milliseconds) {
  pollfd entry{fd, POLLIN, 0};
  return poll(&entry, 1, milliseconds) == 1 && (entry.revents & POLLIN);
}

TEST_F(MessageQueue, PostsFromAWorkerReachTheWindowProcedureOnTheCreatingThreadInOrder) {
  ScopedClass cls(u"OtherDatManageWindowClass");
  Recorder recorder;
  HWND window = cls.Create(&recorder);
  ASSERT_NE(window, nullptr);
  constexpr WPARAM kCount = 2000;

  TestThread worker([window]() -> DWORD {
    for (WPARAM i = 0; i < kCount; ++i) {
      if (!PostMessageW(window, WM_WSYNC_EVENT, i, static_cast<LPARAM>(GetCurrentThreadId())))
        return 1;
    }
    return 0;
  });
  ASSERT_TRUE(PumpUntil([&] { return recorder.Count(WM_WSYNC_EVENT) == kCount; }));
  ASSERT_TRUE(worker.Join());
  DWORD code = 1;
  GetExitCodeThread(worker.handle(), &code);
  EXPECT_EQ(code, 0u);

  auto seen = recorder.Seen(WM_WSYNC_EVENT);
  for (WPARAM i = 0; i < kCount; ++i) {
    ASSERT_EQ(seen[i].wParam, i);
    ASSERT_EQ(seen[i].thread, GetCurrentThreadId());
    ASSERT_EQ(seen[i].lParam, static_cast<LPARAM>(worker.id()));
  }
  EXPECT_NE(worker.id(), GetCurrentThreadId());
  DestroyWindow(window);
}

TEST_F(MessageQueue, AThreadMessageWakesAThreadWaitingInGetMessage) {
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  MSG got{};
  BOOL result = -2;
  TestThread worker([&]() -> DWORD {
    Watchdog watchdog(GetCurrentThreadId());
    result = GetMessageW(&got, nullptr, 0, 0);
    SetEvent(done);
    return 0;
  });
  // The queue exists as soon as CreateThread returns: no start-up pause.
  ASSERT_TRUE(PostThreadMessageW(worker.id(), WM_WSOCK_COMMAND, 0xFF04, 42));
  ASSERT_EQ(WaitForSingleObject(done, kTestWaitMs), WAIT_OBJECT_0);
  ASSERT_TRUE(worker.Join());
  EXPECT_EQ(result, TRUE);
  EXPECT_EQ(got.hwnd, nullptr);
  EXPECT_EQ(got.message, WM_WSOCK_COMMAND);
  EXPECT_EQ(got.wParam, 0xFF04u);
  EXPECT_EQ(got.lParam, 42);
  CloseHandle(done);
}

TEST_F(MessageQueue, ThreadMessagesNeedAThreadWithAQueue) {
  EXPECT_FALSE(PostThreadMessageW(0x7FFFFFF0, WM_APP, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));

  // A thread that never used a message function has an id but no queue.
  DWORD plainId = 0;
  std::thread plain([&] { plainId = GetCurrentThreadId(); });
  plain.join();
  EXPECT_GT(plainId, 0u);
  EXPECT_FALSE(PostThreadMessageW(plainId, WM_APP, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));

  // Posting to oneself makes the queue; a null window posts a thread message.
  EXPECT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_APP, 1, 0));
  EXPECT_TRUE(PostMessageW(nullptr, WM_APP, 2, 0));
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 1u);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 2u);
  EXPECT_EQ(msg.hwnd, nullptr);
}

TEST_F(MessageQueue, QuitComesAfterThePostedMessages) {
  PostQuitMessage(7);
  PostThreadMessageW(GetCurrentThreadId(), WM_APP, 1, 0);
  PostThreadMessageW(GetCurrentThreadId(), WM_APP, 2, 0);
  EXPECT_EQ(qm::platform::QueuedMessageCount(), 3u);

  Watchdog watchdog(GetCurrentThreadId());
  MSG msg;
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.wParam, 1u);
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.wParam, 2u);
  // Peeking without removal leaves the quit in place.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(qm::platform::QueuedMessageCount(), 0u);
}

TEST_F(MessageQueue, PeekFiltersByWindowAndRangeAndKeepsOrder) {
  ScopedClass cls(u"Filtered");
  HWND a = cls.Create(nullptr);
  HWND b = cls.Create(nullptr);
  const DWORD self = GetCurrentThreadId();
  PostMessageW(a, WM_APP + 1, 1, 0);
  PostMessageW(b, WM_APP + 2, 2, 0);
  PostThreadMessageW(self, WM_APP + 3, 3, 0);
  PostMessageW(a, WM_APP + 4, 4, 0);
  PostMessageW(b, WM_USER, 5, 0);

  struct Case {
    HWND window;
    UINT min;
    UINT max;
    WPARAM expected;  // 0: nothing matches
  };
  const HWND threadOnly = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));
  const Case cases[] = {
      {nullptr, 0, 0, 1},
      {b, 0, 0, 2},
      {threadOnly, 0, 0, 3},
      {nullptr, WM_APP + 3, WM_APP + 4, 3},
      {a, WM_APP + 2, WM_APP + 9, 4},
      {nullptr, WM_USER, WM_USER, 5},
      {b, WM_APP + 1, WM_APP + 1, 0},
  };
  for (const Case& c : cases) {
    MSG msg{};
    BOOL found = PeekMessageW(&msg, c.window, c.min, c.max, PM_NOREMOVE);
    EXPECT_EQ(found != FALSE, c.expected != 0) << c.min;
    if (found) {
      EXPECT_EQ(msg.wParam, c.expected) << c.min;
    }
  }

  // Removing with a filter takes the matching message and leaves the others in order.
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, b, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 2u);
  std::vector<WPARAM> rest;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) rest.push_back(msg.wParam);
  EXPECT_EQ(rest, (std::vector<WPARAM>{1, 3, 4, 5}));

  // A window filter naming no window of this thread is an error.
  DestroyWindow(b);
  EXPECT_FALSE(PeekMessageW(&msg, b, 0, 0, PM_REMOVE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(GetMessageW(&msg, b, 0, 0), -1);
  DestroyWindow(a);
}

TEST_F(MessageQueue, ThreadMessagesAreNotDispatched) {
  ScopedClass cls(u"Dispatch");
  Recorder recorder;
  recorder.answer = 5;
  HWND window = cls.Create(&recorder);
  PostThreadMessageW(GetCurrentThreadId(), WM_APP, 1, 0);
  PostMessageW(window, WM_APP, 2, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(DispatchMessageW(&msg), 0);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(TranslateMessage(&msg), FALSE);
  EXPECT_EQ(DispatchMessageW(&msg), 5);
  auto seen = recorder.Seen(WM_APP);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].wParam, 2u);
  DestroyWindow(window);
}

TEST_F(MessageQueue, PostedMessagesCarryTheTickCount) {
  qm::platform::ManualClock clock(0, 123456);
  {
    qm::platform::ScopedClock installed(clock);
    PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0);
  }
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.time, 123456u);
}

TEST_F(SendMessage, CrossThreadRunsOnTheOwnerWhileItWaitsInGetMessage) {
  ScopedClass cls(u"Receiver");
  Recorder recorder;
  recorder.answer = 4321;
  HWND window = cls.Create(&recorder);
  const DWORD owner = GetCurrentThreadId();
  LRESULT answer = 0;
  TestThread sender([&]() -> DWORD {
    answer = SendMessageW(window, WM_APP + 5, 6, 7);
    // Tell the owner it may stop waiting.
    PostThreadMessageW(owner, WM_APP + 6, 0, 0);
    return 0;
  });
  bool stopped = false;
  {
    Watchdog watchdog(owner);
    MSG msg;
    // The sent message is handled inside GetMessageW and never returned by it.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      ASSERT_NE(msg.message, kWatchdogMessage);
      ASSERT_NE(msg.message, WM_APP + 5u);
      if (msg.message == WM_APP + 6u) {
        stopped = true;
        break;
      }
    }
  }
  ASSERT_TRUE(stopped);
  ASSERT_TRUE(sender.Join());
  EXPECT_EQ(answer, 4321);
  auto seen = recorder.Seen(WM_APP + 5);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].thread, owner);
  EXPECT_EQ(seen[0].wParam, 6u);
  EXPECT_EQ(seen[0].lParam, 7);
  DestroyWindow(window);
}

HWND g_first_window = nullptr;

// Answers WM_APP by sending WM_APP + 1 back to the first thread's window.
LRESULT CALLBACK BouncingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP) return SendMessageW(g_first_window, WM_APP + 1, 0, 0) + 1;
  return qm::test::RecordingProc(window, message, wParam, lParam);
}

TEST_F(SendMessage, TwoThreadsSendingToEachOtherDoNotLockUp) {
  ScopedClass first(u"First");
  ScopedClass second(u"Second", BouncingProc);
  Recorder recorder;
  recorder.answer = 10;
  g_first_window = first.Create(&recorder);
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HWND secondWindow = nullptr;
  TestThread other([&]() -> DWORD {
    secondWindow = second.Create(nullptr);
    SetEvent(ready);
    // Serve sent messages until told to stop.
    return PumpUntil([] { return false; }, 2 * kTestWaitMs) ? 1 : 0;
  });
  ASSERT_EQ(WaitForSingleObject(ready, kTestWaitMs), WAIT_OBJECT_0);
  // The first thread waits for the second, which sends back to the first.
  EXPECT_EQ(SendMessageW(secondWindow, WM_APP, 0, 0), 11);
  EXPECT_EQ(recorder.Seen(WM_APP + 1).size(), 1u);
  PostThreadMessageW(other.id(), WM_QUIT, 0, 0);
  ASSERT_TRUE(other.Join());
  CloseHandle(ready);
  DestroyWindow(g_first_window);
}

TEST_F(SendMessage, AnswersZeroWhenTheOwnerEndsWithoutHandlingIt) {
  ScopedClass cls(u"Vanishing");
  Recorder recorder;
  recorder.answer = 99;
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HWND window = nullptr;
  TestThread owner([&]() -> DWORD {
    window = cls.Create(&recorder);
    int fd = qm::platform::QueueWaitDescriptor();
    SetEvent(ready);
    // End as soon as the message arrives, without handling it.
    return Readable(fd, kTestWaitMs) ? 0 : 1;
  });
  ASSERT_EQ(WaitForSingleObject(ready, kTestWaitMs), WAIT_OBJECT_0);
  EXPECT_EQ(SendMessageW(window, WM_APP, 0, 0), 0);
  ASSERT_TRUE(owner.Join());
  DWORD code = 1;
  GetExitCodeThread(owner.handle(), &code);
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(recorder.Seen(WM_APP).empty());
  CloseHandle(ready);
}

TEST_F(SendMessage, AnswersZeroWhenTheWindowIsDestroyedBeforeHandlingIt) {
  ScopedClass cls(u"Destroyed");
  Recorder recorder;
  recorder.answer = 99;
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HWND window = nullptr;
  TestThread owner([&]() -> DWORD {
    window = cls.Create(&recorder);
    int fd = qm::platform::QueueWaitDescriptor();
    SetEvent(ready);
    if (!Readable(fd, kTestWaitMs)) return 1;
    DestroyWindow(window);
    SetLastError(1234);
    MSG msg;
    // Handles the sent message for the window that is gone.
    BOOL got = PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
    return !got && GetLastError() == 1234 && !Readable(fd, 0) ? 0 : 2;
  });
  ASSERT_EQ(WaitForSingleObject(ready, kTestWaitMs), WAIT_OBJECT_0);
  EXPECT_EQ(SendMessageW(window, WM_APP, 0, 0), 0);
  ASSERT_TRUE(owner.Join());
  DWORD code = 1;
  GetExitCodeThread(owner.handle(), &code);
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(recorder.Seen(WM_APP).empty());
  EXPECT_EQ(recorder.Count(WM_DESTROY), 1u);
  CloseHandle(ready);
}

TEST_F(QueueExtensions, WakeupRunsOnThePostingThreadForEachPost) {
  std::atomic<int> calls{0};
  std::atomic<DWORD> caller{0};
  qm::platform::SetQueueWakeup([&] {
    ++calls;
    caller = GetCurrentThreadId();
  });
  const DWORD self = GetCurrentThreadId();
  TestThread poster([self]() -> DWORD {
    for (int i = 0; i < 3; ++i) PostThreadMessageW(self, WM_APP, static_cast<WPARAM>(i), 0);
    return 0;
  });
  ASSERT_TRUE(poster.Join());
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(caller, poster.id());
  EXPECT_EQ(qm::platform::QueuedMessageCount(), 3u);

  qm::platform::SetQueueWakeup({});
  PostThreadMessageW(self, WM_APP, 3, 0);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(qm::platform::QueuedMessageCount(), 4u);
}

TEST_F(QueueExtensions, WaitDescriptorIsReadableExactlyWhileMessagesWait) {
  int fd = qm::platform::QueueWaitDescriptor();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(qm::platform::QueueWaitDescriptor(), fd);
  EXPECT_FALSE(Readable(fd, 0));

  const DWORD self = GetCurrentThreadId();
  TestThread poster([self]() -> DWORD { return PostThreadMessageW(self, WM_APP, 1, 0) ? 0 : 1; });
  EXPECT_TRUE(Readable(fd, kTestWaitMs));
  ASSERT_TRUE(poster.Join());
  PostThreadMessageW(self, WM_APP, 2, 0);

  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_TRUE(Readable(fd, 0));
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_TRUE(Readable(fd, 0));
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(Readable(fd, 0));

  PostQuitMessage(0);
  EXPECT_TRUE(Readable(fd, 0));
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_FALSE(Readable(fd, 0));
}

// The socket worker's shape: a poll() loop on its descriptor reacts to each
// posted command at once and ends on a quit command.
TEST_F(QueueExtensions, APollLoopReactsToPostedCommands) {
  constexpr WPARAM kQuit = 0xFF01;
  HANDLE ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE handled = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::vector<WPARAM> commands;
  TestThread worker([&]() -> DWORD {
    int fd = qm::platform::QueueWaitDescriptor();
    SetEvent(ready);
    for (;;) {
      if (!Readable(fd, static_cast<int>(kTestWaitMs))) return 1;
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message != WM_WSOCK_COMMAND) continue;
        commands.push_back(msg.wParam);
        SetEvent(handled);
        if (msg.wParam == kQuit) return 0;
      }
    }
  });
  ASSERT_EQ(WaitForSingleObject(ready, kTestWaitMs), WAIT_OBJECT_0);
  for (WPARAM command : {WPARAM{0xFF04}, WPARAM{0xFF06}, kQuit}) {
    ASSERT_TRUE(PostThreadMessageW(worker.id(), WM_WSOCK_COMMAND, command, 0));
    ASSERT_EQ(WaitForSingleObject(handled, kTestWaitMs), WAIT_OBJECT_0);
  }
  ASSERT_TRUE(worker.Join());
  DWORD code = 1;
  GetExitCodeThread(worker.handle(), &code);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(commands, (std::vector<WPARAM>{0xFF04, 0xFF06, kQuit}));
  CloseHandle(ready);
  CloseHandle(handled);
}

double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// A waiting thread sleeps: over a wait of 300 ms it uses far less processor
// time than it waited.
TEST_F(MessageQueue, GetMessageWaitsWithoutSpinning) {
  double used = -1;
  MSG got{};
  TestThread waiter([&]() -> DWORD {
    double before = ThreadCpuMs();
    GetMessageW(&got, nullptr, 0, 0);
    used = ThreadCpuMs() - before;
    return 0;
  });
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_EQ(WaitForSingleObject(never, 300), WAIT_TIMEOUT);
  ASSERT_TRUE(PostThreadMessageW(waiter.id(), WM_APP, 0, 0));
  ASSERT_TRUE(waiter.Join());
  EXPECT_EQ(got.message, WM_APP);
  EXPECT_GE(used, 0.0);
  EXPECT_LT(used, 100.0);
  CloseHandle(never);
}

}  // namespace
