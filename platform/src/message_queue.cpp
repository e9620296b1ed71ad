#include "message_queue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "window_table.h"

namespace qm::platform::detail {

bool MessageFilter::Matches(const MSG& msg) const {
  if (window == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1))) {
    if (msg.hwnd != nullptr) return false;
  } else if (window != nullptr && msg.hwnd != window) {
    return false;
  }
  if (min == 0 && max == 0) return true;
  return msg.message >= min && msg.message <= max;
}

MessageQueue::MessageQueue(DWORD owner) : owner_(owner) {}

MessageQueue::~MessageQueue() {
  if (descriptor_ >= 0) close(descriptor_);
}

void MessageQueue::AddWindow(HWND window) {
  std::lock_guard lock(mutex_);
  windows_.insert(window);
}

void MessageQueue::RemoveWindow(HWND window) {
  std::lock_guard lock(mutex_);
  windows_.erase(window);
  std::erase_if(posted_, [window](const MSG& msg) { return msg.hwnd == window; });
  UpdateDescriptorLocked();
}

MessageQueue::PostResult MessageQueue::Post(const MSG& msg) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return PostResult::kClosed;
    if (msg.hwnd && !windows_.contains(msg.hwnd)) return PostResult::kNoWindow;
    posted_.push_back(msg);
    UpdateDescriptorLocked();
  }
  changed_.notify_all();
  Wake();
  return PostResult::kQueued;
}

MessageQueue::PostResult MessageQueue::Send(const std::shared_ptr<SentMessage>& sent) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return PostResult::kClosed;
    if (!windows_.contains(sent->msg.hwnd)) return PostResult::kNoWindow;
    sent_.push_back(sent);
    UpdateDescriptorLocked();
  }
  changed_.notify_all();
  Wake();
  return PostResult::kQueued;
}

void MessageQueue::PostQuit(int exitCode) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    quit_ = true;
    quit_code_ = exitCode;
    UpdateDescriptorLocked();
  }
  changed_.notify_all();
  Wake();
}

void MessageQueue::Handle(const std::shared_ptr<SentMessage>& sent) {
  LRESULT result = 0;
  const MSG& msg = sent->msg;
  // A window that went away meanwhile answers 0; the receiver's last error
  // is none of its business.
  const DWORD error = GetLastError();
  if (!CallOwnWindow(msg.hwnd, msg.message, msg.wParam, msg.lParam, &result)) {
    result = 0;
    SetLastError(error);
  }
  Complete(sent, result);
}

bool MessageQueue::Take(MSG* out, const MessageFilter& filter, bool remove, bool wait) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (closed_) return false;
    if (!sent_.empty()) {
      auto sent = std::move(sent_.front());
      sent_.pop_front();
      UpdateDescriptorLocked();
      lock.unlock();
      Handle(sent);
      lock.lock();
      continue;
    }
    auto it = std::find_if(posted_.begin(), posted_.end(),
                           [&filter](const MSG& msg) { return filter.Matches(msg); });
    if (it != posted_.end()) {
      *out = *it;
      if (remove) {
        posted_.erase(it);
        UpdateDescriptorLocked();
      }
      return true;
    }
    if (quit_) {
      *out = MSG{};
      out->message = WM_QUIT;
      out->wParam = static_cast<WPARAM>(quit_code_);
      if (remove) {
        quit_ = false;
        UpdateDescriptorLocked();
      }
      return true;
    }
    if (!wait) return false;
    changed_.wait(lock);
  }
}

LRESULT MessageQueue::AwaitReply(const SentMessage& sent) {
  std::unique_lock lock(mutex_);
  while (!sent.done) {
    if (!sent_.empty()) {
      auto incoming = std::move(sent_.front());
      sent_.pop_front();
      UpdateDescriptorLocked();
      lock.unlock();
      Handle(incoming);
      lock.lock();
      continue;
    }
    changed_.wait(lock);
  }
  return sent.result;
}

void MessageQueue::Complete(const std::shared_ptr<SentMessage>& sent, LRESULT result) {
  MessageQueue& sender = *sent->reply_queue;
  {
    std::lock_guard lock(sender.mutex_);
    sent->result = result;
    sent->done = true;
  }
  sender.changed_.notify_all();
}

void MessageQueue::Close() {
  std::deque<std::shared_ptr<SentMessage>> unanswered;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    closed_ = true;
    unanswered.swap(sent_);
    posted_.clear();
    windows_.clear();
    quit_ = false;
    if (descriptor_ >= 0) {
      close(descriptor_);
      descriptor_ = -1;
    }
  }
  for (auto& sent : unanswered) Complete(sent, 0);
  std::function<void()> dropped;
  {
    std::lock_guard lock(wakeup_mutex_);
    dropped.swap(wakeup_);
  }
}

int MessageQueue::WaitDescriptor() {
  std::lock_guard lock(mutex_);
  if (descriptor_ < 0 && !closed_) {
    descriptor_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    descriptor_readable_ = false;
    UpdateDescriptorLocked();
  }
  return descriptor_;
}

std::size_t MessageQueue::Count() {
  std::lock_guard lock(mutex_);
  return CountLocked();
}

std::size_t MessageQueue::CountLocked() const {
  return posted_.size() + sent_.size() + (quit_ ? 1 : 0);
}

// The eventfd counter is 1 exactly while the queue holds something.
void MessageQueue::UpdateDescriptorLocked() {
  if (descriptor_ < 0) return;
  const bool filled = CountLocked() > 0;
  if (filled == descriptor_readable_) return;
  std::uint64_t value = 1;
  ssize_t n =
      filled ? write(descriptor_, &value, sizeof value) : read(descriptor_, &value, sizeof value);
  if (n == static_cast<ssize_t>(sizeof value)) descriptor_readable_ = filled;
}

void MessageQueue::SetWakeup(std::function<void()> wakeup) {
  std::function<void()> previous;
  {
    std::lock_guard lock(wakeup_mutex_);
    previous = std::exchange(wakeup_, std::move(wakeup));
  }
}

void MessageQueue::Wake() {
  std::lock_guard lock(wakeup_mutex_);
  if (wakeup_) wakeup_();
}

}  // namespace qm::platform::detail
