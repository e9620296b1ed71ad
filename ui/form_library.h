#pragma once

// The library's state: the seven windows, created once on the first entry
// point that needs them, and the add-in's callbacks they use.

#include "qm_ui_navigation.h"

class QWidget;

namespace qm::ui {

class TForm2;
class TForm5;
class TForm9;
class TSyncForm;
class TSyncLog;
class TAboutBox;

// The windows in their order of creation. A window not built yet is null.
struct form_set {
  TForm2* settings = nullptr;       // _Form2
  QWidget* wizard = nullptr;        // _Form4
  TSyncForm* progress = nullptr;    // _SyncForm
  TSyncLog* log = nullptr;          // _SyncLog
  TAboutBox* about = nullptr;       // _AboutBox
  TForm5* error_report = nullptr;   // _Form5
  TForm9* contacts = nullptr;       // _Form9
};

form_set& forms();

// The callbacks the add-in handed over with _SetNavigation (all null
// before it).
struct navigation_callbacks {
  void (*start_run)(int kind, account_settings* override_settings) = nullptr;
  void (*registration_done)(account_settings* settings) = nullptr;
  void (*save_settings)(account_settings* settings) = nullptr;
  void (*send_invitations)(contact_selection* selection) = nullptr;
};

navigation_callbacks& callbacks();

// Creates the windows unless they exist, making the QApplication first when
// the process has none. The windows belong to the calling thread, which
// must be the application's; false (nothing created) when it is not.
bool ensure_windows();

// What the add-in calls when a backup or restore run ends (written into
// ui_navigation.run_finished); the first-use wizard takes it.
void run_finished(int kind, int result);

}  // namespace qm::ui
