#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qm::service {

enum class LogLevel { kQuiet = 0, kInfo = 1, kDebug = 2 };

void set_log_level(LogLevel level);
LogLevel log_level();
// One line on the standard error with a time stamp, its text as log_text
// gives it.
void log_line(LogLevel level, std::string_view text);

// A line's text made safe: lines carry text clients sent, so control
// characters are shown as \xNN and no more than kMaxLogText bytes are kept
// (the rest is counted).
inline constexpr size_t kMaxLogText = 1000;
std::string log_text(std::string_view text);

}  // namespace qm::service
