/*
 * Holds the library's seven windows and the add-in's callbacks as function-local statics.
 * ensure_windows builds the windows on the calling thread, first making a QApplication when the
 * process has none. After building them it copies the pointers into the exported cells (_Form2 and
 * the rest), so readers of those cells see the same objects as forms(). run_finished reaches the
 * wizard only after the windows exist.
 */
#include "form_library.h"

#include <QApplication>
#include <QThread>

#include "about_box.h"
#include "contact_form.h"
#include "error_report_form.h"
#include "settings_form.h"
#include "exported_cells.h"
#include "message_box_dialog.h"
#include "sync_form.h"
#include "sync_log_form.h"
#include "wizard_form.h"

const char* (*__GetLanguageString)(int language, int row) = nullptr;
int* __LanguageIndex = nullptr;
QWidget* _Form2 = nullptr;
QWidget* _Form4 = nullptr;
QWidget* _SyncForm = nullptr;
QWidget* _SyncLog = nullptr;
QWidget* _AboutBox = nullptr;
QWidget* _Form5 = nullptr;
QWidget* _Form9 = nullptr;

namespace qm::ui {

namespace {

// Set before the windows are built, so a call to ensure_windows from inside a window's constructor
// returns true instead of building a second set.
bool windows_exist = false;

// The host's application when it has one; otherwise one of our own, made on
// the calling thread and kept for the life of the process.
bool ensure_application() {
  if (!QCoreApplication::instance()) {
    static int argc = 1;
    static char name[] = "qm_sync_form";
    static char* argv[] = {name, nullptr};
    // Never deleted; argc and argv are static because QApplication keeps references to them for
    // its whole life.
    new QApplication(argc, argv);
    install_message_box_dialog();
  }
  // False when the existing instance is only a QCoreApplication or the caller is not its thread;
  // widgets cannot be made in either case.
  return qobject_cast<QApplication*>(QCoreApplication::instance()) &&
         QThread::currentThread() == QCoreApplication::instance()->thread();
}

void publish_cells() {
  const form_set& f = forms();
  _Form2 = f.settings;
  _Form4 = f.wizard;
  _SyncForm = f.progress;
  _SyncLog = f.log;
  _AboutBox = f.about;
  _Form5 = f.error_report;
  _Form9 = f.contacts;
}

}  // namespace

form_set& forms() {
  static form_set set;
  return set;
}

navigation_callbacks& callbacks() {
  static navigation_callbacks held;
  return held;
}

bool ensure_windows() {
  if (windows_exist) return true;
  if (!ensure_application()) return false;
  windows_exist = true;
  form_set& f = forms();
  f.settings = new TForm2;
  f.wizard = new TForm4;
  f.progress = new TSyncForm;
  f.log = new TSyncLog;
  f.about = new TAboutBox;
  f.error_report = new TForm5;
  f.contacts = new TForm9;
  publish_cells();
  return true;
}

void run_finished(int kind, int result) {
  // The wizard field is typed as QWidget, so it is cast back; before ensure_windows it is null and
  // the call is dropped.
  if (auto* wizard = static_cast<TForm4*>(forms().wizard)) wizard->run_finished(kind, result);
}

}  // namespace qm::ui
