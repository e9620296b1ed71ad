#include "wsock_manager.h"

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <new>

#include "win32/window.h"
#include "wsock_messages.h"
#include "wsock_socket.h"
#include "wsync_result_codes.h"
#include "wsync_session.h"

namespace {

std::mutex g_creation;
std::atomic<wSock_manager*> g_manager{nullptr};

// The longest a pass waits while sessions exist, so every session is
// looked at regularly even when its socket stays quiet.
constexpr DWORD kLongestWait = 10010;

}  // namespace

wSock_manager* wSock_manager::get() {
  if (wSock_manager* manager = g_manager.load(std::memory_order_acquire)) return manager;
  std::lock_guard lock(g_creation);
  if (wSock_manager* manager = g_manager.load(std::memory_order_acquire)) return manager;
  wSock_manager* manager = create();
  g_manager.store(manager, std::memory_order_release);
  return manager;
}

wSock_manager* wSock_manager::create() {
  auto* manager = new (std::nothrow) wSock_manager;
  if (manager == nullptr) return nullptr;
  InitializeCriticalSection(&manager->commands_);
  manager->commands_initialised_ = true;
  manager->started_event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  manager->receive_buffer_ = static_cast<unsigned char*>(std::malloc(kReceiveBufferSize));
  if (manager->started_event_ == nullptr || manager->receive_buffer_ == nullptr) {
    delete manager;
    return nullptr;
  }
  manager->thread_ = CreateThread(nullptr, 0, worker_main, manager, 0, &manager->thread_id_);
  if (manager->thread_ == nullptr) {
    delete manager;
    return nullptr;
  }
  // Registered after the platform objects it uses were made, so it runs
  // before they are torn down at exit.
  std::atexit(shut_down_at_exit);
  return manager;
}

wSock_manager::~wSock_manager() {
  if (thread_ != nullptr) CloseHandle(thread_);
  if (started_event_ != nullptr) CloseHandle(started_event_);
  if (commands_initialised_) DeleteCriticalSection(&commands_);
  std::free(receive_buffer_);
}

void wSock_manager::shut_down_at_exit() {
  wSock_manager* manager = g_manager.exchange(nullptr);
  if (manager == nullptr) return;
  if (PostThreadMessageW(manager->thread_id_, WM_WSOCK_COMMAND, WSOCK_QUIT, 0)) {
    // Without limit: the worker finishes the command it is carrying out.
    if (WaitForSingleObject(manager->started_event_, INFINITE) == WAIT_OBJECT_0) {
      WaitForSingleObject(manager->thread_, INFINITE);
    }
  }
  delete manager;
}

bool wSock_manager::command(WPARAM command, const void* record) {
  EnterCriticalSection(&commands_);
  const bool posted = PostThreadMessageW(thread_id_, WM_WSOCK_COMMAND, command,
                                         reinterpret_cast<LPARAM>(record)) != FALSE;
  if (posted) WaitForSingleObject(started_event_, INFINITE);
  LeaveCriticalSection(&commands_);
  return posted;
}

DWORD WINAPI wSock_manager::worker_main(LPVOID manager) {
  static_cast<wSock_manager*>(manager)->run();
  return 0;
}

bool wSock_manager::carry_out(WPARAM command, LPARAM record) {
  switch (command) {
    case WSOCK_QUIT:
      delete_sessions();
      std::free(receive_buffer_);
      receive_buffer_ = nullptr;
      return false;
    case WSOCK_ADD_HTTP: {
      const auto* request = reinterpret_cast<const whttp_add_request*>(record);
      if (request == nullptr) break;
      auto* session = new (std::nothrow) wHttp_session(*request);
      if (session == nullptr) {
        if (request->owns_body) std::free(const_cast<unsigned char*>(request->body));
        break;
      }
      sessions_.push_back(session);
      break;
    }
    case WSOCK_ADD_SYNC: {
      const auto* request = reinterpret_cast<const wsync_add_request*>(record);
      if (request == nullptr) break;
      auto* session = new (std::nothrow) wSync_session(*request);
      if (session == nullptr) {
        if (request->owns_run) delete request->run;
        break;
      }
      sessions_.push_back(session);
      break;
    }
    case WSOCK_ABORT_ALL:
      for (wSock_session* session : sessions_) {
        if (!session->is_done()) session->fail(WSYNC_ERROR_ABORTED);
      }
      break;
    default:
      break;
  }
  return true;
}

