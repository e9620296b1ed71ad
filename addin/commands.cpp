/*
 * Turns menu sink numbers into actions and starts the general synchronisation run. run_command
 * sends each sink to a confirmation box, a window of the user-interface library, the help file,
 * the registration page or the recommend command. start_general_run makes or reuses the general
 * run object through general_run and reports how it failed.
 */
#include "commands.h"

#include <optional>
#include <string>

#include "addin_state.h"
#include "invitations.h"
#include "library_bridge.h"
#include "qm_service_hosts.h"
#include "registry_value.h"
#include "run_errors.h"
#include "run_objects.h"
#include "win32/file.h"
#include "win32/message_box.h"
#include "win32/registry.h"
#include "win32/shell.h"

using qm::pcsync::read_dword;
using qm::pcsync::read_string;
using qm::pcsync::write_dword;

namespace {

// Only OK starts the run; Cancel or closing the box does nothing.
void synchronise() {
  // "Are you sure you want to synchronise?"
  if (MessageBoxW(nullptr, u"你确定要进行同步吗?", u"提示", MB_OKCANCEL) == IDOK) start_general_run();
}

void open_help() {
  std::optional<std::string> path;
  HKEY key = nullptr;
  // Without the options key or its "HelpPath" value, the help-missing box is shown; a path that is
  // set but names no existing file opens nothing and shows nothing.
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kOptionsKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    path = read_string(key, "HelpPath");
    RegCloseKey(key);
  }
  if (!path) {
    MessageBoxW(nullptr, u"找不到帮助文件", u"提示", MB_OK);  // "help file not found"
    return;
  }
  if (qm::platform::FileExists(*path)) ShellExecuteA(nullptr, nullptr, path->c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void open_registration_page() {
  const std::string url = std::string("http://" QM_WEB_HOST) + kRegistrationPage;
  ShellExecuteA(nullptr, nullptr, url.c_str(), nullptr, nullptr, SW_SHOW);
}

}  // namespace

void start_general_run() {
  addin_state& state = addin();
  // Must be read before general_run(), which creates the object when it is absent.
  const bool existed = state.general_run != nullptr;
  pc_sync_general* run = general_run();
  if (run == nullptr) {
    MessageBoxA(nullptr, language_text(46).c_str(), nullptr, MB_OK | MB_ICONERROR);
    return;
  }
  // A reused object keeps the status of its last run, so it is reset; a new one keeps the status
  // its construction set, which is checked below.
  if (existed) run->set_status(PC_SYNC_OK);
  if (run->status() == PC_SYNC_OK) {
    const std::uint32_t status = run->start(*state.settings);
    if (status != PC_SYNC_OK) show_run_error(run, status);
    return;
  }
  // A failure while the object was made: internal failures are reported.
  if ((run->status() & 0xFF000000u) == 0x01000000u) build_error_report(run, run->status());
}

void run_command(int sink, _Application* application) {
  addin_state& state = addin();
  switch (sink) {
    case 1:
    case 7:
      synchronise();
      break;
    case 2:
      ui_set_qumo_window(WINDOW_WIZARD, 1, state.settings);
      break;
    case 5:
      ui_set_qumo_window(WINDOW_SETTINGS, 1, state.settings);
      break;
    case 6:
      ui_set_qumo_window(WINDOW_LOG, 1, nullptr);
      break;
    case 8:
      open_registration_page();
      break;
    case 9:
      open_help();
      break;
    case 10:
      ui_set_qumo_window(WINDOW_ABOUT, 1, nullptr);
      break;
    case 11:
      if (application != nullptr) recommend_to_friends(application);
      break;
    // Sinks 3, 4 and any other number come here and do nothing.
    default:
      break;
  }
}
