#pragma once

// The base of every window of the library: a top-level window whose client
// area has a fixed pixel size, with its controls placed at fixed
// coordinates, an optional menu bar above the client area, the library's
// look (Fusion, WenQuanYi Micro Hei 9 pt) whatever the host's style, and
// close meaning hide: a closed window keeps its fields and state for the
// next show.

#include <QWidget>

class QMenuBar;

namespace qm::ui {

class qumo_form : public QWidget {
 public:
  // `name` is the window's object name; the client area is width x height.
  qumo_form(const char* name, int width, int height, Qt::WindowFlags flags);

  // The client area: controls are its children, at the Part's coordinates.
  QWidget* client() const { return client_; }
  // Puts a menu bar above the client area (the window grows by its height).
  void set_menu_bar(QMenuBar* menu_bar);
  // Applies the look to every control made so far and fixes the window's
  // size; each form calls it at the end of its construction.
  void finish_construction();
  // Shows the window centred on the screen the first time, raised after.
  void show_window();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* client_;
  QMenuBar* menu_bar_ = nullptr;
  bool placed_ = false;
};

// The library's font at a pixel size (bold when asked), for the controls
// whose size a Part gives in pixels.
QFont pixel_font(int pixels, bool bold);

}  // namespace qm::ui
