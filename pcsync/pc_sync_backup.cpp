#include "last_sync_time.h"
#include "pc_sync_kinds.h"
#include "wsync_events.h"

void pc_sync_backup::set_modes() { set_all_modes(203); }

void pc_sync_backup::on_event(WPARAM code, LPARAM parameter) {
  report_wizard_run_event(kRunKind, code, parameter);
}
