// The progress window: just started, in the middle of a run (receiving,
// with counts), finished, and failed.

#include <QWidget>

#include "gallery.h"

namespace qm::gallery {

namespace {

void render_progress(gallery& g) {
  tools::form_harness& ui = g.library;
  ui.set_qumo_window(WINDOW_PROGRESS, 1, nullptr);
  QWidget* window = g.window("SyncForm");
  if (!window) return;
  // Let the tip scroll into the strip, as a user sees it a few seconds in.
  tools::fire_timer(window, "Timer2", 400);
  g.settle(200);
  g.save(window, "progress", "1_started");

  ui.set_sync_network(0);
  ui.set_sync_bar(10, ui.text(42).c_str());
  ui.set_sync_bar(0, ui.text(44).c_str());
  ui.set_sync_content(ui.counter_text(12).c_str(), nullptr);
  ui.set_sync_bar(0, ui.text(45).c_str());
  ui.set_sync_network(1);
  ui.set_sync_content(nullptr, ui.counter_text(37).c_str());
  g.settle(300);
  g.save(window, "progress", "2_receiving");

  ui.set_sync_bar(0, ui.text(41).c_str());
  ui.set_qumo_window(WINDOW_PROGRESS, 0, nullptr);
  g.settle(50);
  g.save(window, "progress", "3_finished");

  // A second run that fails after sending.
  ui.set_qumo_window(WINDOW_PROGRESS, 1, nullptr);
  tools::fire_timer(window, "Timer2", 400);
  ui.set_sync_network(0);
  ui.set_sync_bar(0, ui.text(44).c_str());
  ui.set_sync_content(ui.counter_text(3).c_str(), nullptr);
  ui.set_sync_bar(0, ui.text(50).c_str());
  ui.set_qumo_window(WINDOW_PROGRESS, 0, nullptr);
  g.settle(50);
  g.save(window, "progress", "4_failed");
  tools::fire_timer(window, "Timer1", 50);
}

}  // namespace

QM_GALLERY_FAMILY("progress", render_progress);

}  // namespace qm::gallery
