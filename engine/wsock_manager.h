#pragma once

// The socket worker: one thread per process, created on first use and shut
// down at process exit, that runs every socket session (and so all network
// I/O and all protocol work of a run). Other threads only post it commands
// (thread message WM_WSOCK_COMMAND) and wait until it took them; results
// come back as posted messages.

#include <atomic>
#include <vector>

#include "whttp_session.h"
#include "win32/thread.h"
#include "win32/types.h"
#include "wsock_session.h"

class wSock_manager {
 public:
  // The worker of the process; the first call creates it. Null when it
  // cannot be created.
  static wSock_manager* get();

  // Posts `command` with the address of its request record and waits until
  // the worker has taken what it needs from the record. False when the
  // command could not be posted.
  bool command(WPARAM command, const void* record);

  DWORD thread_id() const { return thread_id_; }
  // Passes of the worker loop so far (each pass waits at most once).
  unsigned long passes() const { return passes_.load(std::memory_order_relaxed); }

  // Bytes taken from a socket at a time.
  static constexpr unsigned kReceiveBufferSize = 4000;

 private:
  wSock_manager() = default;
  ~wSock_manager();
  wSock_manager(const wSock_manager&) = delete;
  wSock_manager& operator=(const wSock_manager&) = delete;

  static wSock_manager* create();
  static void shut_down_at_exit();
  static DWORD WINAPI worker_main(LPVOID manager);

  void run();
  // Carries out one command; false for WSOCK_QUIT.
  bool carry_out(WPARAM command, LPARAM record);
  void delete_sessions();

  HANDLE started_event_ = nullptr;  // auto-reset: the worker took a command
  HANDLE thread_ = nullptr;
  DWORD thread_id_ = 0;
  CRITICAL_SECTION commands_{};  // one command at a time
  bool commands_initialised_ = false;
  std::vector<wSock_session*> sessions_;  // worker thread only, in order of creation
  unsigned char* receive_buffer_ = nullptr;
  std::atomic<unsigned long> passes_{0};
};

// Starts a plain HTTP exchange; its owner receives WM_WHTTP_DONE with the
// result and releases it with whttp_result_release(). False when the
// worker is not available (an owned body is then freed).
bool wsock_add_http(const whttp_add_request& record);
// Every session that is not done fails with 0xCC0A.
bool wsock_abort_all();
