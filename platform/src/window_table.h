#pragma once

// What the message functions need to know about windows.

#include <memory>

#include "win32/window.h"

namespace qm::platform::detail {

class MessageQueue;

// Calls the current procedure of a window that belongs to the calling
// thread. False, with the last error set, when the window is gone
// (ERROR_INVALID_WINDOW_HANDLE) or belongs to another thread
// (ERROR_WINDOW_OF_OTHER_THREAD).
bool CallOwnWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

// The queue of the thread that owns a live window; null when there is no
// such window.
std::shared_ptr<MessageQueue> WindowQueue(HWND window);

// Forgets every window of an ending thread, without calling procedures.
void ForgetThreadWindows(DWORD threadId);

}  // namespace qm::platform::detail
