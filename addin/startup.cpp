/*
 * Sets the add-in up when it connects and handles the closing of the main window. initialise
 * resets the run flags, loads the settings, binds both libraries and hands over the callbacks. It
 * then subclasses the active window, shows the wizard on first use, reads the start-up and
 * shut-down flags and may start the background run. main_window_proc then catches WM_CLOSE on that
 * window.
 */
#include "startup.h"

#include <cstdlib>
#include <optional>

#include "addin_state.h"
#include "library_bridge.h"
#include "registry_value.h"
#include "run_objects.h"
#include "settings.h"
#include "win32/process.h"
#include "win32/registry.h"
#include "win32/shell.h"

using qm::pcsync::read_dword;
using qm::pcsync::read_string;
using qm::pcsync::write_dword;

namespace {

// A LanguageCode equal to this value selects language index 0 and any other value selects 1; with
// no value, the index is left as it was.
constexpr DWORD kChineseLanguageCode = 1033;

std::optional<std::uint32_t> read_option_dword(const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kOptionsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  std::optional<std::uint32_t> value = read_dword(key, name);
  RegCloseKey(key);
  return value;
}

void write_option_dword(const char* name, std::uint32_t value) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kOptionsKey, 0, KEY_WRITE, &key) != ERROR_SUCCESS) return;
  write_dword(key, name, value);
  RegCloseKey(key);
}

bool initialise() {
  addin_state& state = addin();
  // Cleared first so that any early return leaves both runs off.
  state.at_startup = 0;
  state.at_shutdown = 0;
  const std::uint32_t first_use = read_option_dword("FirstUse").value_or(0);
  if (const std::optional<std::uint32_t> code = read_option_dword("LanguageCode")) {
    state.language_index = *code == kChineseLanguageCode ? 0 : 1;
  }
  // The settings block is allocated once and reset on a later connection.
  if (state.settings == nullptr) {
    state.settings = static_cast<account_settings*>(std::calloc(1, sizeof(account_settings)));
    if (state.settings == nullptr) return false;
  } else {
    *state.settings = account_settings{};
  }
  load_settings(*state.settings);
  // A false return here comes before the window is subclassed or any run is made.
  if (!bind_libraries()) return false;
  if (!hand_over_navigation()) return false;

  HWND window = GetActiveWindow();
  if (window != nullptr) {
    state.main_window = window;
    // SetWindowLongPtrW returns the old procedure, and main_window_proc forwards every other
    // message to it.
    state.previous_window_proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&main_window_proc)));
  }
  if (first_use != 0) {
    // The flag is cleared before the wizard opens, so the wizard opens at only one start.
    write_option_dword("FirstUse", 0);
    ui_set_qumo_window(WINDOW_WIZARD, 1, state.settings);
  }
  state.at_startup = read_option_dword("AtStartUp").value_or(0);
  state.at_shutdown = read_option_dword("AtShutDown").value_or(0);

  pc_sync_background* run = background_run();
  // Without a usable background run, both flags are cleared, so closing the window starts nothing
  // either.
  if (run == nullptr || run->status() != PC_SYNC_OK) {
    state.at_startup = 0;
    state.at_shutdown = 0;
    return true;
  }
  if (state.at_startup != 0) run->start_with_retries(*state.settings);
  return true;
}

}  // namespace

bool startup_initialisation() {
  try {
    return initialise();
  } catch (...) {
    // Any exception still reports success to the caller.
    return true;
  }
}

LRESULT CALLBACK main_window_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  addin_state& state = addin();
  // Only WM_CLOSE is handled, and it is never passed on, so the previous procedure never closes
  // the window itself.
  if (message != WM_CLOSE) return CallWindowProcW(state.previous_window_proc, window, message, wParam, lParam);
  ShowWindow(window, SW_HIDE);
  if (state.at_shutdown != 0) {
    if (pc_sync_background* run = background_run()) run->start_with_retries(*state.settings);
  }
  pc_sync::set_exit_after_run(true);
  // While a run is still going, the process is not ended here.
  if (pc_sync::current_run() == nullptr) ExitProcess(0);
  return 0;
}
