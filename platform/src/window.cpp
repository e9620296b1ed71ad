// Window classes, windows, their procedures and their data.

#include "win32/window.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "message_queue.h"
#include "thread_context.h"
#include "win32/codepage.h"
#include "win32/thread.h"
#include "window_table.h"

namespace qm::platform::detail {
namespace {

constexpr ATOM kFirstClassAtom = 0xC000;

struct WindowClass {
  std::u16string name;
  ATOM atom = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  int windows = 0;  // guarded by the table's mutex
};

struct Window {
  HWND handle = nullptr;
  DWORD owner = 0;
  std::shared_ptr<MessageQueue> queue;
  std::shared_ptr<WindowClass> window_class;
  std::atomic<WNDPROC> proc{nullptr};
  std::atomic<LONG_PTR> user_data{0};
  std::atomic<bool> destroying{false};
};

// Class names compare without regard to the case of ASCII letters.
std::u16string ClassKey(std::u16string_view name) {
  std::u16string key(name);
  for (char16_t& c : key) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return key;
}

bool IsAtom(LPCWSTR name) { return reinterpret_cast<ULONG_PTR>(name) <= 0xFFFF; }

ATOM AtomOf(LPCWSTR name) { return static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name)); }

class WindowTable {
 public:
  ATOM Register(const WNDCLASSW& wc) {
    std::lock_guard lock(mutex_);
    std::u16string key = ClassKey(wc.lpszClassName);
    if (classes_.contains(key)) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
    ATOM atom = FreeAtomLocked();
    if (atom == 0) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    auto cls = std::make_shared<WindowClass>();
    cls->name = wc.lpszClassName;
    cls->atom = atom;
    cls->proc = wc.lpfnWndProc;
    cls->instance = wc.hInstance;
    classes_.emplace(std::move(key), std::move(cls));
    return atom;
  }

  BOOL Unregister(LPCWSTR name) {
    std::lock_guard lock(mutex_);
    auto it = FindClassLocked(name);
    if (it == classes_.end()) {
      SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
      return FALSE;
    }
    if (it->second->windows > 0) {
      SetLastError(ERROR_CLASS_HAS_WINDOWS);
      return FALSE;
    }
    classes_.erase(it);
    return TRUE;
  }

  // Makes the window and counts it in its class; the caller sends WM_CREATE.
  std::shared_ptr<Window> Create(LPCWSTR className, const std::shared_ptr<MessageQueue>& queue) {
    std::lock_guard lock(mutex_);
    auto it = FindClassLocked(className);
    if (it == classes_.end()) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    auto window = std::make_shared<Window>();
    // Handles are never reused, so a stale handle cannot reach a new window.
    next_handle_ += 4;
    window->handle = reinterpret_cast<HWND>(next_handle_);
    window->owner = queue->owner();
    window->queue = queue;
    window->window_class = it->second;
    window->proc = it->second->proc;
    ++it->second->windows;
    queue->AddWindow(window->handle);
    windows_.emplace(window->handle, window);
    return window;
  }

  std::shared_ptr<Window> Find(HWND handle) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(handle);
    return it == windows_.end() ? nullptr : it->second;
  }

  void Forget(HWND handle) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(handle);
    if (it == windows_.end()) return;
    --it->second->window_class->windows;
    windows_.erase(it);
  }

  void ForgetThread(DWORD threadId) {
    std::lock_guard lock(mutex_);
    std::erase_if(windows_, [threadId](const auto& entry) {
      if (entry.second->owner != threadId) return false;
      --entry.second->window_class->windows;
      return true;
    });
  }

 private:
  using ClassMap = std::map<std::u16string, std::shared_ptr<WindowClass>>;

  ClassMap::iterator FindClassLocked(LPCWSTR name) {
    if (!name) return classes_.end();
    if (IsAtom(name)) {
      ATOM atom = AtomOf(name);
      for (auto it = classes_.begin(); it != classes_.end(); ++it) {
        if (it->second->atom == atom) return it;
      }
      return classes_.end();
    }
    return classes_.find(ClassKey(name));
  }

  ATOM FreeAtomLocked() const {
    for (unsigned atom = kFirstClassAtom; atom <= 0xFFFF; ++atom) {
      bool used = false;
      for (const auto& entry : classes_) used = used || entry.second->atom == atom;
      if (!used) return static_cast<ATOM>(atom);
    }
    return 0;
  }

  std::mutex mutex_;
  ClassMap classes_;
  std::unordered_map<HWND, std::shared_ptr<Window>> windows_;
  ULONG_PTR next_handle_ = 0x10000;
};

// Never destroyed: other threads may still use windows while the process
// exits.
WindowTable& Table() {
  static WindowTable* table = new WindowTable;
  return *table;
}

std::shared_ptr<Window> OwnWindow(HWND handle) {
  auto window = Table().Find(handle);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return window;
}

