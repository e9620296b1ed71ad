/*
 * Loads the language and user-interface libraries from paths in the options key and wraps their
 * exports. bind_libraries fills the bound_libraries singleton. hand_over_navigation then gives the
 * user-interface library a callback block kept in this file, and the ui_set_... functions call the
 * bound exports through guarded. language_text needs only GetString and reads the add-in's current
 * language index at each call.
 */
#include "library_bridge.h"

#include <cstring>
#include <optional>

#include "addin_callbacks.h"
#include "addin_state.h"
#include "registry_value.h"
#include "win32/message_box.h"
#include "win32/module.h"
#include "win32/registry.h"

using qm::pcsync::read_dword;
using qm::pcsync::read_string;
using qm::pcsync::write_dword;

namespace {

// A namespace-scope object, so the address handed to _SetNavigation stays valid after
// hand_over_navigation returns.
ui_navigation navigation{};

std::optional<std::string> read_option(const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kOptionsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  std::optional<std::string> value = read_string(key, name);
  RegCloseKey(key);
  // An empty value counts as missing, so a blank path fails in the same way as an absent one.
  if (value && value->empty()) return std::nullopt;
  return value;
}

void box(const char* text) { MessageBoxA(nullptr, text, nullptr, MB_OK); }

void guard_failed(const char* function) {
  const std::string text = std::string("function \"") + function + "()\" load failure!";
  MessageBoxA(nullptr, text.c_str(), "Error", MB_OK | MB_ICONERROR);
}

// Calls `call` through `entry`; a missing entry or any failure of the call
// shows the guard's box.
template <class Function, class... Arguments>
void guarded(Function entry, const char* name, Arguments... arguments) {
  if (entry == nullptr) {
    guard_failed(name);
    return;
  }
  // Any exception the entry throws is caught here and turned into the same box, so it never
  // reaches the caller.
  try {
    entry(arguments...);
  } catch (...) {
    guard_failed(name);
  }
}

template <class Function>
void bind_entry(HMODULE library, const char* export_name, Function& out) {
  out = reinterpret_cast<Function>(GetProcAddress(library, export_name));
  if (out == nullptr) {
    // "The DLL file is damaged", then the name without its underscore.
    std::u16string text = u"DLL文件已损坏\r\n";
    for (const char* at = export_name + 1; *at != '\0'; ++at) text += static_cast<char16_t>(*at);
    MessageBoxW(nullptr, text.c_str(), nullptr, MB_OK);
  }
}

}  // namespace

bound_libraries& bound() {
  static bound_libraries libraries;
  return libraries;
}

void reset_bindings() {
  bound() = bound_libraries{};
  navigation = ui_navigation{};
}

bool bind_libraries() {
  bound_libraries& lib = bound();
  const std::optional<std::string> language_path = read_option("LanguagePath");
  if (!language_path) {
    box("dll file 'language.dll' load failure!");
    return false;
  }
  HMODULE language = LoadLibraryA(language_path->c_str());
  // A library that fails to load leaves get_string null, so a bad path and a missing export show
  // the same box.
  lib.get_string = language ? reinterpret_cast<GetStringFunction>(GetProcAddress(language, "GetString")) : nullptr;
  if (lib.get_string == nullptr) {
    box("function GetLanguageString() load failure!");
    return false;
  }
  // GetString is bound before this step because the remaining failure messages are language rows
  // read through it.
  const std::optional<std::string> ui_path = read_option("DllPath");
  if (!ui_path) {
    box(language_text(48).c_str());
    return false;
  }
  HMODULE ui = LoadLibraryA(ui_path->c_str());
  if (ui == nullptr) {
    box(language_text(49).c_str());
    return false;
  }
  // Each missing export is reported here and left null; the guarded wrappers then report it again
  // at each use.
  bind_entry(ui, kSetNavigationExport, lib.set_navigation);
  bind_entry(ui, kSetQumoWindowExport, lib.set_qumo_window);
  bind_entry(ui, kSetBarExport, lib.set_bar);
  bind_entry(ui, kSetSyncNetworkExport, lib.set_sync_network);
  bind_entry(ui, kSetSyncBarExport, lib.set_sync_bar);
  bind_entry(ui, kSetSyncContentExport, lib.set_sync_content);
  return true;
}

bool hand_over_navigation() {
  navigation = ui_navigation{};
  navigation.start_run = &start_run;
  navigation.registration_done = &registration_done;
  navigation.save_settings = &save_settings;
  navigation.send_invitations = &send_invitations;
  navigation.get_string = bound().get_string;
  // A pointer, not a copy, so the library sees later changes of the language index.
  navigation.language = &addin().language_index;
  // The block is filled even when the entry point is missing, so navigation_block still returns
  // the callbacks.
  if (bound().set_navigation == nullptr) return false;
  try {
    return bound().set_navigation(&navigation) != 0;
  } catch (...) {
    return false;
  }
}

ui_navigation& navigation_block() { return navigation; }

std::string language_text(int row) {
  if (bound().get_string == nullptr) return {};
  const char* text = bound().get_string(addin().language_index, row);
  // A null row pointer becomes an empty string.
  return text != nullptr ? text : "";
}

void ui_set_qumo_window(unsigned kind, int show, void* data) {
  guarded(bound().set_qumo_window, "SetQumoWindow", kind, show, data);
}

void ui_set_sync_bar(int first, const char* text) { guarded(bound().set_sync_bar, "SetSyncBar", first, text); }

void ui_set_sync_network(int state) { guarded(bound().set_sync_network, "SetSyncNetwork", state); }

void ui_set_sync_content(const char* local, const char* server) {
  guarded(bound().set_sync_content, "SetSyncContent", local, server);
}
