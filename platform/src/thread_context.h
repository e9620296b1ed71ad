#pragma once

// Per-thread state of the message system: thread ids, the queue of each
// thread and the clean-up when a thread ends.

#include <functional>
#include <memory>

#include "win32/types.h"

namespace qm::platform::detail {

class MessageQueue;

// The next unused thread id.
DWORD NewThreadId();

// The calling thread's queue, made and registered on first use. Null once
// the thread has begun to end.
std::shared_ptr<MessageQueue> CurrentQueue();

// The queue of a thread that has one and has not ended.
std::shared_ptr<MessageQueue> FindQueue(DWORD threadId);

// For CreateThread: the queue of a thread that is about to start, registered
// under its id before the thread runs.
std::shared_ptr<MessageQueue> RegisterQueue(DWORD threadId);
// Undoes RegisterQueue when the thread could not be started.
void DropQueue(DWORD threadId);

// First call on a thread started by CreateThread: takes over its id and
// queue. onEnd runs as the thread's last act, after its queue and windows
// are gone.
void AdoptThread(DWORD threadId, std::shared_ptr<MessageQueue> queue, std::function<void()> onEnd);

}  // namespace qm::platform::detail
