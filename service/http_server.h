#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "http_message.h"
#include "http_request_parser.h"

namespace qm::service {

struct ConnectionInfo {
  uint64_t id = 0;
  std::string peer;     // address:port of the client
  std::string address;  // the client's address alone
};

// What the server does with one request: answer it (possibly after a pause)
// or close the connection without answering.
struct HttpReply {
  HttpResponse response;
  bool drop = false;
  std::chrono::milliseconds delay{0};
};

using RequestHandler = std::function<HttpReply(const HttpRequest&, const ConnectionInfo&)>;

// An HTTP/1.1 server on one thread: non-blocking sockets multiplexed with
// poll(), keep-alive and pipelined requests, bounded request heads and bodies,
// "100 Continue" for clients that ask for it, idle connections closed after a
// time-out, a cap on simultaneous connections in all and per client address,
// deadlines for the arrival of each request, and delayed answers kept as
// timers so that a pause for one client never holds up another.
//
// A request must arrive within `request_timeout` plus the time its bytes
// take at `min_request_rate`, so a client that trickles a byte now and then
// cannot hold a connection. When a new connection would pass a cap, the
// connection of that address (or of any, for the overall cap) that sat idle
// longest, or failing that the one whose request has been arriving longest,
// makes room for it.
class HttpServer {
 public:
  struct Options {
    std::string address = "127.0.0.1";
    uint16_t port = 8080;
    HttpRequestParser::Limits limits;
    size_t max_connections = 256;
    size_t max_connections_per_address = 32;
    std::chrono::milliseconds idle_timeout{120000};
    std::chrono::milliseconds request_timeout{10000};
    size_t min_request_rate = 16 * 1024;  // bytes per second
  };

  HttpServer();
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and listens; port 0 picks a free port (see port()).
  bool listen(const Options& options, std::string& error);
  uint16_t port() const { return port_; }
  const std::string& address() const { return options_.address; }

  void set_handler(RequestHandler handler) { handler_ = std::move(handler); }
  // Called about every `interval` from the server's thread.
  void set_housekeeping(std::function<void()> task, std::chrono::milliseconds interval);

  // Serves until stop() is called.
  void run();
  // Makes run() return soon; safe from a signal handler and from any thread.
  void stop();

  size_t connection_count() const { return connections_.size(); }

 private:
  struct Connection;
  using Clock = std::chrono::steady_clock;

  void accept_connections();
  void on_readable(Connection& c);
  void process_input(Connection& c);
  void dispatch(Connection& c, HttpRequest request);
  void deliver(Connection& c, HttpReply reply);
  void on_writable(Connection& c);
  void close_connection(Connection& c);
  // Closes a connection to make room for a new one of `address` (any
  // address when empty); false when every candidate is busy answering.
  bool make_room(const std::string& address);
  void refuse_late_requests(Clock::time_point now);
  int poll_timeout_ms(Clock::time_point now) const;

  Options options_;
  int listen_fd_ = -1;
  int wake_read_ = -1;
  int wake_write_ = -1;
  uint16_t port_ = 0;
  uint64_t next_id_ = 1;
  RequestHandler handler_;
  std::function<void()> housekeeping_;
  std::chrono::milliseconds housekeeping_interval_{1000};
  Clock::time_point next_housekeeping_{};
  std::vector<std::unique_ptr<Connection>> connections_;
};

// Splits "ADDR:PORT" ("[v6]:PORT" for IPv6) into its parts.
bool parse_listen_address(const std::string& text, std::string& address, uint16_t& port);

}  // namespace qm::service
