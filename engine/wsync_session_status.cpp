#include "wsync_session_status.h"

#include "win32/window.h"
#include "wsync_counters.h"
#include "wsync_events.h"

wSync_session_status::wSync_session_status() { wsync_zero_counter_blocks(); }

wSync_session_status::wSync_session_status(HWND window, DWORD thread_id)
    : window_(window), thread_id_(thread_id) {
  wsync_zero_counter_blocks();
}

void wSync_session_status::set_target(HWND window, DWORD thread_id) {
  window_ = window;
  thread_id_ = thread_id;
}

void wSync_session_status::post(WPARAM event, LPARAM parameter) const {
  if (window_ != nullptr) {
    PostMessageW(window_, WM_WSYNC_EVENT, event, parameter);
  } else {
    PostThreadMessageW(thread_id_, WM_WSYNC_EVENT, event, parameter);
  }
}

void wSync_session_status::init_sent() {
  wsync_zero_counter_blocks();
  post(WSYNC_INIT, 0);
}

void wSync_session_status::slow_sync(int type_bit) { post(WSYNC_SLOW_SYNC, type_bit); }
void wSync_session_status::url_redirected() { post(WSYNC_URL_REDIR, 0); }
void wSync_session_status::auth_accepted() { post(WSYNC_CREDED, 0); }
void wSync_session_status::send_begin() { post(WSYNC_SEND, 0); }
void wSync_session_status::send_end() { post(WSYNC_RECV, 0); }
void wSync_session_status::refresh_required(int type_bit) {
  post(WSYNC_REFRESH_REQUIRED, type_bit);
}
void wSync_session_status::db_accepted(int type_bit) { post(WSYNC_DB_ACCEPTED, type_bit); }

void wSync_session_status::local_db_change(int, int kind, const char*, std::uint32_t, int) {
  wsync_counter_block& block = wsync_local_counts();
  block.count(kind);
  post(WSYNC_LOCAL_COUNTS, reinterpret_cast<LPARAM>(&block));
}

void wSync_session_status::server_db_change(int, int kind, const char*, std::uint32_t, int) {
  wsync_counter_block& block = wsync_server_counts();
  block.count(kind);
  post(WSYNC_SERVER_COUNTS, reinterpret_cast<LPARAM>(&block));
}

void wSync_session_status::device_full(int type_bit) {
  if (device_full_posted_) return;
  device_full_posted_ = true;
  post(WSYNC_DEVICE_FULL, type_bit);
}
