#pragma once

// One HTTP/1.1 exchange on the socket worker: connect, send the request,
// parse the response, and report the result to the owner window or thread
// with WM_WHTTP_DONE.

#include <cstdint>

#include "whttp_parser.h"
#include "whttp_request.h"
#include "whttp_response.h"
#include "win32/types.h"
#include "wsock_session.h"
#include "wsync_buffer.h"
#include "wsync_url.h"

// HTTP session states.
enum whttp_state : int {
  HTTP_UNCONNECTED = 0,    // no connection; the worker connects on its next pass
  HTTP_RESEND = 1,         // connected; the request is to be sent (again) on this connection
  HTTP_CONNECTED = 2,      // connection started; the request is being sent
  HTTP_SENT = 3,           // the request was sent in full
  HTTP_WAITING = 4,        // waiting for the response
  HTTP_READING = 5,        // counts as waiting; not entered
  HTTP_COMPLETE = 6,       // the exchange (for a run: the run) completed
  HTTP_FAILED = 7,         // transport failure; the code is in the connection result
  HTTP_ENGINE_FAILED = 8,  // the run ended with an engine error
};

// What an exchange gives its owner (lParam of WM_WHTTP_DONE). The owner
// owns it from then on and releases it with whttp_result_release().
struct whttp_result {
  whttp_response response;
  wsync_buffer body;
  LPARAM value = 0;         // the caller's value, handed back
  std::uint32_t error = 0;  // transport code when the exchange failed
};

// The request record of WSOCK_ADD_HTTP.
struct whttp_add_request {
  HWND owner_window = nullptr;  // null: post to owner_thread
  DWORD owner_thread = 0;
  const char* url = nullptr;
  int accept_kind = 0;
  const unsigned char* body = nullptr;  // null: GET
  std::uint32_t body_length = 0;
  int body_kind = 0;
  // The body was allocated with std::malloc and passes to the session.
  bool owns_body = false;
  LPARAM value = 0;
};

void whttp_result_release(whttp_result* result);

// The inactivity limit of every session, 60000 ms unless a test sets it.
void wsock_set_inactivity_timeout(DWORD milliseconds);
DWORD wsock_inactivity_timeout();

class wHttp_session : public wSock_session {
 public:
  // A session that cannot start (bad URL, no memory) is created failed, so
  // its owner still hears of it.
  explicit wHttp_session(const whttp_add_request& record);
  ~wHttp_session() override;

  bool is_idle() const override;
  bool is_done() const override;
  bool is_reading() const override;
  bool is_writing() const override;
  int* socket() override;
  void connect() override;
  void on_writable() override;
  void on_readable(const unsigned char* bytes, std::uint32_t count) override;
  void on_peer_closed() override;
  void fail(std::uint32_t code) override;
  void finish() override;
  bool timed_out(DWORD now) const override;
  void touch(DWORD now) override;
  void on_timeout() override;

  whttp_state state() const { return state_; }

 protected:
  // For sessions that set themselves up.
  wHttp_session();

  // Sends what the socket takes; touches the session when bytes moved.
  // WHTTP_REQUEST_PENDING, _SENT or _SEND_ERROR.
  int send_request();
  // Feeds the parser. WHTTP_FEED_* result.
  int feed(const unsigned char* bytes, std::uint32_t count);
  // Starts the parser over on the connection result.
  void reset_parser();
  void close_socket();
  bool accepts_bytes() const;

  wsync_url url_;
  whttp_result* result_ = nullptr;
  whttp_request request_;
  whttp_parser parser_;
  int socket_ = -1;
  whttp_state state_ = HTTP_UNCONNECTED;
  std::uint32_t last_result_ = 0;
  HWND owner_window_ = nullptr;
  DWORD owner_thread_ = 0;
  DWORD last_activity_ = 0;
};
