#include "http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

#include "service_log.h"

namespace qm::service {

struct HttpServer::Connection {
  int fd = -1;
  ConnectionInfo info;
  HttpRequestParser parser;
  std::string input;
  std::string output;
  size_t output_sent = 0;
  bool close_after_write = false;
  bool continue_sent = false;
  bool closed = false;
  // An answer held back until `release_at`.
  bool waiting = false;
  HttpReply held;
  bool held_keep_alive = true;
  bool held_head_only = false;
  Clock::time_point release_at{};
  Clock::time_point last_activity{};
  // A request has begun to arrive: since when, and how many bytes so far.
  bool in_request = false;
  Clock::time_point request_started{};
  size_t request_bytes = 0;

  explicit Connection(HttpRequestParser::Limits limits) : parser(limits) {}
};

namespace {

bool set_nonblocking(int fd) {
  int flags = fcntl(fd, F_GETFL, 0);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

std::string address_text(const sockaddr_storage& addr) {
  char host[INET6_ADDRSTRLEN] = {0};
  if (addr.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&addr)->sin_addr, host, sizeof host);
  } else if (addr.ss_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&addr)->sin6_addr, host, sizeof host);
  }
  return host;
}

std::string peer_text(const sockaddr_storage& addr) {
  char host[INET6_ADDRSTRLEN] = {0};
  uint16_t port = 0;
  if (addr.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
    inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
    port = ntohs(in->sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
    inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
    port = ntohs(in6->sin6_port);
  }
  return std::string(host) + ":" + std::to_string(port);
}

}  // namespace

bool parse_listen_address(const std::string& text, std::string& address, uint16_t& port) {
  size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return false;
  std::string host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  std::string digits = text.substr(colon + 1);
  if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  unsigned long value = std::stoul(digits);
  if (value > 65535 || host.empty()) return false;
  address = host;
  port = static_cast<uint16_t>(value);
  return true;
}

HttpServer::HttpServer() {
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
    wake_read_ = fds[0];
    wake_write_ = fds[1];
  }
}

HttpServer::~HttpServer() {
  for (auto& c : connections_) {
    if (c->fd >= 0) ::close(c->fd);
  }
  if (listen_fd_ >= 0) ::close(listen_fd_);
  if (wake_read_ >= 0) ::close(wake_read_);
  if (wake_write_ >= 0) ::close(wake_write_);
}

bool HttpServer::listen(const Options& options, std::string& error) {
  options_ = options;
  if (wake_read_ < 0) {
    error = "cannot create the wake-up pipe";
    return false;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::string port_text = std::to_string(options.port);
  if (int rc = getaddrinfo(options.address.c_str(), port_text.c_str(), &hints, &found); rc != 0) {
    error = "cannot resolve " + options.address + ": " + gai_strerror(rc);
    return false;
  }
  int fd = -1;
  std::string last_error = "no address";
  for (addrinfo* ai = found; ai; ai = ai->ai_next) {
    fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
      last_error = std::strerror(errno);
      continue;
    }
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && ::listen(fd, 128) == 0 && set_nonblocking(fd)) break;
    last_error = std::strerror(errno);
    ::close(fd);
    fd = -1;
  }
  freeaddrinfo(found);
  if (fd < 0) {
    error = "cannot listen on " + options.address + ":" + port_text + ": " + last_error;
    return false;
  }
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
  port_ = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                      : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  listen_fd_ = fd;
  return true;
}

void HttpServer::set_housekeeping(std::function<void()> task, std::chrono::milliseconds interval) {
  housekeeping_ = std::move(task);
  housekeeping_interval_ = interval;
  next_housekeeping_ = Clock::now() + interval;
}

void HttpServer::stop() {
  if (wake_write_ >= 0) {
    char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_write_, &byte, 1);
  }
}

int HttpServer::poll_timeout_ms(Clock::time_point now) const {
  Clock::time_point next = now + std::chrono::seconds(1);
  if (housekeeping_) next = std::min(next, next_housekeeping_);
  for (const auto& c : connections_) {
    if (c->waiting) next = std::min(next, c->release_at);
  }
  auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
  return static_cast<int>(std::clamp<long long>(wait, 0, 1000));
}

