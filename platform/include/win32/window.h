#pragma once

// Windows, message queues and window procedures.
//
// Every thread that uses a message function, creates a window or was started
// with CreateThread owns a message queue. Messages posted to a window go to
// the queue of the thread that created it and are dispatched to its
// procedure on that thread; messages posted to a thread carry no window.
// A foreign event loop (Qt) drains a thread's queue when the queue's wake-up
// callback fires, and a poll()-based loop waits on the queue's descriptor.

#include <functional>

#include "win32/shell.h"  // the SW_ show commands
#include "win32/types.h"

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct WNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HANDLE hIcon;
  HANDLE hCursor;
  HANDLE hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
};

struct WNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HANDLE hIcon;
  HANDLE hCursor;
  HANDLE hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};

struct POINT {
  LONG x;
  LONG y;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
using LPMSG = MSG*;

// What WM_CREATE carries in lParam.
struct CREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HANDLE hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
};

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_USERDATA = -21;

#define HWND_MESSAGE (reinterpret_cast<HWND>(static_cast<LONG_PTR>(-3)))
// A class atom in place of a class name.
#define MAKEINTATOM(atom) (reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(atom))))

constexpr LONG ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr LONG ERROR_WINDOW_OF_OTHER_THREAD = 1408;
constexpr LONG ERROR_INVALID_INDEX = 1413;

ATOM RegisterClassW(const WNDCLASSW* wc);
ATOM RegisterClassA(const WNDCLASSA* wc);
// Fails with ERROR_CLASS_HAS_WINDOWS while windows of the class exist.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);

// Windows here are never shown; every window is a message target owned by
// the creating thread. WM_CREATE is sent before the call returns (lParam
// points to a CREATESTRUCTW); a procedure that answers it with -1 makes the
// call fail. Class names compare case-insensitively (ASCII letters) and are
// process-wide: the instance handle does not take part in the look-up.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HANDLE menu, HINSTANCE instance,
                     LPVOID param);
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HANDLE menu, HINSTANCE instance,
                     LPVOID param);
// Sends WM_DESTROY to the procedure, then forgets the window; messages still
// queued for it are dropped. Only the owning thread may destroy a window
// (others get ERROR_ACCESS_DENIED). When a thread ends, its windows are
// forgotten without further messages.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId);

// GWLP_WNDPROC (returns the previous procedure; a null procedure is refused)
// and GWLP_USERDATA; any thread may call them.
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtrW(HWND window, int index);
LRESULT CallWindowProcW(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// WM_CLOSE destroys the window; everything else answers 0.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Queues the message on the window's thread (a null window posts a thread
// message to the calling thread). Fails with ERROR_INVALID_WINDOW_HANDLE when
// the window was destroyed or its thread has ended. Messages of one queue
// are taken in the order they were posted.
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the procedure directly when the window belongs to the calling
// thread; otherwise queues the message and waits until the owner has
// handled it. The owner handles sent messages inside GetMessageW,
// PeekMessageW and its own SendMessageW waits, before any posted message and
// whatever the filters. A sender that waits handles messages sent to it, so
// two threads sending to each other do not lock up. Answers 0 when the
// owner's thread ends before it handled the message.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Fails with ERROR_INVALID_THREAD_ID when the thread has no queue (it never
// used a message function) or has ended.
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// WM_QUIT is not queued: it is handed out once no posted message matching the
// filter is left.
void PostQuitMessage(int exitCode);

// Window filter: null takes every message of the thread, (HWND)-1 only
// thread messages, a window only that window's messages. A range of 0, 0
// takes every message number.
BOOL PeekMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMsg);
// Waits without polling. Returns 0 for WM_QUIT, -1 on error, otherwise
// non-zero.
BOOL GetMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax);
// Calls the window's current procedure on the owning thread; thread messages
// (no window) are not dispatched and answer 0.
LRESULT DispatchMessageW(const MSG* msg);
// There are no keyboard messages to translate: always FALSE.
BOOL TranslateMessage(const MSG* msg);

// Visibility and activation. A window starts hidden. ShowWindow sends
// WM_SHOWWINDOW (wParam TRUE when shown, FALSE when hidden) to the window's
// procedure when its visibility changes, so a host that draws the window on
// screen follows it there, and answers whether the window was visible before.
// The active window belongs to a thread: SetActiveWindow takes a window of
// the calling thread (null clears it) and answers the previous one;
// GetActiveWindow answers the calling thread's active window while it lives.
BOOL ShowWindow(HWND window, int command);
BOOL IsWindowVisible(HWND window);
HWND SetActiveWindow(HWND window);
HWND GetActiveWindow();

// Extensions for foreign event loops.
namespace qm::platform {
// Called (from whichever thread posts) each time a message is queued for the
// calling thread; an empty function removes it. Once the call returns, the
// previous function is no longer running nor called. The function must not
// wait for the queue's thread.
void SetQueueWakeup(std::function<void()> wakeup);
// A descriptor (eventfd) that is readable while the calling thread's queue
// holds a message, for poll()/select() loops; -1 when it cannot be made.
// Owned by the queue: never read, write or close it.
int QueueWaitDescriptor();
// Number of messages waiting in the calling thread's queue (posted, sent and
// a pending WM_QUIT).
std::size_t QueuedMessageCount();
}  // namespace qm::platform
