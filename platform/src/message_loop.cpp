// Posting, sending, taking and dispatching messages.

#include <memory>
#include <utility>

#include "message_queue.h"
#include "thread_context.h"
#include "win32/thread.h"
#include "win32/window.h"
#include "window_table.h"

using namespace qm::platform::detail;

namespace {

const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));

MSG MakeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG msg{};
  msg.hwnd = window;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.time = GetTickCount();
  return msg;
}

// The calling thread's queue and a filter, checked as the Windows functions
// check them. Null when the call must fail (last error set).
std::shared_ptr<MessageQueue> QueueForTaking(LPMSG msg, HWND window) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto queue = CurrentQueue();
  if (!queue) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (window && window != kThreadMessagesOnly && WindowQueue(window) != queue) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return queue;
}

}  // namespace

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!window) return PostThreadMessageW(GetCurrentThreadId(), message, wParam, lParam);
  auto queue = WindowQueue(window);
  if (!queue || queue->Post(MakeMessage(window, message, wParam, lParam)) !=
                    MessageQueue::PostResult::kQueued) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  // Posting to oneself is a use of the queue and makes it.
  auto queue = threadId == GetCurrentThreadId() ? CurrentQueue() : FindQueue(threadId);
  if (!queue || queue->Post(MakeMessage(nullptr, message, wParam, lParam)) !=
                    MessageQueue::PostResult::kQueued) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return TRUE;
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto target = WindowQueue(window);
  if (!target) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (target->owner() == GetCurrentThreadId()) {
    LRESULT result = 0;
    CallOwnWindow(window, message, wParam, lParam, &result);
    return result;
  }
  auto own = CurrentQueue();
  if (!own) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto sent = std::make_shared<SentMessage>();
  sent->msg = MakeMessage(window, message, wParam, lParam);
  sent->reply_queue = own;
  if (target->Send(sent) != MessageQueue::PostResult::kQueued) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return own->AwaitReply(*sent);
}

void PostQuitMessage(int exitCode) {
  if (auto queue = CurrentQueue()) queue->PostQuit(exitCode);
}

BOOL PeekMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMsg) {
  auto queue = QueueForTaking(msg, window);
  if (!queue) return FALSE;
  const bool remove = (removeMsg & PM_REMOVE) != 0;
  return queue->Take(msg, MessageFilter{window, filterMin, filterMax}, remove, false) ? TRUE
                                                                                      : FALSE;
}

BOOL GetMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax) {
  auto queue = QueueForTaking(msg, window);
  if (!queue) return -1;
  if (!queue->Take(msg, MessageFilter{window, filterMin, filterMax}, true, true)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  return msg->message == WM_QUIT ? 0 : TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!msg->hwnd) return 0;
  LRESULT result = 0;
  if (!CallOwnWindow(msg->hwnd, msg->message, msg->wParam, msg->lParam, &result)) return 0;
  return result;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

namespace qm::platform {

void SetQueueWakeup(std::function<void()> wakeup) {
  if (auto queue = CurrentQueue()) queue->SetWakeup(std::move(wakeup));
}

int QueueWaitDescriptor() {
  auto queue = CurrentQueue();
  return queue ? queue->WaitDescriptor() : -1;
}

std::size_t QueuedMessageCount() {
  auto queue = CurrentQueue();
  return queue ? queue->Count() : 0;
}

}  // namespace qm::platform
