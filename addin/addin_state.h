#pragma once

// The add-in's process-wide state, set up when the mail client connects it:
// the application object, the module, the settings record shared with the
// user-interface library, the language index, the start-up and shut-down
// options, the four run objects and the main window's previous procedure.

#include <memory>

#include "com/com_ptr.h"
#include "pc_sync_kinds.h"
#include "qm_settings_record.h"
#include "win32/window.h"

class library_run_ui;

struct addin_state {
  CComPtr<IDispatch> application;
  HINSTANCE module_instance = nullptr;
  // Allocated zeroed at connection and kept for the life of the process: the
  // user-interface library holds its address.
  account_settings* settings = nullptr;
  // 0 Chinese, 1 English; the user-interface library reads it through its
  // address.
  int language_index = 1;
  DWORD at_startup = 0;
  DWORD at_shutdown = 0;
  std::unique_ptr<pc_sync_background> background_run;
  std::unique_ptr<pc_sync_general> general_run;
  std::unique_ptr<pc_sync_backup> backup_run;
  std::unique_ptr<pc_sync_comeback> restore_run;
  HWND main_window = nullptr;
  WNDPROC previous_window_proc = nullptr;
};

addin_state& addin();

// The calls the run objects' status handlers make, bound to the library.
pc_sync_ui& addin_run_ui();

// The options key "Software\Qumo\Office Outlook" under HKEY_CURRENT_USER.
inline constexpr char kOptionsKey[] = "Software\\Qumo\\Office Outlook";
