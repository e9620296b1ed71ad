#pragma once

// The status handle embedded in every socket session: it turns the session's
// calls into WM_WSYNC_EVENT messages posted to the run driver's window, or to
// its thread when no window is set.

#include "win32/types.h"
#include "wsync_status_handle.h"

class wSync_session_status final : public wsync_status_handle {
 public:
  // Zeroes both counter blocks.
  wSync_session_status();
  wSync_session_status(HWND window, DWORD thread_id);

  void set_target(HWND window, DWORD thread_id);
  HWND window() const { return window_; }
  DWORD thread_id() const { return thread_id_; }

  void init_sent() override;
  void slow_sync(int type_bit) override;
  void url_redirected() override;
  void auth_accepted() override;
  void send_begin() override;
  void send_end() override;
  void refresh_required(int type_bit) override;
  void db_accepted(int type_bit) override;
  void local_db_change(int type_bit, int kind, const char* id, std::uint32_t id_length,
                       int status) override;
  void server_db_change(int type_bit, int kind, const char* id, std::uint32_t id_length,
                        int status) override;
  void device_full(int type_bit) override;

 private:
  void post(WPARAM event, LPARAM parameter) const;

  HWND window_ = nullptr;
  DWORD thread_id_ = 0;
  bool device_full_posted_ = false;
};
