#include "last_sync_time.h"
#include "pc_sync_kinds.h"
#include "wsync_events.h"

void pc_sync_comeback::set_modes() { set_all_modes(201); }

void pc_sync_comeback::on_event(WPARAM code, LPARAM parameter) {
  report_wizard_run_event(kRunKind, code, parameter);
}
