#pragma once

// One synchronisation run of one account. The run driver creates the
// handle, configures it with the account and the stores, and hands it to
// the socket worker, which calls begin() for the first message, respond()
// with each received body for the next one, and end() when the run is over.
// The handle does no network I/O: bytes go in, the next message comes out,
// and the stores' adapters and the status handle are called on the way.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "ws_db_adapter.h"
#include "wsync_buffer.h"
#include "wsync_context.h"
#include "wsync_debug.h"
#include "wsync_status_handle.h"

// The account of a run; configure copies the texts and keeps the status
// handle pointer.
struct wsync_account {
  const char* user = nullptr;
  const char* password = nullptr;
  std::uint8_t auth_kind = 1;  // AUTH_BASIC, AUTH_MD5 or AUTH_QUMO
  const char* server_url = nullptr;
  const char* device_id = nullptr;
  wsync_status_handle* status_handle = nullptr;  // may be null
};

// One store of a run, built and owned by the run driver.
struct wsync_db_config {
  std::uint32_t sync_mode = 200;  // 200 to 205
  std::uint32_t type_bit = 0;     // one bit of the store table
  const char* remote_name = nullptr;
  std::uint32_t encrypt = 0;  // 0 plain items, 1 encrypted items
  const char* change_file_path = nullptr;
  ws_db_adapter* adapter = nullptr;
  std::uint8_t resume = 0;
};

class wsync_protocol;

class wsync_handle {
 public:
  wsync_handle();
  virtual ~wsync_handle();
  wsync_handle(const wsync_handle&) = delete;
  wsync_handle& operator=(const wsync_handle&) = delete;

  // Checks and copies the account (user, password, device id, URL, in that
  // order), discards the stores of an earlier configuration, then adds
  // `first` when given. False with last_error() set on the first failure.
  bool configure(const wsync_account* account, const wsync_db_config* first);
  // Adds a store. False with last_error() set for a missing descriptor,
  // remote name, change-file path or adapter, a type bit already added, or
  // a full table (seven stores); false without a code for an unknown type
  // bit or an encrypt flag other than 0 and 1.
  bool add_database(const wsync_db_config* config);

  // The first message, or null when it cannot be built.
  const wsync_buffer* begin();
  // Processes one received body; the next message, or null when the run is
  // over (state FAILED or DONE).
  const wsync_buffer* respond(const unsigned char* body, std::uint32_t length);
  // Writes every store's change file (marked incomplete unless the run
  // ended cleanly; nothing at all when the run failed before a modification
  // was sent or a server command applied), drops the stores, releases the
  // message buffer and closes the debug file. A file that cannot be written
  // makes a clean run's result WSYNC_ERROR_CHANGE_FILE.
  void end();

  std::uint32_t last_error() const { return last_error_; }
  // A transport failure ends the run with the transport's code.
  void set_last_error(std::uint32_t code) { last_error_ = code; }

  // The socket session puts its own status handle in place for the run.
  void set_status_handle(wsync_status_handle* status);
  // Where begin() opens the debug dump (default "debug.wbxml" in the
  // current folder; only when debugging is on).
  void set_debug_file_name(std::string name) { debug_file_name_ = std::move(name); }
  // Where the trace of the messages sent goes when debugging is on
  // (default: standard output).
  void set_trace_file(std::FILE* file) { trace_file_ = file; }

  wsync_state state() const { return context_.state; }
  const wsync_context& context() const { return context_; }
  wsync_context& context() { return context_; }
  std::size_t database_count() const { return context_.database_count; }
  wsync_database* database(std::size_t index) {
    return index < context_.database_count ? context_.databases[index].get() : nullptr;
  }

 private:
  void discard_databases();
  void trace_outgoing(const wsync_buffer& message);

  wsync_context context_;
  std::uint32_t last_error_ = 0;
  wsync_debug_file debug_;
  std::string debug_file_name_ = wsync_debug_file::kDefaultName;
  std::FILE* trace_file_ = nullptr;
  std::unique_ptr<wsync_protocol> protocol_;
};
