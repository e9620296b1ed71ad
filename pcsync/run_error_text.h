#pragma once

// What the user is told about a failed run or a start that failed: a row
// of the language table, nothing, or the error report.

#include <cstdint>

inline constexpr int kRunErrorReport = -1;  // internal and protocol failures
inline constexpr int kRunErrorSilent = 0;   // nothing is shown (another run is under way)

// The language row of the message for `code`, or one of the two above.
// Engine codes go by their detail number; the driver's and the stores'
// 0xF... codes by the whole code.
int run_error_text_row(std::uint32_t code);
