#include "last_sync_time.h"
#include "pc_sync_kinds.h"
#include "wsync_events.h"

void pc_sync_general::set_modes() {
  const std::uint32_t mode = configured_mode();
  set_all_modes(mode >= 200 && mode <= 206 ? mode : 201);
}

void pc_sync_general::on_event(WPARAM code, LPARAM parameter) {
  if (code != WSYNC_URL_REDIR) trace_event(code);
  switch (code) {
    case WSYNC_INIT:
      ui().set_qumo_window(kProgressWindow, 1, nullptr);
      ui().set_sync_network(0);
      ui().set_sync_bar(10, ui().text(42));
      break;
    case WSYNC_CREDED:
      ui().set_sync_bar(0, ui().text(43));
      break;
    case WSYNC_SEND:
      ui().set_sync_bar(0, ui().text(44));
      ui().set_sync_network(0);
      break;
    case WSYNC_RECV:
      ui().set_sync_bar(0, ui().text(45));
      ui().set_sync_network(1);
      break;
    case WSYNC_LOCAL_COUNTS:
    case WSYNC_SERVER_COUNTS:
      show_counts(code, parameter);
      break;
    case WSYNC_FINISH:
      write_run_record(0);
      ui().set_sync_bar(0, ui().text(41));
      ui().set_qumo_window(kProgressWindow, 0, nullptr);
      set_last_sync_time();
      delete_handle(parameter);
      break;
    case WSYNC_ERROR: {
      const std::uint32_t result = record_failure(parameter);
      ui().set_sync_bar(0, ui().text(50));
      ui().set_qumo_window(kProgressWindow, 0, nullptr);
      ui().show_run_error(this, result);
      delete_handle(parameter);
      break;
    }
    default:
      break;
  }
}
