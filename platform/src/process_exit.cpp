#include <cstdlib>
#include <mutex>
#include <utility>

#include "win32/process.h"

namespace {
std::mutex g_mutex;
qm::platform::ExitProcessHandler g_handler;
}  // namespace

void ExitProcess(UINT exitCode) {
  qm::platform::ExitProcessHandler handler;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    handler = g_handler;
  }
  if (handler) {
    handler(exitCode);
    return;
  }
  std::exit(static_cast<int>(exitCode));
}

namespace qm::platform {
ExitProcessHandler SetExitProcessHandler(ExitProcessHandler handler) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return std::exchange(g_handler, std::move(handler));
}
}  // namespace qm::platform
