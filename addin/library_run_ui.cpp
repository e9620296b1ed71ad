/*
 * Adapts the pc_sync_ui interface to this add-in: each override forwards to the guarded calls of
 * library_bridge, the language table, the navigation block or the add-in's error display.
 */
#include "library_run_ui.h"

#include "library_bridge.h"
#include "run_errors.h"

std::string library_run_ui::text(int row) { return language_text(row); }

void library_run_ui::set_qumo_window(int kind, int show, void* data) {
  ui_set_qumo_window(static_cast<unsigned>(kind), show, data);
}

void library_run_ui::set_sync_bar(int first, const std::string& text) { ui_set_sync_bar(first, text.c_str()); }

void library_run_ui::set_sync_network(int active) { ui_set_sync_network(active); }

void library_run_ui::set_sync_content(const char* local, const char* server) {
  ui_set_sync_content(local, server);
}

void library_run_ui::run_finished(int kind, int failed) {
  // hand_over_navigation does not set run_finished, so a null member drops the call.
  if (navigation_block().run_finished != nullptr) navigation_block().run_finished(kind, failed);
}

void library_run_ui::show_run_error(pc_sync* run, std::uint32_t code) { ::show_run_error(run, code); }
