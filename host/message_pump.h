#pragma once

// Drains the platform message queue of the Qt thread from the Qt event loop:
// a message posted to one of this thread's windows (from this thread, the
// socket worker or any other) is dispatched to its window procedure at once,
// without polling. WM_QUIT ends the Qt event loop with its exit code.

#include <QObject>
#include <atomic>

namespace qm::host {

class MessagePump : public QObject {
  Q_OBJECT

 public:
  // Must be made on the thread that runs the Qt event loop.
  explicit MessagePump(QObject* parent = nullptr);
  ~MessagePump() override;

  // Dispatches every message queued now; true when WM_QUIT came.
  bool Drain();

 private:
  std::atomic<bool> scheduled_{false};
};

}  // namespace qm::host
