#include "addin_state.h"

#include "library_run_ui.h"

addin_state& addin() {
  static addin_state* state = new addin_state;  // lives until the process ends
  return *state;
}

pc_sync_ui& addin_run_ui() {
  static library_run_ui* ui = new library_run_ui;
  return *ui;
}
