/*
 * Implements socket_base on POSIX sockets. connect makes a non-blocking socket and waits for the
 * handshake with poll under the connect time-out. It then creates an eventfd and starts the
 * receiver thread, which polls the socket and the eventfd together and passes each read to
 * on_data. stop_receiver sets RECEIVER_STOP, writes to the eventfd to wake the poll, then joins.
 * Because close runs stop_receiver before closing the socket, the thread never polls a closed
 * descriptor.
 */
#include "socket_base.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <new>

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline`, at least 0.
int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until `fd` is ready for `events` or the deadline passes; false on
// time-out or a failed poll.
bool wait_ready(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    // The remaining time is recomputed on each pass, so a retry after EINTR keeps the original
    // deadline instead of restarting the wait.
    const int n = ::poll(&p, 1, remaining_ms(deadline));
    if (n > 0) return true;
    if (n == 0) return false;
    // Only a signal interruption is retried; any other poll error counts as failure.
    if (errno != EINTR) return false;
  }
}

bool resolve_ipv4(const char* host, in_addr* address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // Only the first IPv4 result is used.
  if (::getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) return false;
  *address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  ::freeaddrinfo(found);
  return true;
}

}  // namespace

socket_base::socket_base() {
  receive_buffer_.reset(new (std::nothrow) char[kReceiveBufferSize]);
  if (!receive_buffer_) last_error_.store(SOCKET_ERROR_MEMORY);
}

socket_base::~socket_base() { close(); }

bool socket_base::connect(const char* host, int port) {
  close();
  // Cleared before the checks so an error from an earlier connection does not outlive a new
  // attempt.
  last_error_.store(0);
  if (host == nullptr || *host == '\0') {
    last_error_.store(SOCKET_ERROR_URL);
    return false;
  }
  if (port <= 0 || port > 65535) {
    last_error_.store(SOCKET_ERROR_PORT);
    return false;
  }
  if (!receive_buffer_) {
    last_error_.store(SOCKET_ERROR_MEMORY);
    return false;
  }
  socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (socket_ < 0) {
    last_error_.store(SOCKET_ERROR_CREATE);
    return false;
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = 0;
  // Any local address with port 0, so the system picks an ephemeral port.
  if (::bind(socket_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    last_error_.store(SOCKET_ERROR_BIND);
    close_socket();
    return false;
  }
  peer_ = sockaddr_in{};
  peer_.sin_family = AF_INET;
  peer_.sin_port = htons(static_cast<std::uint16_t>(port));
  if (!resolve_ipv4(host, &peer_.sin_addr)) {
    last_error_.store(SOCKET_ERROR_RESOLVE);
    close_socket();
    return false;
  }
  bool made = ::connect(socket_, reinterpret_cast<const sockaddr*>(&peer_), sizeof peer_) == 0;
  // A non-blocking connect normally returns EINPROGRESS. Completion shows up as writability, and
  // SO_ERROR tells success from refusal.
  if (!made && errno == EINPROGRESS &&
      wait_ready(socket_, POLLOUT, Clock::now() + std::chrono::milliseconds(connect_timeout_ms_))) {
    int error = 0;
    socklen_t size = sizeof error;
    made = ::getsockopt(socket_, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
  }
  // The eventfd is made only after success. A failed connect leaves wake_ at -1 and reports
  // CONNECT; a failed eventfd reports CREATE.
  wake_ = made ? ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : -1;
  if (wake_ < 0) {
    last_error_.store(made ? SOCKET_ERROR_CREATE : SOCKET_ERROR_CONNECT);
    close_socket();
    return false;
  }
  on_connected();
  // The starter sets the state; the receiver only reads it.
  receiver_state_.store(RECEIVER_RUNNING);
  // Set before the thread starts, so receiver_running is already true when connect returns.
  receiver_active_.store(true);
  receiver_ = std::thread([this] { receive_loop(); });
  return true;
}

int socket_base::send(const char* bytes, int length) {
  if (socket_ < 0 || bytes == nullptr || length <= 0) {
    last_error_.store(SOCKET_ERROR_SEND);
    return -1;
  }
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(send_timeout_ms_);
  int sent = 0;
  while (sent < length) {
    // MSG_NOSIGNAL stops a closed peer from raising SIGPIPE; the failure comes back as -1 instead.
    const ssize_t n = ::send(socket_, bytes + sent, static_cast<std::size_t>(length - sent), MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // The deadline is fixed before the loop, so the send time-out bounds the whole send, not each
    // wait for room.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_ready(socket_, POLLOUT, deadline)) continue;
    last_error_.store(SOCKET_ERROR_SEND);
    return -1;
  }
  return length;
}

void socket_base::close() {
  stop_receiver();
  if (socket_ >= 0) {
    close_socket();
    // on_closed runs only when a socket was open, so a second close does nothing.
    on_closed();
  }
}

void socket_base::stop_receiver() {
  receiver_state_.store(RECEIVER_STOP);
  if (wake_ >= 0) {
    const std::uint64_t one = 1;
    // The written value only makes the eventfd readable; its count is never read.
    [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
  }
  // Join before closing wake_ and the socket, so the receiver never polls a closed descriptor.
  if (receiver_.joinable()) receiver_.join();
  if (wake_ >= 0) {
    ::close(wake_);
    wake_ = -1;
  }
}

void socket_base::close_socket() {
  if (socket_ >= 0) {
    ::close(socket_);
    socket_ = -1;
  }
}

void socket_base::receive_loop() {
  while (receiver_state_.load() != RECEIVER_STOP) {
    pollfd watched[2] = {{socket_, POLLIN, 0}, {wake_, POLLIN, 0}};
    const int ready = ::poll(watched, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      on_error(errno);
      break;
    }
    // Checked again after poll, because the wake-up write is what usually ends the wait.
    if (receiver_state_.load() == RECEIVER_STOP) break;
    if (watched[0].revents == 0) continue;
    const ssize_t n = ::recv(socket_, receive_buffer_.get(), kReceiveBufferSize, 0);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      on_error(errno);
      break;
    }
    if (n == 0) {
      // This runs on the receiver thread. A later close() also calls on_closed from the caller's
      // thread, since socket_ is still open then.
      on_closed();
      break;
    }
    on_data(receive_buffer_.get(), static_cast<int>(n));
  }
  // Cleared on every way out of the loop, so receiver_running turns false by itself after a peer
  // close or an error.
  receiver_active_.store(false);
}
