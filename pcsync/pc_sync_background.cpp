#include <string>

#include "last_sync_time.h"
#include "pc_sync_kinds.h"
#include "win32/message_box.h"
#include "wsync_events.h"

namespace {

// "An error occurred during the automatic synchronisation, please
// synchronise by hand. Error code: ..."
std::u16string failure_text(std::uint32_t code) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08x", code);
  std::u16string text = u"自动同步时出错,请手动进行数据同步.\r\n\r\n错误代码: ";
  for (const char* at = hex; *at != '\0'; ++at) text += static_cast<char16_t>(*at);
  return text;
}

}  // namespace

std::uint32_t pc_sync_background::start_with_retries(const account_settings& account) {
  set_status(PC_SYNC_OK);
  retries_left_ = kAttempts;
  return start(account);
}

void pc_sync_background::set_modes() { set_all_modes(200); }

void pc_sync_background::on_event(WPARAM code, LPARAM parameter) {
  trace_event(code);
  switch (code) {
    case WSYNC_FINISH:
      write_run_record(0);
      set_last_sync_time();
      delete_handle(parameter);
      retries_left_ = 0;
      break;
    case WSYNC_ERROR: {
      const std::uint32_t result = record_failure(parameter);
      MessageBoxW(nullptr, failure_text(result).c_str(), u"Qumo-Sync OfficeOutlook", MB_OK);
      delete_handle(parameter);
      if (--retries_left_ > 0) {
        set_status(PC_SYNC_OK);
        const account_settings account = started_account();
        start(account);
      }
      break;
    }
    default:
      break;
  }
}
