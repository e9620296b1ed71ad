#pragma once

// Waiting for messages posted to the calling thread, with a limit so that a
// message that never comes fails the test instead of hanging it.

#include <chrono>

#include "win32/window.h"

namespace qm::test {

// Takes the next message of the calling thread's queue, waiting at most
// `limit`; false when none came.
bool NextPostedMessage(MSG* message, std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace qm::test
