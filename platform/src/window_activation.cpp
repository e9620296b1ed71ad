// Window visibility and each thread's active window.

#include <mutex>
#include <unordered_set>

#include "win32/thread.h"
#include "win32/window.h"

namespace {

// The visible windows. Handles are never reused, so a destroyed window left
// in the set cannot be mistaken for a new one; it is dropped when met.
class VisibleWindows {
 public:
  // Records the new state and answers the previous one.
  bool Set(HWND window, bool visible) {
    std::lock_guard lock(mutex_);
    bool was = windows_.contains(window);
    if (visible) {
      windows_.insert(window);
    } else {
      windows_.erase(window);
    }
    return was;
  }
  bool Contains(HWND window) {
    std::lock_guard lock(mutex_);
    return windows_.contains(window);
  }
  void Forget(HWND window) {
    std::lock_guard lock(mutex_);
    windows_.erase(window);
  }

 private:
  std::mutex mutex_;
  std::unordered_set<HWND> windows_;
};

VisibleWindows& Visible() {
  static VisibleWindows* visible = new VisibleWindows;
  return *visible;
}

thread_local HWND active_window = nullptr;

}  // namespace

BOOL ShowWindow(HWND window, int command) {
  if (!IsWindow(window)) {
    Visible().Forget(window);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  bool show = command != SW_HIDE;
  bool was = Visible().Set(window, show);
  if (was != show) SendMessageW(window, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  return was ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND window) {
  if (!IsWindow(window)) {
    Visible().Forget(window);
    return FALSE;
  }
  return Visible().Contains(window) ? TRUE : FALSE;
}

HWND SetActiveWindow(HWND window) {
  if (window && (!IsWindow(window) || GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId())) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  HWND previous = GetActiveWindow();
  active_window = window;
  return previous;
}

HWND GetActiveWindow() {
  if (active_window && !IsWindow(active_window)) active_window = nullptr;
  return active_window;
}