void HttpServer::run() {
  std::vector<pollfd> fds;
  for (;;) {
    Clock::time_point now = Clock::now();
    fds.clear();
    fds.push_back({wake_read_, POLLIN, 0});
    fds.push_back({listen_fd_, POLLIN, 0});
    for (const auto& c : connections_) {
      short events = 0;
      // A connection whose answer is held back reads nothing more until the
      // answer goes; one with bytes to send waits for room.
      if (!c->waiting && c->output_sent >= c->output.size()) events |= POLLIN;
      if (c->output_sent < c->output.size()) events |= POLLOUT;
      fds.push_back({c->fd, events, 0});
    }
    int ready = poll(fds.data(), fds.size(), poll_timeout_ms(now));
    if (ready < 0 && errno != EINTR) return;
    if (ready > 0 && (fds[0].revents & POLLIN)) {
      char drain[64];
      while (::read(wake_read_, drain, sizeof drain) > 0) {
      }
      return;
    }
    size_t polled = fds.size() - 2;
    if (ready > 0) {
      for (size_t i = 0; i < polled && i < connections_.size(); ++i) {
        Connection& c = *connections_[i];
        short revents = fds[i + 2].revents;
        if (c.closed || revents == 0) continue;
        if (revents & (POLLERR | POLLNVAL)) {
          close_connection(c);
          continue;
        }
        if (revents & POLLOUT) on_writable(c);
        if (!c.closed && (revents & (POLLIN | POLLHUP))) on_readable(c);
      }
      if (fds[1].revents & POLLIN) accept_connections();
    }
    now = Clock::now();
    for (auto& c : connections_) {
      if (c->closed) continue;
      if (c->waiting && now >= c->release_at) {
        c->waiting = false;
        HttpReply reply = std::move(c->held);
        c->held = HttpReply();
        if (reply.drop) {
          close_connection(*c);
          continue;
        }
        c->close_after_write = c->close_after_write || !c->held_keep_alive || reply.response.close;
        c->output += serialise_response(reply.response, !c->close_after_write, c->held_head_only);
        on_writable(*c);
      } else if (!c->waiting && now - c->last_activity > options_.idle_timeout) {
        close_connection(*c);
      }
    }
    refuse_late_requests(now);
    std::erase_if(connections_, [](const std::unique_ptr<Connection>& c) { return c->closed; });
    if (housekeeping_ && now >= next_housekeeping_) {
      next_housekeeping_ = now + housekeeping_interval_;
      housekeeping_();
    }
  }
}

