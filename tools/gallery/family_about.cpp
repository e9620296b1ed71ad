// The about box.

#include <QWidget>

#include "gallery.h"

namespace qm::gallery {

namespace {

void render_about(gallery& g) {
  g.library.set_qumo_window(WINDOW_ABOUT, 1, nullptr);
  QWidget* window = g.window("AboutBox");
  if (!window) return;
  g.settle(50);
  g.save(window, "about", "1_shown");
  window->close();
}

}  // namespace

QM_GALLERY_FAMILY("about", render_about);

}  // namespace qm::gallery
