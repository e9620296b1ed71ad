#pragma once

// The add-in's side of the two libraries it loads at connection: the
// language library ("LanguagePath", export "GetString") and the
// user-interface library ("DllPath", the six "_Set..." exports). Entry
// points are bound once and never released. Every call into the
// user-interface library goes through a guard: a missing entry point or a
// call that fails shows "function "SetSyncBar()" load failure!" (caption
// "Error") and the caller goes on.

#include <string>

#include "qm_language.h"
#include "qm_ui_navigation.h"

struct bound_libraries {
  GetStringFunction get_string = nullptr;
  SetNavigationFunction set_navigation = nullptr;
  SetQumoWindowFunction set_qumo_window = nullptr;
  SetBarFunction set_bar = nullptr;
  SetSyncNetworkFunction set_sync_network = nullptr;
  SetSyncBarFunction set_sync_bar = nullptr;
  SetSyncContentFunction set_sync_content = nullptr;
};

bound_libraries& bound();

// Binds both libraries by their registry paths, showing the message of the
// first step that fails; false when the language library, "GetString", the
// path of the user-interface library or the library itself is missing. A
// missing user-interface entry point is reported ("DLL文件已损坏\r\n...")
// and left null; binding goes on.
bool bind_libraries();

// Fills the callback block and hands it to _SetNavigation; false when the
// entry point is missing, fails or answers 0.
bool hand_over_navigation();

// The callback block as handed over (run_finished is the library's).
ui_navigation& navigation_block();

// Row `row` of the language table in the add-in's language, in code page
// 936; empty when "GetString" is not bound or the row does not exist.
std::string language_text(int row);

// The guarded calls.
void ui_set_qumo_window(unsigned kind, int show, void* data);
void ui_set_sync_bar(int first, const char* text);
void ui_set_sync_network(int state);
void ui_set_sync_content(const char* local, const char* server);

// Forgets every binding (tests bind again in one process).
void reset_bindings();
