#pragma once

// Loads the language library and the user-interface library by path, as
// the add-in does, binds the entry points and hands the library a callback
// block whose callbacks only record their calls. Used by the UI tests and
// by qm_ui_gallery, which drive the library's windows from outside.

#include <filesystem>
#include <string>
#include <vector>

#include "qm_language.h"
#include "qm_ui_navigation.h"

class QWidget;

namespace qm::tools {

// What the library called back, in order.
struct recorded_callbacks {
  std::vector<std::pair<int, const account_settings*>> start_runs;
  std::vector<const account_settings*> saved_settings;
  std::vector<const account_settings*> registrations;
  // Copies of the e-mail and name of every selected entry, per call.
  std::vector<std::vector<std::pair<std::string, std::string>>> invitations;
};

class form_harness {
 public:
  // The libraries in `bin_dir` (qm_sync_language.so, qm_sync_form.so).
  explicit form_harness(const std::filesystem::path& bin_dir);

  // Empty when both libraries and every entry point were found.
  const std::string& error() const { return error_; }

  // Fills the block (the recording callbacks, GetString, the language
  // index set to `language`) and calls _SetNavigation; returns its result.
  int navigate(int language);

  // The language index the block points to; the library reads it through
  // the pointer whenever it builds texts.
  int& language() { return language_; }
  ui_navigation& block() { return block_; }

  GetStringFunction get_string = nullptr;
  SetNavigationFunction set_navigation = nullptr;
  SetQumoWindowFunction set_qumo_window = nullptr;
  SetBarFunction set_bar = nullptr;
  SetSyncContentFunction set_sync_content = nullptr;
  SetSyncBarFunction set_sync_bar = nullptr;
  SetSyncNetworkFunction set_sync_network = nullptr;

  // A text of the language table in the current language, as the add-in
  // would pass it (code page 936); "" for a missing row.
  std::string text(int row) const;
  // The add-in's counter text: text 96, the number, text 97.
  std::string counter_text(int count) const;

 private:
  std::string error_;
  ui_navigation block_{};
  int language_ = 1;
};

// The callbacks recorded since the process started (or the last clear).
recorded_callbacks& callback_record();

// A top-level window of the library by its object name; null when none.
QWidget* find_window(const char* object_name);

// Lets the timer of that object name inside `window` fire `ticks` times at
// once, as if that much time had passed; false when there is no such timer.
bool fire_timer(QWidget* window, const char* timer_name, int ticks);

}  // namespace qm::tools
