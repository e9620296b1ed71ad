// The first-use wizard: each page, the registration page in each of its
// validation states, the account page filled from a remembered account,
// backup and restore under way, failed and done.

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>
#include <cstring>

#include "gallery.h"
#include "qm_text_field.h"
#include "win32/registry.h"

namespace qm::gallery {

namespace {

// Gives null and counts a failure when no descendant has that object name, so a renamed widget
// fails the run instead of silently skipping a state.
template <typename T = QWidget>
T* child(gallery& g, QWidget* window, const char* name) {
  T* found = window->findChild<T*>(QLatin1String(name));
  if (!found) ++g.failures;
  return found;
}

void click(gallery& g, QWidget* window, const char* name) {
  // A missing widget, or one that is not a button, counts a failure through child and nothing is
  // clicked.
  if (auto* button = child<QAbstractButton>(g, window, name)) button->click();
}

// The step pictures are labels that take a click.
void press_step(gallery& g, QWidget* window, const char* name) {
  QWidget* step = child(g, window, name);
  if (!step) return;
  const QPointF centre(step->width() / 2.0, step->height() / 2.0);
  // Only a release is sent, with no press before it, so the step must act on the release alone.
  // The centre is also mapped to global coordinates for the event.
  QMouseEvent release(QEvent::MouseButtonRelease, centre, step->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(step, &release);
}

void type(gallery& g, QWidget* window, const char* name, const QString& text) {
  // setText replaces the whole text at once, which is enough to trigger checks that run on every
  // change.
  if (auto* edit = child<QLineEdit>(g, window, name)) edit->setText(text);
}

void write_last_sync(const char* when) {
  HKEY key = nullptr;
  // This writes to the current user's key in the private registry that gallery_main sets up. If
  // the key cannot be opened, nothing changes and no failure is counted.
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Qumo\\Office Outlook", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &key, nullptr) != ERROR_SUCCESS) {
    return;
  }
  if (when) {
    // The size includes the terminating NUL, as REG_SZ values require.
    RegSetValueExA(key, "LastSyncTime", 0, REG_SZ, reinterpret_cast<const BYTE*>(when),
                   static_cast<DWORD>(std::strlen(when) + 1));
  } else {
    // A null time removes the value, so the backup page shows the never-run state.
    RegDeleteValueA(key, "LastSyncTime");
  }
  RegCloseKey(key);
}

void render_wizard(gallery& g) {
  tools::form_harness& ui = g.library;
  // The window is given the record's address, so the record is static to outlive this call. It is
  // zeroed on every call, so each language starts blank.
  static account_settings fresh;
  std::memset(&fresh, 0, sizeof fresh);
  write_last_sync(nullptr);
  ui.set_qumo_window(WINDOW_WIZARD, 1, &fresh);
  QWidget* window = g.window("Form4");
  if (!window) return;
  // The 60 ms settle lets the window repaint after each change before it is grabbed.
  auto shot = [&](const std::string& state) {
    g.settle(60);
    g.save(window, "wizard", state);
  };
  shot("0_welcome");
  click(g, window, "Button3");
  shot("1_terms");
  click(g, window, "Button1");
  shot("2_registration_empty");

  // The e-mail check runs as the user types.
  type(g, window, "Edit6", "13912345678");
  // Fields are corrected one at a time, so each shot shows exactly one failing check: an address
  // without a domain, a five-character password, then a confirmation that differs.
  type(g, window, "Edit1", "someone@example");
  shot("2_registration_email_wrong");
  type(g, window, "Edit1", "someone@example.com");
  type(g, window, "Edit2", "abc12");
  shot("2_registration_password_short");
  type(g, window, "Edit2", "abc12345");
  type(g, window, "Edit3", "abc1234");
  shot("2_registration_confirmation_wrong");
  type(g, window, "Edit3", "abc12345");
  if (auto* zones = child<QComboBox>(g, window, "ComboBox1")) zones->setCurrentIndex(48);
  shot("2_registration_ready");

  // An existing account, then the backup page before any run.
  press_step(g, window, "step2");
  // This record is static for the same reason as fresh and is handed over while the window is
  // already open.
  static account_settings remembered;
  std::memset(&remembered, 0, sizeof remembered);
  copy_text_field(remembered.user, "10000042");
  copy_text_field(remembered.password, "secret99");
  remembered.auto_save = 1;
  ui.set_qumo_window(WINDOW_WIZARD, 1, &remembered);
  click(g, window, "Button4");
  shot("3_account_filled");
  click(g, window, "Button6");
  shot("4_backup_first");

  // The time is written before the step is pressed, so the page reads it when it is shown.
  write_last_sync("2026-12-13 09:30:00");
  press_step(g, window, "step3");
  shot("4_backup_last_sync");
  click(g, window, "BitBtn1");
  ui.set_bar(45, ui.text(45).c_str());
  g.settle(120);
  shot("4_backup_running");
  // The callback may be unset, so it is checked first. The shot names pair 1 with a failed run and
  // 0 with a finished one.
  if (ui.block().run_finished) ui.block().run_finished(RUN_BACKUP, 1);
  shot("4_backup_failed");
  // A second click starts a new run, which this time completes.
  click(g, window, "BitBtn1");
  ui.set_bar(100, ui.text(41).c_str());
  if (ui.block().run_finished) ui.block().run_finished(RUN_BACKUP, 0);
  shot("6_backup_done");

  press_step(g, window, "step4");
  shot("5_restore");
  click(g, window, "Button9");
  ui.set_bar(60, ui.text(45).c_str());
  g.settle(120);
  shot("5_restore_running");
  if (ui.block().run_finished) ui.block().run_finished(RUN_RESTORE, 1);
  shot("5_restore_failed");
  click(g, window, "Button9");
  if (ui.block().run_finished) ui.block().run_finished(RUN_RESTORE, 0);
  shot("7_restore_done");
  click(g, window, "Button12");
}

}  // namespace

// Families run in name order, so this one comes after setup.
QM_GALLERY_FAMILY("wizard", render_wizard);

}  // namespace qm::gallery
