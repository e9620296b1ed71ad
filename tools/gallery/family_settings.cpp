// The settings dialog on each of its four tabs, filled from a remembered
// account and from a fresh record without one.

#include <QTabWidget>
#include <QWidget>
#include <cstring>

#include "gallery.h"
#include "qm_service_defaults.h"
#include "qm_text_field.h"

namespace qm::gallery {

namespace {

account_settings filled_record() {
  account_settings r;
  std::memset(&r, 0, sizeof r);
  copy_text_field(r.user, "13800138000");
  copy_text_field(r.password, "secret");
  copy_text_field(r.address, kQmDefaultSyncUrl);
  copy_text_field(r.contacts_database, "cont");
  copy_text_field(r.calendar_database, "cal");
  copy_text_field(r.tasks_database, "task");
  r.port = 80;
  r.sync_mode = 201;
  r.auto_save = 1;
  r.sync_contacts = 1;
  r.sync_calendar = 1;
  r.sync_tasks = 0;
  return r;
}

account_settings empty_record() {
  account_settings r;
  std::memset(&r, 0, sizeof r);
  r.sync_mode = 200;
  return r;
}

void render_settings(gallery& g) {
  // The dialog keeps the record's address, so each must outlive the shot.
  static account_settings records[] = {filled_record(), empty_record()};
  const char* const states[] = {"filled", "empty"};
  for (int r = 0; r < 2; ++r) {
    g.library.set_qumo_window(WINDOW_SETTINGS, 1, &records[r]);
    QWidget* window = g.window("Form2");
    if (!window) return;
    auto* tabs = window->findChild<QTabWidget*>("PageControl1");
    if (!tabs) {
      ++g.failures;
      return;
    }
    for (int tab = 0; tab < tabs->count(); ++tab) {
      tabs->setCurrentIndex(tab);
      g.settle(50);
      g.save(window, "settings", std::to_string(r + 1) + "_" + states[r] + "_tab" + std::to_string(tab + 1));
    }
    tabs->setCurrentIndex(0);
    g.library.set_qumo_window(WINDOW_SETTINGS, 0, nullptr);
  }
}

}  // namespace

QM_GALLERY_FAMILY("settings", render_settings);

}  // namespace qm::gallery