// A multi-byte name in the ANSI code page as UTF-16; atoms pass unchanged.
class WideName {
 public:
  explicit WideName(LPCSTR name) {
    if (!name || reinterpret_cast<ULONG_PTR>(name) <= 0xFFFF) {
      atom_ = reinterpret_cast<LPCWSTR>(name);
      return;
    }
    int n = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
    if (n <= 0) return;
    text_.resize(static_cast<std::size_t>(n));
    if (MultiByteToWideChar(CP_ACP, 0, name, -1, text_.data(), n) != n) return;
    ok_ = true;
  }
  bool ok() const { return ok_ || atom_ != nullptr; }
  LPCWSTR get() const { return ok_ ? text_.c_str() : atom_; }

 private:
  std::u16string text_;
  LPCWSTR atom_ = nullptr;
  bool ok_ = false;
};

}  // namespace

bool CallOwnWindow(HWND handle, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto window = Table().Find(handle);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  if (window->owner != GetCurrentThreadId()) {
    SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
    return false;
  }
  *result = window->proc.load()(handle, message, wParam, lParam);
  return true;
}

std::shared_ptr<MessageQueue> WindowQueue(HWND handle) {
  auto window = Table().Find(handle);
  return window ? window->queue : nullptr;
}

void ForgetThreadWindows(DWORD threadId) { Table().ForgetThread(threadId); }

}  // namespace qm::platform::detail

using namespace qm::platform::detail;

ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (!wc || !wc->lpfnWndProc || !wc->lpszClassName || IsAtom(wc->lpszClassName) ||
      !*wc->lpszClassName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Table().Register(*wc);
}

ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (!wc || !wc->lpszClassName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WideName name(wc->lpszClassName);
  if (!name.ok()) return 0;
  WNDCLASSW wide{wc->style, wc->lpfnWndProc, wc->cbClsExtra,    wc->cbWndExtra, wc->hInstance,
                 wc->hIcon, wc->hCursor,     wc->hbrBackground, nullptr,        name.get()};
  return RegisterClassW(&wide);
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
  if (!className) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  return Table().Unregister(className);
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance) {
  WideName name(className);
  if (!name.ok()) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  return UnregisterClassW(name.get(), instance);
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HANDLE menu, HINSTANCE instance,
                     LPVOID param) {
  auto queue = CurrentQueue();
  if (!queue) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto window = Table().Create(className, queue);
  if (!window) return nullptr;
  CREATESTRUCTW create{};
  create.lpCreateParams = param;
  create.hInstance = instance;
  create.hMenu = menu;
  create.hwndParent = parent;
  create.cy = height;
  create.cx = width;
  create.y = y;
  create.x = x;
  create.style = static_cast<LONG>(style);
  create.lpszName = windowName;
  create.lpszClass = className;
  create.dwExStyle = exStyle;
  HWND handle = window->handle;
  if (window->proc.load()(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    DestroyWindow(handle);
    return nullptr;
  }
  return handle;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HANDLE menu, HINSTANCE instance,
                     LPVOID param) {
  WideName wideClass(className);
  if (!wideClass.ok()) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  WideName wideTitle(windowName);
  return CreateWindowExW(exStyle, wideClass.get(), wideTitle.get(), style, x, y, width, height,
                         parent, menu, instance, param);
}

BOOL DestroyWindow(HWND handle) {
  auto window = OwnWindow(handle);
  if (!window) return FALSE;
  if (window->owner != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // A second call from inside WM_DESTROY has nothing more to do.
  if (window->destroying.exchange(true)) return TRUE;
  window->proc.load()(handle, WM_DESTROY, 0, 0);
  window->queue->RemoveWindow(handle);
  Table().Forget(handle);
  return TRUE;
}

BOOL IsWindow(HWND handle) { return Table().Find(handle) ? TRUE : FALSE; }

DWORD GetWindowThreadProcessId(HWND handle, LPDWORD processId) {
  auto window = OwnWindow(handle);
  if (!window) return 0;
  if (processId) *processId = GetCurrentProcessId();
  return window->owner;
}

LONG_PTR SetWindowLongPtrW(HWND handle, int index, LONG_PTR value) {
  auto window = OwnWindow(handle);
  if (!window) return 0;
  switch (index) {
    case GWLP_WNDPROC: {
      auto proc = reinterpret_cast<WNDPROC>(value);
      if (!proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      return reinterpret_cast<LONG_PTR>(window->proc.exchange(proc));
    }
    case GWLP_USERDATA:
      return window->user_data.exchange(value);
    default:
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

LONG_PTR GetWindowLongPtrW(HWND handle, int index) {
  auto window = OwnWindow(handle);
  if (!window) return 0;
  switch (index) {
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(window->proc.load());
    case GWLP_USERDATA:
      return window->user_data.load();
    default:
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

LRESULT CallWindowProcW(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!proc) return 0;
  return proc(window, message, wParam, lParam);
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM, LPARAM) {
  if (message == WM_CLOSE) DestroyWindow(window);
  return 0;
}
