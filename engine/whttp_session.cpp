#include "whttp_session.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "win32/thread.h"
#include "win32/window.h"
#include "wsock_messages.h"
#include "wsock_socket.h"
#include "wsync_result_codes.h"

namespace {
constexpr DWORD kDefaultInactivityTimeout = 60000;
std::atomic<DWORD> g_inactivity_timeout{kDefaultInactivityTimeout};
}  // namespace

void whttp_result_release(whttp_result* result) { delete result; }

void wsock_set_inactivity_timeout(DWORD milliseconds) { g_inactivity_timeout = milliseconds; }
DWORD wsock_inactivity_timeout() { return g_inactivity_timeout; }

wHttp_session::wHttp_session() = default;

wHttp_session::wHttp_session(const whttp_add_request& record)
    : owner_window_(record.owner_window), owner_thread_(record.owner_thread) {
  // The request takes the body at once, so it is freed whatever happens.
  request_.body = record.body;
  request_.body_length = record.body != nullptr ? record.body_length : 0;
  request_.owns_body = record.body != nullptr && record.owns_body;
  result_ = new (std::nothrow) whttp_result;
  if (result_ == nullptr) {
    state_ = HTTP_FAILED;
    last_result_ = WSYNC_ERROR_NO_MEMORY;
    return;
  }
  result_->value = record.value;
  reset_parser();
  const int parsed = wsync_url_parse(&url_, record.url);
  if (parsed == WSYNC_URL_BAD) {
    fail(WSYNC_ERROR_BAD_URL);
  } else if (parsed == WSYNC_URL_NO_MEMORY ||
             whttp_request_build(&request_, url_, record.accept_kind, record.body,
                                 record.body_length, record.body_kind,
                                 record.owns_body) != WHTTP_REQUEST_OK) {
    fail(WSYNC_ERROR_NO_MEMORY);
  }
}

wHttp_session::~wHttp_session() {
  close_socket();
  delete result_;
}

bool wHttp_session::is_idle() const { return state_ == HTTP_UNCONNECTED; }

bool wHttp_session::is_done() const {
  return state_ == HTTP_COMPLETE || state_ == HTTP_FAILED || state_ == HTTP_ENGINE_FAILED;
}

bool wHttp_session::is_reading() const { return state_ == HTTP_WAITING || state_ == HTTP_READING; }

bool wHttp_session::is_writing() const {
  return state_ == HTTP_RESEND || state_ == HTTP_CONNECTED || state_ == HTTP_SENT;
}

int* wHttp_session::socket() { return &socket_; }

void wHttp_session::close_socket() { wsock_close(&socket_); }

void wHttp_session::reset_parser() {
  if (result_ != nullptr) whttp_parser_reset(&parser_, &result_->response, &result_->body);
}

void wHttp_session::connect() {
  close_socket();
  if (wsock_connect(url_.host, url_.port, &socket_) != WSOCK_CONNECT_STARTED) {
    fail(WSYNC_ERROR_NOT_CONNECTED);
    return;
  }
  whttp_request_rewind(&request_);
  reset_parser();
  state_ = HTTP_CONNECTED;
}

int wHttp_session::send_request() {
  std::uint32_t moved = 0;
  const int sent = whttp_request_send(&request_, socket_, &moved);
  if (moved > 0) touch(GetTickCount());
  return sent;
}

void wHttp_session::on_writable() {
  if (state_ == HTTP_SENT) {
    state_ = HTTP_WAITING;
    return;
  }
  if (state_ != HTTP_CONNECTED && state_ != HTTP_RESEND) return;
  const int sent = send_request();
  if (sent == WHTTP_REQUEST_SENT) {
    state_ = HTTP_SENT;
  } else if (sent == WHTTP_REQUEST_SEND_ERROR) {
    fail(WSYNC_ERROR_SEND);
  }
}

bool wHttp_session::accepts_bytes() const {
  return state_ == HTTP_RESEND || state_ == HTTP_CONNECTED || state_ == HTTP_SENT ||
         state_ == HTTP_WAITING || state_ == HTTP_READING;
}

int wHttp_session::feed(const unsigned char* bytes, std::uint32_t count) {
  const int parsed = whttp_parser_feed(&parser_, bytes, count);
  if (parsed == WHTTP_FEED_NO_MEMORY) {
    fail(WSYNC_ERROR_NO_MEMORY);
  } else if (parsed == WHTTP_FEED_MALFORMED) {
    fail(WSYNC_ERROR_NOT_HTTP);
  }
  return parsed;
}

void wHttp_session::on_readable(const unsigned char* bytes, std::uint32_t count) {
  if (!accepts_bytes()) return;
  if (feed(bytes, count) == WHTTP_FEED_COMPLETE) state_ = HTTP_COMPLETE;
}

void wHttp_session::on_peer_closed() {
  if (is_done() || is_idle()) {
    close_socket();
    return;
  }
  fail(WSYNC_ERROR_CONNECTION_RESET);
}

void wHttp_session::fail(std::uint32_t code) {
  close_socket();
  state_ = HTTP_FAILED;
  last_result_ = code;
  if (result_ != nullptr) result_->error = code;
}

void wHttp_session::finish() {
  close_socket();
  if (result_ == nullptr) return;
  const WPARAM outcome = state_ == HTTP_FAILED ? WHTTP_FAILED : WHTTP_OK;
  // The result passes to the owner, which releases it once read; the worker
  // never waits for the owner, which may itself be waiting for the worker.
  const LPARAM parameter = reinterpret_cast<LPARAM>(result_);
  const BOOL posted = owner_window_ != nullptr
                          ? PostMessageW(owner_window_, WM_WHTTP_DONE, outcome, parameter)
                          : PostThreadMessageW(owner_thread_, WM_WHTTP_DONE, outcome, parameter);
  if (!posted) delete result_;
  result_ = nullptr;
}

bool wHttp_session::timed_out(DWORD now) const {
  return static_cast<DWORD>(now - last_activity_) > wsock_inactivity_timeout();
}

void wHttp_session::touch(DWORD now) { last_activity_ = now; }

void wHttp_session::on_timeout() { fail(WSYNC_ERROR_TIMEOUT); }
