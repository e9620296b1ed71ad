#pragma once

// The log viewer: one sync-log record at a time, newest first, with "pre"
// and "next" to step through them, and menus to export every record to a
// text file, exit, clear the log and reload it.

#include <string>

#include "qumo_form.h"

class QAction;
class QPlainTextEdit;
class QPushButton;

namespace qm::ui {

class TSyncLog : public qumo_form {
 public:
  TSyncLog();

  // _SetQumoWindow(3): show the newest record (loading the log the first
  // time) and the window.
  void show_log();

  void show_newest();    // Show
  void show_older();     // "next"
  void show_newer();     // "pre"
  void export_text();    // File > Export text
  void clear_log();      // Edit > Clear
  void reload_log();     // Edit > Refurbish

 private:
  void show_text(const std::string& text);
  std::string render_current(const struct log_record* record) const;

  QPlainTextEdit* memo_;
  QPushButton* pre_;
  QPushButton* next_;
};

}  // namespace qm::ui
