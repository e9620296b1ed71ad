#pragma once

// A TCP connection over IPv4 with a receiver thread of its own. The receiver
// waits in poll() on the socket and on a wake-up descriptor, so close() stops
// it at once and joins it: no thread is ever ended by force. Events reach a
// derived class through the four virtual operations; on_data, on_error and a
// peer's close arrive on the receiver thread, everything else on the caller's.

#include <netinet/in.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>

// Last error codes.
constexpr int SOCKET_ERROR_STARTUP = 0x20000;      // the socket layer cannot be started
constexpr int SOCKET_ERROR_CREATE = 0x20001;       // socket creation failed
constexpr int SOCKET_ERROR_BIND = 0x20003;         // binding the local end failed
constexpr int SOCKET_ERROR_CONNECT = 0x20004;      // connecting failed or timed out
constexpr int SOCKET_ERROR_SEND = 0x20005;         // a send failed or timed out
constexpr int SOCKET_ERROR_URL = 0x20010;          // URL not usable, or empty host name
constexpr int SOCKET_ERROR_PORT = 0x20012;         // port outside 1..65535
constexpr int SOCKET_ERROR_MEMORY = 0x20013;       // out of memory
constexpr int SOCKET_ERROR_RESOLVE = 0x20014;      // host name cannot be resolved
constexpr int SOCKET_ERROR_NOTHING_TO_SEND = 0x20020;
constexpr int SOCKET_ERROR_BODY = 0x20021;         // a body piece made no progress

// Receiver states.
constexpr int RECEIVER_RUNNING = 0x10000;
constexpr int RECEIVER_STOP = 0x10001;

class socket_base {
 public:
  static constexpr std::size_t kReceiveBufferSize = 8192;

  socket_base();
  virtual ~socket_base();
  socket_base(const socket_base&) = delete;
  socket_base& operator=(const socket_base&) = delete;

  // Closes any previous connection, then connects to host:port (the host's
  // first IPv4 address) and starts the receiver. False with the last error
  // set when it fails; the socket is closed again then.
  bool connect(const char* host, int port);
  // Sends all `length` bytes (waiting for room as long as the send time-out
  // allows). Returns length, or -1 with SOCKET_ERROR_SEND.
  int send(const char* bytes, int length);
  // Stops and joins the receiver, closes the socket and calls on_closed
  // when there was one.
  void close();

  bool connected() const { return socket_ >= 0; }
  int last_error() const { return last_error_.load(); }
  // A receiver thread is still running (it ends by itself when the peer
  // closes or an error occurs, and always in close()).
  bool receiver_running() const { return receiver_active_.load(); }
  int receiver_state() const { return receiver_state_.load(); }

  // How long connect waits for the peer and send for room, in milliseconds.
  void set_timeouts(int connect_ms, int send_ms) {
    connect_timeout_ms_ = connect_ms;
    send_timeout_ms_ = send_ms;
  }

 protected:
  virtual void on_closed() {}
  virtual void on_connected() {}
  virtual void on_data(const char* bytes, int length) {
    (void)bytes;
    (void)length;
  }
  virtual void on_error(int code) { (void)code; }

  void set_last_error(int code) { last_error_.store(code); }

 private:
  void receive_loop();
  void stop_receiver();
  void close_socket();

  std::unique_ptr<char[]> receive_buffer_;
  int socket_ = -1;
  int wake_ = -1;  // eventfd that tells the receiver to look at its state
  sockaddr_in peer_{};
  std::atomic<int> last_error_{0};
  std::thread receiver_;
  std::atomic<int> receiver_state_{RECEIVER_STOP};
  std::atomic<bool> receiver_active_{false};
  int connect_timeout_ms_ = 15000;
  int send_timeout_ms_ = 30000;
};
