#pragma once

// Objects behind HANDLE values (events, threads) and the table that maps
// handles to them. A handle is a number, never a pointer, so a closed or
// made-up handle is refused with ERROR_INVALID_HANDLE instead of being
// followed.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "win32/thread.h"

namespace qm::platform::detail {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
  // WAIT_OBJECT_0 once signalled, WAIT_TIMEOUT after the time-out.
  virtual DWORD Wait(DWORD milliseconds) = 0;
};

// A new handle to the object.
HANDLE AddHandle(std::shared_ptr<KernelObject> object);
// The object behind a handle; null when the handle is not open.
std::shared_ptr<KernelObject> FindHandle(HANDLE handle);

// Waits on `signal` until `ready()` holds or the time-out (real, monotonic
// time) has passed; INFINITE waits for good. True when ready.
template <typename Ready>
bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& signal,
             DWORD milliseconds, Ready ready) {
  if (milliseconds == INFINITE) {
    signal.wait(lock, ready);
    return true;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  return signal.wait_until(lock, deadline, ready);
}

}  // namespace qm::platform::detail
