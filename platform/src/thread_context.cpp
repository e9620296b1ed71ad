#include "thread_context.h"

#include <atomic>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "message_queue.h"
#include "win32/thread.h"
#include "window_table.h"

namespace qm::platform::detail {
namespace {

std::atomic<DWORD> g_next_thread_id{1};

// Trivially destructible, so both stay readable while the thread's other
// thread_local objects are destroyed.
thread_local DWORD t_thread_id = 0;
thread_local bool t_context_ended = false;

class QueueRegistry {
 public:
  void Add(DWORD id, std::shared_ptr<MessageQueue> queue) {
    std::lock_guard lock(mutex_);
    queues_[id] = std::move(queue);
  }
  void Remove(DWORD id) {
    std::lock_guard lock(mutex_);
    queues_.erase(id);
  }
  std::shared_ptr<MessageQueue> Find(DWORD id) {
    std::lock_guard lock(mutex_);
    auto it = queues_.find(id);
    return it == queues_.end() ? nullptr : it->second;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<DWORD, std::shared_ptr<MessageQueue>> queues_;
};

// Never destroyed: threads may still post while the process exits.
QueueRegistry& Registry() {
  static QueueRegistry* registry = new QueueRegistry;
  return *registry;
}

struct ThreadContext {
  std::shared_ptr<MessageQueue> queue;
  std::function<void()> on_end;

  ~ThreadContext() {
    t_context_ended = true;
    if (queue) {
      Registry().Remove(t_thread_id);
      queue->Close();
      ForgetThreadWindows(t_thread_id);
      queue.reset();
    }
    if (on_end) on_end();
  }
};

ThreadContext* Context() {
  if (t_context_ended) return nullptr;
  thread_local ThreadContext context;
  return &context;
}

}  // namespace

DWORD NewThreadId() { return g_next_thread_id.fetch_add(1); }

std::shared_ptr<MessageQueue> CurrentQueue() {
  ThreadContext* context = Context();
  if (!context) return nullptr;
  if (!context->queue) {
    DWORD id = GetCurrentThreadId();
    context->queue = std::make_shared<MessageQueue>(id);
    Registry().Add(id, context->queue);
  }
  return context->queue;
}

std::shared_ptr<MessageQueue> FindQueue(DWORD threadId) { return Registry().Find(threadId); }

std::shared_ptr<MessageQueue> RegisterQueue(DWORD threadId) {
  auto queue = std::make_shared<MessageQueue>(threadId);
  Registry().Add(threadId, queue);
  return queue;
}

void DropQueue(DWORD threadId) {
  if (auto queue = Registry().Find(threadId)) {
    Registry().Remove(threadId);
    queue->Close();
  }
}

void AdoptThread(DWORD threadId, std::shared_ptr<MessageQueue> queue, std::function<void()> onEnd) {
  t_thread_id = threadId;
  ThreadContext* context = Context();
  context->queue = std::move(queue);
  context->on_end = std::move(onEnd);
}

}  // namespace qm::platform::detail

DWORD GetCurrentThreadId() {
  using namespace qm::platform::detail;
  if (t_thread_id == 0) t_thread_id = NewThreadId();
  return t_thread_id;
}
