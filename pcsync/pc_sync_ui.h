#pragma once

// The calls the run kinds' status handlers make to show a run: the
// progress window and its texts, the network indicator, the end of a
// wizard run and the error display. The add-in binds them to the
// user-interface library's exports and the language table; tests record
// them.

#include <cstdint>
#include <string>

class pc_sync;

// Window kind of set_qumo_window for the progress window.
inline constexpr int kProgressWindow = 2;

class pc_sync_ui {
 public:
  virtual ~pc_sync_ui() = default;
  // Row `row` of the language table in the current language; empty when
  // there is none.
  virtual std::string text(int row) = 0;
  virtual void set_qumo_window(int kind, int show, void* data) = 0;
  virtual void set_sync_bar(int first, const std::string& text) = 0;
  virtual void set_sync_network(int active) = 0;
  // One of the two is null: the local line or the server line changes.
  virtual void set_sync_content(const char* local, const char* server) = 0;
  // A backup (kind 0) or restore (kind 1) run ended; failed 0 or 1.
  virtual void run_finished(int kind, int failed) = 0;
  // The message or the error report of a failed run (or of a start that
  // failed with `code`).
  virtual void show_run_error(pc_sync* run, std::uint32_t code) = 0;
};
