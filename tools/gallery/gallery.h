#pragma once

// qm_ui_gallery renders every window of the user-interface library, in
// every state a user can see, to PNG files. Each family of windows lives in
// its own source file here and registers itself with one line:
//
//   QM_GALLERY_FAMILY("progress", render_progress);
//
// The renderer drives the library through its entry points (and, where a
// user would, through clicks and menus) and saves a picture per state.

#include <filesystem>
#include <string>

#include "form_harness.h"

class QWidget;

namespace qm::gallery {

struct gallery {
  tools::form_harness& library;
  int language;                          // 0 Chinese, 1 English
  std::string language_tag;              // "zh" or "en"
  std::filesystem::path out_dir;
  std::filesystem::path documents_dir;   // the user's documents folder
  int failures = 0;

  // Saves the window (its caption drawn above its client area) as
  // "<language>_<family>_<state>.png"; counts a failure when it cannot.
  void save(QWidget* window, const std::string& family, const std::string& state);
  // Lets the event loop run for about `milliseconds`.
  void settle(int milliseconds);
  // The library's top-level window of that object name; counts a failure
  // (and gives null) when it is missing.
  QWidget* window(const char* object_name);
};

using family_renderer = void (*)(gallery&);

struct family_registration {
  family_registration(const char* name, family_renderer renderer);
};

#define QM_GALLERY_FAMILY(name, renderer) \
  static const ::qm::gallery::family_registration qm_gallery_family_##renderer(name, renderer)

}  // namespace qm::gallery
