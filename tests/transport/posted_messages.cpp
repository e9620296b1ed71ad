#include "posted_messages.h"

#include <poll.h>

namespace qm::test {

bool NextPostedMessage(MSG* message, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const int descriptor = qm::platform::QueueWaitDescriptor();
  for (;;) {
    if (PeekMessageW(message, nullptr, 0, 0, PM_REMOVE)) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || descriptor < 0) return false;
    pollfd watched{descriptor, POLLIN, 0};
    ::poll(&watched, 1, static_cast<int>(left.count()));
  }
}

}  // namespace qm::test
