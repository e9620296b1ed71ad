#pragma once

// The run that a wSync_session carries over HTTP, as the session sees it:
// the first message, the next message for each response body, the end, the
// URL to post to and the run's result code. The engine's run handle is
// bound to it by wsync_handle_run; tests bind scripted runs.

#include <cstdint>

#include "win32/types.h"
#include "wsync_buffer.h"

class wsync_status_handle;

class wsync_run {
 public:
  virtual ~wsync_run() = default;
  // Observer of the run's steps, set before begin().
  virtual void set_status_handle(wsync_status_handle* status) = 0;
  // The first message, or null when it cannot be made.
  virtual const wsync_buffer* begin() = 0;
  // The next message for a response body, or null when the run is over.
  virtual const wsync_buffer* respond(const unsigned char* body, std::uint32_t length) = 0;
  // Ends the run (after begin()).
  virtual void end() = 0;
  // Where the next message goes: the server URL, or the last RespURI.
  virtual const char* server_url() const = 0;
  virtual std::uint32_t last_error() const = 0;
  // Records a transport failure as the run's result code.
  virtual void set_transport_error(std::uint32_t code) = 0;
  // lParam of the final event; from then on the receiver owns what it
  // points to.
  virtual LPARAM final_parameter() = 0;
  // Nobody will receive the final event: release what final_parameter()
  // points to.
  virtual void discard() = 0;
};
