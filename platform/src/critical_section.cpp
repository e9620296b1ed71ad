// Critical sections: recursive locks owned by a thread, as on Windows.

#include <mutex>

#include "win32/thread.h"

namespace {

std::recursive_mutex& Lock(LPCRITICAL_SECTION cs) {
  return *static_cast<std::recursive_mutex*>(cs->impl);
}

}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION cs) { cs->impl = new std::recursive_mutex; }

void EnterCriticalSection(LPCRITICAL_SECTION cs) { Lock(cs).lock(); }

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) { return Lock(cs).try_lock() ? TRUE : FALSE; }

void LeaveCriticalSection(LPCRITICAL_SECTION cs) { Lock(cs).unlock(); }

void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
  delete static_cast<std::recursive_mutex*>(cs->impl);
  cs->impl = nullptr;
}
