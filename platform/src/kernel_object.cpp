#include "kernel_object.h"

#include "win32/process.h"

#include <unordered_map>
#include <utility>

namespace qm::platform::detail {
namespace {

class HandleTable {
 public:
  HANDLE Add(std::shared_ptr<KernelObject> object) {
    std::lock_guard lock(mutex_);
    next_ += 4;
    objects_.emplace(next_, std::move(object));
    return reinterpret_cast<HANDLE>(next_);
  }
  std::shared_ptr<KernelObject> Find(HANDLE handle) {
    std::lock_guard lock(mutex_);
    auto it = objects_.find(reinterpret_cast<ULONG_PTR>(handle));
    return it == objects_.end() ? nullptr : it->second;
  }
  bool Remove(HANDLE handle) {
    std::shared_ptr<KernelObject> last;  // released outside the lock
    std::lock_guard lock(mutex_);
    auto it = objects_.find(reinterpret_cast<ULONG_PTR>(handle));
    if (it == objects_.end()) return false;
    last = std::move(it->second);
    objects_.erase(it);
    return true;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<ULONG_PTR, std::shared_ptr<KernelObject>> objects_;
  ULONG_PTR next_ = 0x100;
};

// Never destroyed: threads may still close handles while the process exits.
HandleTable& Handles() {
  static HandleTable* table = new HandleTable;
  return *table;
}

}  // namespace

HANDLE AddHandle(std::shared_ptr<KernelObject> object) { return Handles().Add(std::move(object)); }

std::shared_ptr<KernelObject> FindHandle(HANDLE handle) { return Handles().Find(handle); }

}  // namespace qm::platform::detail

using namespace qm::platform::detail;

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  auto object = FindHandle(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return object->Wait(milliseconds);
}

BOOL CloseHandle(HANDLE handle) {
  if (!Handles().Remove(handle) && !qm::platform::CloseProcessSnapshot(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
