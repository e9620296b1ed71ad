#include "host_recorders.h"

#include <utility>

namespace qm::test {

MessageBoxRecorder::MessageBoxRecorder()
    : previous_(qm::platform::SetMessageBoxHandler(
          [this](const qm::platform::MessageBoxRequest& request) { return Show(request); })) {}

MessageBoxRecorder::~MessageBoxRecorder() { qm::platform::SetMessageBoxHandler(std::move(previous_)); }

void MessageBoxRecorder::Answer(int button) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_.push_back(button);
}

std::vector<qm::platform::MessageBoxRequest> MessageBoxRecorder::Boxes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return boxes_;
}

int MessageBoxRecorder::Show(const qm::platform::MessageBoxRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  boxes_.push_back(request);
  if (answers_.empty()) return qm::platform::DefaultMessageBoxAnswer(request.type);
  const int answer = answers_.front();
  answers_.pop_front();
  return answer;
}

ShellExecuteRecorder::ShellExecuteRecorder(INT_PTR result)
    : result_(result),
      previous_(
          qm::platform::SetShellExecuteHandler([this](const qm::platform::ShellExecuteRequest& request) {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(request);
            return result_;
          })) {}

ShellExecuteRecorder::~ShellExecuteRecorder() { qm::platform::SetShellExecuteHandler(std::move(previous_)); }

std::vector<qm::platform::ShellExecuteRequest> ShellExecuteRecorder::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

}  // namespace qm::test
