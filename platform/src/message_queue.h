#pragma once

// The message queue of one thread: posted messages in order, messages sent
// from other threads, the quit flag, the wake-up callback and the eventfd
// that poll() loops wait on.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "win32/window.h"

namespace qm::platform::detail {

class MessageQueue;

// A message sent from another thread. The sender waits on its own queue
// until the receiver has handled it.
struct SentMessage {
  MSG msg{};
  std::shared_ptr<MessageQueue> reply_queue;
  LRESULT result = 0;
  bool done = false;  // guarded by reply_queue's mutex
};

struct MessageFilter {
  HWND window = nullptr;
  UINT min = 0;
  UINT max = 0;
  bool Matches(const MSG& msg) const;
};

class MessageQueue {
 public:
  explicit MessageQueue(DWORD owner);
  ~MessageQueue();
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  DWORD owner() const { return owner_; }

  // Windows of the owner; messages are accepted only for live ones.
  void AddWindow(HWND window);
  // Forgets the window and drops the messages posted to it.
  void RemoveWindow(HWND window);

  enum class PostResult { kQueued, kNoWindow, kClosed };
  PostResult Post(const MSG& msg);
  PostResult Send(const std::shared_ptr<SentMessage>& sent);
  void PostQuit(int exitCode);

  // Owner thread only. Handles every waiting sent message, then takes the
  // first posted message that matches, else a pending WM_QUIT. With wait,
  // sleeps until there is one; returns false when there is none (or the
  // queue is closed).
  bool Take(MSG* out, const MessageFilter& filter, bool remove, bool wait);

  // Owner thread only: waits until `sent` (sent by this thread) has been
  // handled, handling messages sent to this thread meanwhile.
  LRESULT AwaitReply(const SentMessage& sent);

  // Records the answer of a sent message and wakes its sender.
  static void Complete(const std::shared_ptr<SentMessage>& sent, LRESULT result);

  // The owner ends: refuse further messages, answer waiting senders with 0.
  void Close();

  int WaitDescriptor();
  std::size_t Count();
  void SetWakeup(std::function<void()> wakeup);

 private:
  std::size_t CountLocked() const;
  void UpdateDescriptorLocked();
  void Wake();
  static void Handle(const std::shared_ptr<SentMessage>& sent);

  const DWORD owner_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<MSG> posted_;
  std::deque<std::shared_ptr<SentMessage>> sent_;
  std::unordered_set<HWND> windows_;
  bool quit_ = false;
  int quit_code_ = 0;
  bool closed_ = false;
  int descriptor_ = -1;
  bool descriptor_readable_ = false;

  // Held while the wake-up function runs, so replacing it waits for a call
  // in progress; recursive because the function may post to this queue.
  std::recursive_mutex wakeup_mutex_;
  std::function<void()> wakeup_;
};

}  // namespace qm::platform::detail
