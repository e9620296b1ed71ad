#pragma once

#include <string_view>

namespace qm::service {

enum class LogLevel { kQuiet = 0, kInfo = 1, kDebug = 2 };

void set_log_level(LogLevel level);
LogLevel log_level();
// One line on the standard error with a time stamp.
void log_line(LogLevel level, std::string_view text);

}  // namespace qm::service
