#include "wsync_handle_run.h"

#include <new>

#include "wsync_handle.h"
#include "wsync_session.h"

void wsync_handle_run::set_status_handle(wsync_status_handle* status) {
  account_status_ = handle_->context().status;
  handle_->set_status_handle(status);
}

const wsync_buffer* wsync_handle_run::begin() { return handle_->begin(); }

const wsync_buffer* wsync_handle_run::respond(const unsigned char* body, std::uint32_t length) {
  return handle_->respond(body, length);
}

void wsync_handle_run::end() {
  handle_->end();
  handle_->set_status_handle(account_status_);
}

const char* wsync_handle_run::server_url() const {
  return handle_->context().builder.server_url.c_str();
}

std::uint32_t wsync_handle_run::last_error() const { return handle_->last_error(); }

void wsync_handle_run::set_transport_error(std::uint32_t code) { handle_->set_last_error(code); }

LPARAM wsync_handle_run::final_parameter() { return reinterpret_cast<LPARAM>(handle_); }

void wsync_handle_run::discard() {
  delete handle_;
  handle_ = nullptr;
}

int start_sync(HWND owner, wsync_handle* handle, LPARAM value) {
  if (handle == nullptr) return 1;
  auto* run = new (std::nothrow) wsync_handle_run(handle);
  if (run == nullptr) return 1;
  return wsock_start_run(owner, run, true, value);
}
