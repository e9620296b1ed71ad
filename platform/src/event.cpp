// Auto- and manual-reset events.

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "kernel_object.h"
#include "win32/codepage.h"
#include "win32/thread.h"

namespace qm::platform::detail {
namespace {

class Event : public KernelObject {
 public:
  Event(bool manualReset, bool signalled) : manual_reset_(manualReset), signalled_(signalled) {}

  DWORD Wait(DWORD milliseconds) override {
    std::unique_lock lock(mutex_);
    if (!WaitFor(lock, changed_, milliseconds, [this] { return signalled_; })) return WAIT_TIMEOUT;
    if (!manual_reset_) signalled_ = false;
    return WAIT_OBJECT_0;
  }

  void Set() {
    {
      std::lock_guard lock(mutex_);
      signalled_ = true;
    }
    // An auto-reset event lets exactly one waiter through.
    if (manual_reset_) {
      changed_.notify_all();
    } else {
      changed_.notify_one();
    }
  }

  void Reset() {
    std::lock_guard lock(mutex_);
    signalled_ = false;
  }

 private:
  const bool manual_reset_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool signalled_;
};

// Named events of this process; an entry lives as long as a handle to it.
class EventNames {
 public:
  std::shared_ptr<Event> Open(const std::u16string& name, bool manualReset, bool signalled,
                              bool* existed) {
    std::lock_guard lock(mutex_);
    std::erase_if(events_, [](const auto& entry) { return entry.second.expired(); });
    if (auto existing = events_[name].lock()) {
      *existed = true;
      return existing;
    }
    *existed = false;
    auto event = std::make_shared<Event>(manualReset, signalled);
    events_[name] = event;
    return event;
  }

 private:
  std::mutex mutex_;
  std::map<std::u16string, std::weak_ptr<Event>> events_;
};

EventNames& Names() {
  static EventNames* names = new EventNames;
  return *names;
}

std::shared_ptr<Event> FindEvent(HANDLE handle) {
  auto event = std::dynamic_pointer_cast<Event>(FindHandle(handle));
  if (!event) SetLastError(ERROR_INVALID_HANDLE);
  return event;
}

}  // namespace
}  // namespace qm::platform::detail

using namespace qm::platform::detail;

HANDLE CreateEventW(const SECURITY_ATTRIBUTES*, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  if (!name) return AddHandle(std::make_shared<Event>(manualReset != FALSE, initialState != FALSE));
  bool existed = false;
  auto event = Names().Open(name, manualReset != FALSE, initialState != FALSE, &existed);
  HANDLE handle = AddHandle(event);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

HANDLE CreateEventA(const SECURITY_ATTRIBUTES* security, BOOL manualReset, BOOL initialState,
                    LPCSTR name) {
  if (!name) return CreateEventW(security, manualReset, initialState, nullptr);
  int n = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
  if (n <= 0) return nullptr;
  std::u16string wide(static_cast<std::size_t>(n), u'\0');
  if (MultiByteToWideChar(CP_ACP, 0, name, -1, wide.data(), n) != n) return nullptr;
  return CreateEventW(security, manualReset, initialState, wide.c_str());
}

BOOL SetEvent(HANDLE handle) {
  auto event = FindEvent(handle);
  if (!event) return FALSE;
  event->Set();
  return TRUE;
}

BOOL ResetEvent(HANDLE handle) {
  auto event = FindEvent(handle);
  if (!event) return FALSE;
  event->Reset();
  return TRUE;
}
