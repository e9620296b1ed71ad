#pragma once

// The engine's run handle as the run of a socket session, and start_sync,
// the one call by which the run driver hands a configured handle to the
// socket worker.

#include "win32/types.h"
#include "wsync_run.h"

class wsync_handle;

class wsync_handle_run final : public wsync_run {
 public:
  explicit wsync_handle_run(wsync_handle* handle) : handle_(handle) {}

  void set_status_handle(wsync_status_handle* status) override;
  const wsync_buffer* begin() override;
  const wsync_buffer* respond(const unsigned char* body, std::uint32_t length) override;
  void end() override;
  const char* server_url() const override;
  std::uint32_t last_error() const override;
  void set_transport_error(std::uint32_t code) override;
  // The handle, which the receiver of the final event deletes.
  LPARAM final_parameter() override;
  void discard() override;

 private:
  wsync_handle* handle_;
  // The account's own status handle, back in place when the run ends.
  wsync_status_handle* account_status_ = nullptr;
};

// Hands `handle` to the socket worker. Its events, and at the end
// WSYNC_FINISH or WSYNC_ERROR with the handle itself, are posted to `owner`
// (or, without a window, to the calling thread); from the final event on
// the receiver owns the handle and deletes it. Returns 0; non-zero only
// when the worker is not available, and then the caller keeps the handle.
int start_sync(HWND owner, wsync_handle* handle, LPARAM value);
