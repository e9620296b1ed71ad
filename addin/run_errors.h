#pragma once

// How a failed run, or a run that could not start, is shown: a message of
// the language table, nothing, or the error report window.

#include <cstdint>
#include <string>

#include "qm_ui_navigation.h"

class pc_sync;

struct run_error_text {
  bool report = false;  // internal and protocol failures open the error report
  std::string text;     // otherwise the message; empty: nothing is shown
};

run_error_text error_text_for(std::uint32_t code);

// The report's payload: with a run, its account, mode, change file,
// database names, the system and the mail client's version; without one,
// the code and the system. The caller owns `user` and `payload` (malloc).
error_report make_error_report(const pc_sync* run, std::uint32_t code);
void free_error_report(error_report& report);

// Builds the report and opens the error report window with it.
void build_error_report(pc_sync* run, std::uint32_t code);

// The message of error_text_for (no caption, OK) or the error report.
void show_run_error(pc_sync* run, std::uint32_t code);