void wSock_manager::delete_sessions() {
  for (wSock_session* session : sessions_) delete session;
  sessions_.clear();
}

void wSock_manager::run() {
  const int wake_descriptor = qm::platform::QueueWaitDescriptor();
  std::vector<pollfd> watched;
  std::vector<wSock_session*> watched_sessions;
  for (;;) {
    passes_.fetch_add(1, std::memory_order_relaxed);
    // One command per pass, so each is followed by a walk of the sessions
    // before the next is taken; a waiting command keeps the wait short.
    MSG message;
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) && message.message == WM_WSOCK_COMMAND) {
      const bool go_on = carry_out(message.wParam, message.lParam);
      SetEvent(started_event_);
      if (!go_on) return;
    }

    // Walk the sessions.
    const DWORD now = GetTickCount();
    bool pass_again = false;
    watched.clear();
    watched_sessions.clear();
    watched.push_back({wake_descriptor, POLLIN, 0});
    for (auto it = sessions_.begin(); it != sessions_.end();) {
      wSock_session* session = *it;
      if (session->is_idle()) {
        session->connect();
        session->touch(now);
      }
      if (session->is_done()) {
        session->finish();
        delete session;
        it = sessions_.erase(it);
        continue;
      }
      if (session->timed_out(now)) {
        session->on_timeout();
        pass_again = true;
      } else if (const int socket = *session->socket(); socket != WSOCK_NO_SOCKET) {
        const short events = static_cast<short>(POLLIN | (session->is_writing() ? POLLOUT : 0));
        watched.push_back({socket, events, 0});
        watched_sessions.push_back(session);
      }
      ++it;
    }

    // Wait until a socket or a command is ready; never while a session has
    // work that needs no waiting.
    int wait = -1;
    if (pass_again) {
      wait = 0;
    } else if (!sessions_.empty()) {
      wait = static_cast<int>(std::min(kLongestWait, wsock_inactivity_timeout() + 1));
    }
    const int ready = ::poll(watched.data(), watched.size(), wait);
    if (ready <= 0) continue;

    for (std::size_t i = 0; i < watched_sessions.size(); ++i) {
      const short events = watched[i + 1].revents;
      if (events == 0) continue;
      wSock_session* session = watched_sessions[i];
      int* socket = session->socket();
      if (*socket != watched[i + 1].fd) continue;
      if (events & (POLLIN | POLLERR | POLLHUP)) {
        const long received = wsock_receive(*socket, receive_buffer_, kReceiveBufferSize - 1);
        if (received > 0) {
          session->touch(GetTickCount());
          session->on_readable(receive_buffer_, static_cast<std::uint32_t>(received));
        } else if (received == WSOCK_PEER_CLOSED) {
          session->on_peer_closed();
        } else if (received == WSOCK_REFUSED) {
          // A connection that was started but never made.
          session->fail(WSYNC_ERROR_NOT_CONNECTED);
        } else if (received == WSOCK_IO_ERROR) {
          session->fail(WSYNC_ERROR_RECEIVE);
        }
      }
      if ((events & POLLOUT) && *socket == watched[i + 1].fd && session->is_writing()) {
        session->on_writable();
      }
    }
  }
}

bool wsock_add_http(const whttp_add_request& record) {
  // An owner thread needs its message queue before the result is posted.
  MSG peeked;
  if (record.owner_window == nullptr && record.owner_thread == GetCurrentThreadId()) {
    PeekMessageW(&peeked, nullptr, 0, 0, PM_NOREMOVE);
  }
  wSock_manager* manager = wSock_manager::get();
  if (manager == nullptr || !manager->command(WSOCK_ADD_HTTP, &record)) {
    if (record.owns_body) std::free(const_cast<unsigned char*>(record.body));
    return false;
  }
  return true;
}

bool wsock_abort_all() {
  wSock_manager* manager = wSock_manager::get();
  return manager != nullptr && manager->command(WSOCK_ABORT_ALL, nullptr);
}
