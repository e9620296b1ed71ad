#include "wsync_session.h"

#include <new>

#include "whttp_content.h"
#include "win32/thread.h"
#include "win32/window.h"
#include "wsock_manager.h"
#include "wsock_messages.h"
#include "wsync_events.h"
#include "wsync_result_codes.h"

namespace {

constexpr std::uint32_t kResponseBodyCapacity = 8704;

bool is_engine_failure(std::uint32_t code) { return (code & 0xF000) != 0; }

}  // namespace

wSync_session::wSync_session(const wsync_add_request& record)
    : run_(record.run), owns_run_(record.owns_run), value_(record.value) {
  owner_window_ = record.owner_window;
  owner_thread_ = record.owner_thread;
  dump_.open();
  request_.dump = &dump_;
  parser_.dump = &dump_;
  if (run_ == nullptr) {
    state_ = HTTP_FAILED;
    last_result_ = WSYNC_ERROR_INTERNAL;
    return;
  }
  if (wsync_url_parse(&url_, run_->server_url()) == WSYNC_URL_BAD) {
    fail(WSYNC_ERROR_BAD_URL);
    return;
  }
  result_ = new (std::nothrow) whttp_result;
  if (result_ == nullptr || result_->body.create(kResponseBodyCapacity) != WSYNC_WRITE_OK ||
      url_.host == nullptr) {
    fail(WSYNC_ERROR_NO_MEMORY);
    return;
  }
  result_->value = value_;
  status_.set_target(owner_window_, owner_thread_);
  run_->set_status_handle(&status_);
  begun_ = true;
  const wsync_buffer* first = run_->begin();
  if (is_engine_failure(run_->last_error())) {
    state_ = HTTP_ENGINE_FAILED;
    return;
  }
  if (first == nullptr) {
    fail(WSYNC_ERROR_NO_MEMORY);
    return;
  }
  if (whttp_request_build(&request_, url_, WHTTP_CONTENT_WBXML, first->data, first->length,
                          WHTTP_CONTENT_WBXML, false) != WHTTP_REQUEST_OK) {
    fail(WSYNC_ERROR_NO_MEMORY);
    return;
  }
  reset_parser();
  state_ = HTTP_UNCONNECTED;
}

wSync_session::~wSync_session() {
  if (owns_run_) delete run_;
}

void wSync_session::on_writable() {
  if (state_ == HTTP_SENT) {
    state_ = HTTP_WAITING;
    return;
  }
  if (state_ != HTTP_CONNECTED && state_ != HTTP_RESEND) return;
  const int sent = send_request();
  if (sent == WHTTP_REQUEST_SENT) {
    state_ = HTTP_SENT;
  } else if (sent == WHTTP_REQUEST_SEND_ERROR) {
    fail(WSYNC_ERROR_CONNECTION_RESET);
  }
}

void wSync_session::on_readable(const unsigned char* bytes, std::uint32_t count) {
  if (!accepts_bytes()) return;
  if (feed(bytes, count) == WHTTP_FEED_COMPLETE) response_complete();
}

void wSync_session::response_complete() {
  const whttp_response& response = result_->response;
  const bool keep_alive = response.keep_alive != 0;
  if (response.content_kind != WHTTP_CONTENT_SYNCML) {
    // Not SyncML: the same message again, a bounded number of times.
    if (++resends_ > WSYNC_MAX_RESENDS) {
      fail(WSYNC_ERROR_HTTP_STATUS);
      return;
    }
    whttp_request_rewind(&request_);
    reset_parser();
    if (keep_alive) {
      state_ = HTTP_RESEND;
    } else {
      close_socket();
      state_ = HTTP_UNCONNECTED;
    }
    return;
  }
  if (response.status != 200) {
    fail(WSYNC_ERROR_HTTP_STATUS);
    return;
  }
  resends_ = 0;
  const wsync_buffer* next = run_->respond(result_->body.data, result_->body.length);
  if (next == nullptr) {
    close_socket();
    state_ = is_engine_failure(run_->last_error()) ? HTTP_ENGINE_FAILED : HTTP_COMPLETE;
    return;
  }
  next_message(next, keep_alive);
}

void wSync_session::next_message(const wsync_buffer* message, bool keep_alive) {
  // A RespURI of the last response takes effect here.
  const int parsed = wsync_url_parse(&url_, run_->server_url());
  if (parsed == WSYNC_URL_BAD) {
    fail(WSYNC_ERROR_BAD_URL);
    return;
  }
  if (parsed == WSYNC_URL_NO_MEMORY ||
      whttp_request_build(&request_, url_, WHTTP_CONTENT_WBXML, message->data, message->length,
                          WHTTP_CONTENT_WBXML, false) != WHTTP_REQUEST_OK) {
    fail(WSYNC_ERROR_NO_MEMORY);
    return;
  }
  reset_parser();
  if (parsed == WSYNC_URL_UNCHANGED && keep_alive) {
    state_ = HTTP_RESEND;
  } else {
    close_socket();
    state_ = HTTP_UNCONNECTED;
  }
}

void wSync_session::on_peer_closed() {
  if (state_ == HTTP_RESEND) {
    // The server closed a kept connection before the next message went
    // out: a new connection takes it.
    close_socket();
    state_ = HTTP_UNCONNECTED;
    return;
  }
  if (is_done() || is_idle()) {
    close_socket();
    return;
  }
  fail(WSYNC_ERROR_CONNECTION_RESET);
}

void wSync_session::fail(std::uint32_t code) {
  close_socket();
  if (state_ == HTTP_RESEND && code != WSYNC_ERROR_ABORTED) {
    // Reconnect and send the message again.
    state_ = HTTP_UNCONNECTED;
    return;
  }
  state_ = HTTP_FAILED;
  last_result_ = code;
  if (result_ != nullptr) result_->error = code;
}

void wSync_session::finish() {
  if (finished_) return;
  finished_ = true;
  dump_.close();
  if (run_ != nullptr) {
    if (state_ == HTTP_FAILED) run_->set_transport_error(last_result_);
    if (begun_) run_->end();
    // The end of a run that went well can still fail (a change file that
    // cannot be written).
    if (state_ == HTTP_COMPLETE && is_engine_failure(run_->last_error())) {
      state_ = HTTP_ENGINE_FAILED;
    }
  }
  close_socket();
  delete result_;
  result_ = nullptr;
  if (run_ == nullptr) return;
  const WPARAM event = state_ == HTTP_COMPLETE ? WSYNC_FINISH : WSYNC_ERROR;
  const LPARAM parameter = run_->final_parameter();
  const BOOL posted = owner_window_ != nullptr
                          ? PostMessageW(owner_window_, WM_WSYNC_EVENT, event, parameter)
                          : PostThreadMessageW(owner_thread_, WM_WSYNC_EVENT, event, parameter);
  if (!posted) run_->discard();
}

int wsock_start_run(HWND owner, wsync_run* run, bool owns_run, LPARAM value) {
  // A thread that receives the events itself needs its message queue now,
  // before the first event is posted.
  MSG peeked;
  if (owner == nullptr) PeekMessageW(&peeked, nullptr, 0, 0, PM_NOREMOVE);
  wsync_add_request record;
  record.owner_window = owner;
  record.owner_thread = GetCurrentThreadId();
  record.run = run;
  record.owns_run = owns_run;
  record.value = value;
  wSock_manager* manager = wSock_manager::get();
  if (manager == nullptr || !manager->command(WSOCK_ADD_SYNC, &record)) {
    if (owns_run) delete run;
    return 1;
  }
  return 0;
}
