#include "last_sync_time.h"
#include "pc_sync.h"
#include "wsync_events.h"

void pc_sync::report_wizard_run_event(int run_kind, WPARAM code, LPARAM parameter) {
  trace_event(code);
  switch (code) {
    case WSYNC_LOCAL_COUNTS:
    case WSYNC_SERVER_COUNTS:
      show_counts(code, parameter);
      break;
    case WSYNC_FINISH:
      write_run_record(0);
      set_last_sync_time();
      ui().run_finished(run_kind, 0);
      delete_handle(parameter);
      break;
    case WSYNC_ERROR: {
      const std::uint32_t result = record_failure(parameter);
      ui().run_finished(run_kind, 1);
      ui().show_run_error(this, result);
      delete_handle(parameter);
      break;
    }
    default:
      break;
  }
}
