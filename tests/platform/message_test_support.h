#pragma once

// Helpers for the window, message and thread tests: a window procedure that
// records what it gets, a scoped window class, and a watchdog so that a test
// blocked in GetMessageW fails instead of hanging.

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "win32/thread.h"
#include "win32/window.h"

namespace qm::test {

constexpr DWORD kTestWaitMs = 10000;
constexpr UINT kWatchdogMessage = WM_APP + 0x7FF;

struct SeenMessage {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD thread;
};

// What a recording window got; its address travels as the creation
// parameter and then lives in GWLP_USERDATA.
class Recorder {
 public:
  void Add(const SeenMessage& seen) {
    std::lock_guard lock(mutex_);
    seen_.push_back(seen);
  }
  std::vector<SeenMessage> Seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  std::vector<SeenMessage> Seen(UINT message) {
    std::vector<SeenMessage> out;
    for (const auto& seen : Seen()) {
      if (seen.message == message) out.push_back(seen);
    }
    return out;
  }
  std::size_t Count(UINT message) {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& seen : seen_) n += seen.message == message ? 1 : 0;
    return n;
  }
  // Answer given to every message other than WM_CREATE.
  LRESULT answer = 0;

 private:
  std::mutex mutex_;
  std::vector<SeenMessage> seen_;
};

inline LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* recorder = reinterpret_cast<Recorder*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (recorder) recorder->Add({window, message, wParam, lParam, GetCurrentThreadId()});
  if (message == WM_CREATE) return 0;
  return recorder ? recorder->answer : 0;
}

// A window class registered for the lifetime of the object.
class ScopedClass {
 public:
  explicit ScopedClass(const std::u16string& name, WNDPROC proc = RecordingProc) : name_(name) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name_.c_str();
    atom_ = RegisterClassW(&wc);
  }
  ~ScopedClass() { UnregisterClassW(name_.c_str(), nullptr); }
  ScopedClass(const ScopedClass&) = delete;
  ScopedClass& operator=(const ScopedClass&) = delete;

  ATOM atom() const { return atom_; }
  LPCWSTR name() const { return name_.c_str(); }
  HWND Create(Recorder* recorder) const {
    return CreateWindowExW(0, name_.c_str(), u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                           recorder);
  }

 private:
  std::u16string name_;
  ATOM atom_ = 0;
};

// Posts kWatchdogMessage to a thread unless disarmed within the time.
class Watchdog {
 public:
  explicit Watchdog(DWORD threadId, DWORD milliseconds = kTestWaitMs)
      : target_(threadId), milliseconds_(milliseconds) {
    disarm_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, &Watchdog::Run, this, 0, nullptr);
  }
  ~Watchdog() {
    SetEvent(disarm_);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    CloseHandle(disarm_);
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  static DWORD Run(LPVOID self) {
    auto* dog = static_cast<Watchdog*>(self);
    if (WaitForSingleObject(dog->disarm_, dog->milliseconds_) == WAIT_TIMEOUT) {
      PostThreadMessageW(dog->target_, kWatchdogMessage, 0, 0);
    }
    return 0;
  }

  DWORD target_;
  DWORD milliseconds_;
  HANDLE disarm_ = nullptr;
  HANDLE thread_ = nullptr;
};

// Removes whatever an earlier test left in the calling thread's queue.
inline void DrainQueue() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
}

// Tests that use the main thread's queue start and end with it empty, so
// they also pass when run one after another in one process.
class MessageTest : public testing::Test {
 protected:
  void SetUp() override { DrainQueue(); }
  void TearDown() override {
    qm::platform::SetQueueWakeup({});
    DrainQueue();
  }
};

// Gets and dispatches messages on the calling thread until done() holds.
// False when the wait ran out, GetMessageW failed or WM_QUIT came.
template <typename Done>
bool PumpUntil(Done done, DWORD milliseconds = kTestWaitMs) {
  Watchdog watchdog(GetCurrentThreadId(), milliseconds);
  MSG msg;
  while (!done()) {
    if (GetMessageW(&msg, nullptr, 0, 0) <= 0) return false;
    if (msg.hwnd == nullptr && msg.message == kWatchdogMessage) return false;
    DispatchMessageW(&msg);
  }
  return true;
}

// A thread started with CreateThread from a lambda; joined on destruction.
template <typename Body>
class TestThread {
 public:
  explicit TestThread(Body body) : body_(std::move(body)) {
    handle_ = CreateThread(nullptr, 0, &TestThread::Run, this, 0, &id_);
  }
  ~TestThread() {
    if (!handle_) return;
    if (!Join()) {
      // The body still runs and uses this object: nothing safe is left to do.
      ADD_FAILURE() << "test thread " << id_ << " did not end";
      std::abort();
    }
    CloseHandle(handle_);
  }
  TestThread(const TestThread&) = delete;
  TestThread& operator=(const TestThread&) = delete;

  DWORD id() const { return id_; }
  HANDLE handle() const { return handle_; }
  // True when the thread ended within the test's time limit.
  bool Join(DWORD milliseconds = kTestWaitMs) {
    return WaitForSingleObject(handle_, milliseconds) == WAIT_OBJECT_0;
  }

 private:
  static DWORD Run(LPVOID self) { return static_cast<TestThread*>(self)->body_(); }

  Body body_;
  HANDLE handle_ = nullptr;
  DWORD id_ = 0;
};

}  // namespace qm::test
