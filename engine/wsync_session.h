#pragma once

// The HTTP exchanges of one synchronisation run: each response body goes to
// the run, each message the run answers with is posted, on the same
// connection while the server keeps it and the host stays, on a new one
// otherwise, until the run is over. The end is posted to the owner as
// WM_WSYNC_EVENT with WSYNC_FINISH or WSYNC_ERROR.

#include <cstdint>

#include "whttp_session.h"
#include "win32/types.h"
#include "wsock_dump.h"
#include "wsync_run.h"
#include "wsync_session_status.h"

// The request record of WSOCK_ADD_SYNC.
struct wsync_add_request {
  HWND owner_window = nullptr;  // null: post to owner_thread
  DWORD owner_thread = 0;
  wsync_run* run = nullptr;
  // The session deletes the run object after the final event.
  bool owns_run = false;
  LPARAM value = 0;
};

// Re-sends of one message whose reply was not SyncML before the run fails.
constexpr int WSYNC_MAX_RESENDS = 3;

class wSync_session final : public wHttp_session {
 public:
  explicit wSync_session(const wsync_add_request& record);
  ~wSync_session() override;

  void on_writable() override;
  void on_readable(const unsigned char* bytes, std::uint32_t count) override;
  void on_peer_closed() override;
  void fail(std::uint32_t code) override;
  void finish() override;

 private:
  // Takes the run's next message: the URL again, then the request.
  void next_message(const wsync_buffer* message, bool keep_alive);
  void response_complete();

  wsync_run* run_ = nullptr;
  bool owns_run_ = false;
  bool begun_ = false;
  bool finished_ = false;
  int resends_ = 0;
  LPARAM value_ = 0;
  wSync_session_status status_;
  wsock_dump_file dump_;
};

// Hands a run to the socket worker; the owner window (or, without one, the
// calling thread) receives its events and the final WSYNC_FINISH or
// WSYNC_ERROR. Returns 0; non-zero when the worker is not available, and
// then nothing was started (an owned run is deleted).
int wsock_start_run(HWND owner, wsync_run* run, bool owns_run, LPARAM value);