void HttpServer::accept_connections() {
  for (;;) {
    sockaddr_storage addr{};
    socklen_t length = sizeof addr;
    int fd = accept4(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    std::string address = address_text(addr);
    size_t same_address = 0;
    for (const auto& other : connections_) same_address += !other->closed && other->info.address == address ? 1 : 0;
    bool room = true;
    if (same_address >= options_.max_connections_per_address) room = make_room(address);
    size_t open = 0;
    for (const auto& other : connections_) open += other->closed ? 0 : 1;
    if (room && open >= options_.max_connections) room = make_room({});
    if (!room) {
      std::string busy = serialise_response(text_response(503, "too many connections"), false, false);
      [[maybe_unused]] ssize_t n = send(fd, busy.data(), busy.size(), MSG_NOSIGNAL);
      ::close(fd);
      continue;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto c = std::make_unique<Connection>(options_.limits);
    c->fd = fd;
    c->info.id = next_id_++;
    c->info.peer = peer_text(addr);
    c->info.address = address;
    c->last_activity = Clock::now();
    connections_.push_back(std::move(c));
  }
}

void HttpServer::on_readable(Connection& c) {
  char buffer[65536];
  for (;;) {
    ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      c.last_activity = Clock::now();
      if (!c.in_request) {
        c.in_request = true;
        c.request_started = c.last_activity;
        c.request_bytes = 0;
      }
      c.request_bytes += static_cast<size_t>(n);
      c.input.append(buffer, static_cast<size_t>(n));
      // Never hold more unparsed input than one request may take.
      if (c.input.size() > options_.limits.max_body + options_.limits.max_head + 65536) break;
      continue;
    }
    if (n == 0) {
      // The peer has finished sending. Whatever complete requests it sent
      // are still answered before the connection closes.
      process_input(c);
      if (!c.closed && !c.waiting && c.output_sent >= c.output.size()) close_connection(c);
      else c.close_after_write = true;
      return;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) break;
    close_connection(c);
    return;
  }
  process_input(c);
}

void HttpServer::process_input(Connection& c) {
  while (!c.closed && !c.waiting && c.output_sent >= c.output.size() && !c.input.empty()) {
    size_t used = c.parser.feed(c.input.data(), c.input.size());
    c.input.erase(0, used);
    if (c.parser.failed()) {
      HttpResponse error = text_response(c.parser.error_status(), c.parser.error_text());
      c.output += serialise_response(error, false, false);
      c.close_after_write = true;
      c.input.clear();
      on_writable(c);
      return;
    }
    if (c.parser.complete()) {
      c.continue_sent = false;
      // What is left belongs to the next request, which begins now.
      c.in_request = !c.input.empty();
      c.request_started = Clock::now();
      c.request_bytes = c.input.size();
      dispatch(c, c.parser.take());
      continue;
    }
    if (!c.continue_sent && c.parser.wants_continue()) {
      c.continue_sent = true;
      c.output += "HTTP/1.1 100 Continue\r\n\r\n";
      on_writable(c);
    }
    if (used == 0) break;
  }
}

void HttpServer::dispatch(Connection& c, HttpRequest request) {
  bool keep_alive = request.keep_alive();
  bool head_only = request.method == "HEAD";
  HttpReply reply;
  if (handler_) {
    try {
      reply = handler_(request, c.info);
    } catch (const std::exception& e) {
      // One request that cannot be served (memory exhausted on its way)
      // costs its own answer only; the connection goes with it.
      reply = HttpReply();
      reply.response = text_response(500, "the request could not be served");
      reply.response.close = true;
      log_line(LogLevel::kInfo, std::string("a request failed: ") + e.what());
    }
  } else {
    reply.response = text_response(503, "no handler");
  }
  if (reply.delay.count() > 0) {
    c.waiting = true;
    c.held = std::move(reply);
    c.held_keep_alive = keep_alive;
    c.held_head_only = head_only;
    c.release_at = Clock::now() + c.held.delay;
    return;
  }
  if (reply.drop) {
    close_connection(c);
    return;
  }
  c.close_after_write = c.close_after_write || !keep_alive || reply.response.close;
  c.output += serialise_response(reply.response, !c.close_after_write, head_only);
  on_writable(c);
}

void HttpServer::on_writable(Connection& c) {
  while (c.output_sent < c.output.size()) {
    ssize_t n = send(c.fd, c.output.data() + c.output_sent, c.output.size() - c.output_sent, MSG_NOSIGNAL);
    if (n > 0) {
      c.output_sent += static_cast<size_t>(n);
      c.last_activity = Clock::now();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    close_connection(c);
    return;
  }
  c.output.clear();
  c.output_sent = 0;
  if (c.close_after_write) {
    close_connection(c);
    return;
  }
  // Requests that arrived behind the one just answered.
  process_input(c);
}

bool HttpServer::make_room(const std::string& address) {
  Connection* idle = nullptr;
  Connection* slowest = nullptr;
  for (auto& c : connections_) {
    if (c->closed || (!address.empty() && c->info.address != address)) continue;
    // A connection with an answer held back or on its way is busy.
    if (c->waiting || c->output_sent < c->output.size()) continue;
    if (!c->in_request) {
      if (!idle || c->last_activity < idle->last_activity) idle = c.get();
    } else if (!slowest || c->request_started < slowest->request_started) {
      slowest = c.get();
    }
  }
  Connection* victim = idle ? idle : slowest;
  if (!victim) return false;
  if (victim->in_request) {
    std::string late = serialise_response(text_response(503, "too many connections"), false, false);
    [[maybe_unused]] ssize_t n = send(victim->fd, late.data(), late.size(), MSG_NOSIGNAL);
  }
  close_connection(*victim);
  return true;
}

void HttpServer::refuse_late_requests(Clock::time_point now) {
  using std::chrono::milliseconds;
  for (auto& c : connections_) {
    if (c->closed || !c->in_request || c->waiting || c->output_sent < c->output.size()) continue;
    auto allowed = options_.request_timeout +
                   milliseconds(c->request_bytes * 1000 / std::max<size_t>(options_.min_request_rate, 1));
    if (now - c->request_started <= allowed) continue;
    std::string late = serialise_response(text_response(408, "the request took too long to arrive"), false, false);
    [[maybe_unused]] ssize_t n = send(c->fd, late.data(), late.size(), MSG_NOSIGNAL);
    close_connection(*c);
  }
}

void HttpServer::close_connection(Connection& c) {
  if (c.closed) return;
  c.closed = true;
  c.waiting = false;
  ::close(c.fd);
  c.fd = -1;
}

}  // namespace qm::service
