#pragma once

// The run objects' status handlers speak to the user-interface library
// through this: the guarded exports, the language table, the library's
// run-finished callback and the add-in's error display.

#include "pc_sync_ui.h"

class library_run_ui final : public pc_sync_ui {
 public:
  std::string text(int row) override;
  void set_qumo_window(int kind, int show, void* data) override;
  void set_sync_bar(int first, const std::string& text) override;
  void set_sync_network(int active) override;
  void set_sync_content(const char* local, const char* server) override;
  void run_finished(int kind, int failed) override;
  void show_run_error(pc_sync* run, std::uint32_t code) override;
};
