#pragma once

// Stand-ins for the user in front of the screen: recorders that answer
// message boxes as a test scripts them and note what would have been opened
// through the shell. Each installs itself for the whole process while it
// lives and puts back the handler it replaced.

#include <deque>
#include <mutex>
#include <vector>

#include "win32/message_box.h"
#include "win32/shell.h"

namespace qm::test {

class MessageBoxRecorder {
 public:
  MessageBoxRecorder();
  ~MessageBoxRecorder();
  MessageBoxRecorder(const MessageBoxRecorder&) = delete;
  MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

  // Queues the answer of the next box; a box with no queued answer gets its
  // default button.
  void Answer(int button);
  std::vector<qm::platform::MessageBoxRequest> Boxes() const;

 private:
  int Show(const qm::platform::MessageBoxRequest& request);

  mutable std::mutex mutex_;
  std::deque<int> answers_;
  std::vector<qm::platform::MessageBoxRequest> boxes_;
  qm::platform::MessageBoxHandler previous_;
};

class ShellExecuteRecorder {
 public:
  // `result` is what every ShellExecuteA call returns (above 32: success).
  explicit ShellExecuteRecorder(INT_PTR result = 42);
  ~ShellExecuteRecorder();
  ShellExecuteRecorder(const ShellExecuteRecorder&) = delete;
  ShellExecuteRecorder& operator=(const ShellExecuteRecorder&) = delete;

  std::vector<qm::platform::ShellExecuteRequest> Requests() const;

 private:
  mutable std::mutex mutex_;
  INT_PTR result_;
  std::vector<qm::platform::ShellExecuteRequest> requests_;
  qm::platform::ShellExecuteHandler previous_;
};

}  // namespace qm::test
