// Threads started with CreateThread, their exit codes, and Sleep.

#include "win32/thread.h"

#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "kernel_object.h"
#include "message_queue.h"
#include "thread_context.h"

namespace qm::platform::detail {
namespace {

class Thread : public KernelObject {
 public:
  DWORD Wait(DWORD milliseconds) override {
    std::unique_lock lock(mutex_);
    return WaitFor(lock, ended_signal_, milliseconds, [this] { return ended_; }) ? WAIT_OBJECT_0
                                                                                 : WAIT_TIMEOUT;
  }

  DWORD ExitCode() {
    std::lock_guard lock(mutex_);
    return ended_ ? exit_code_ : STILL_ACTIVE;
  }

  void Returned(DWORD code) {
    std::lock_guard lock(mutex_);
    exit_code_ = code;
  }

  void Ended() {
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
    }
    ended_signal_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_signal_;
  bool ended_ = false;
  DWORD exit_code_ = STILL_ACTIVE;
};

struct StartBlock {
  LPTHREAD_START_ROUTINE start;
  LPVOID param;
  DWORD id;
  std::shared_ptr<MessageQueue> queue;
  std::shared_ptr<Thread> thread;
};

void* RunThread(void* arg) {
  std::unique_ptr<StartBlock> block(static_cast<StartBlock*>(arg));
  std::shared_ptr<Thread> thread = block->thread;
  // The thread counts as ended only after its queue and windows are gone,
  // which happens when its thread_local state is destroyed.
  AdoptThread(block->id, std::move(block->queue), [thread] { thread->Ended(); });
  LPTHREAD_START_ROUTINE start = block->start;
  LPVOID param = block->param;
  block.reset();
  thread->Returned(start(param));
  return nullptr;
}

std::shared_ptr<Thread> FindThread(HANDLE handle) {
  auto thread = std::dynamic_pointer_cast<Thread>(FindHandle(handle));
  if (!thread) SetLastError(ERROR_INVALID_HANDLE);
  return thread;
}

}  // namespace
}  // namespace qm::platform::detail

using namespace qm::platform::detail;

HANDLE CreateThread(const SECURITY_ATTRIBUTES*, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID param, DWORD flags, LPDWORD threadId) {
  if (!start || flags != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  if (stackSize != 0) {
    const auto minimum = static_cast<SIZE_T>(PTHREAD_STACK_MIN);
    const long page = sysconf(_SC_PAGESIZE);
    SIZE_T size = stackSize < minimum ? minimum : stackSize;
    if (page > 0) {
      const auto pageSize = static_cast<SIZE_T>(page);
      size = (size + pageSize - 1) / pageSize * pageSize;
    }
    pthread_attr_setstacksize(&attributes, size);
  }

  const DWORD id = NewThreadId();
  auto thread = std::make_shared<Thread>();
  auto* block = new StartBlock{start, param, id, RegisterQueue(id), thread};
  pthread_t native;
  int failed = pthread_create(&native, &attributes, RunThread, block);
  pthread_attr_destroy(&attributes);
  if (failed) {
    delete block;
    DropQueue(id);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (threadId) *threadId = id;
  return AddHandle(std::move(thread));
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

BOOL GetExitCodeThread(HANDLE handle, LPDWORD exitCode) {
  if (!exitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto thread = FindThread(handle);
  if (!thread) return FALSE;
  *exitCode = thread->ExitCode();
  return TRUE;
}

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  if (milliseconds == INFINITE) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
