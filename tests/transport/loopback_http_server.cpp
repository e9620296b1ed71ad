#include "loopback_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace qm::test {

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string Trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return std::string(text.substr(begin, end - begin));
}

std::string ReasonOf(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

int Listen(const char* address, std::uint16_t* port) {
  const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (descriptor < 0) throw std::runtime_error("socket");
  const int yes = 1;
  setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = 0;
  inet_pton(AF_INET, address, &local.sin_addr);
  if (::bind(descriptor, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::listen(descriptor, 16) != 0) {
    ::close(descriptor);
    throw std::runtime_error(std::string("cannot listen on ") + address);
  }
  socklen_t length = sizeof local;
  getsockname(descriptor, reinterpret_cast<sockaddr*>(&local), &length);
  *port = ntohs(local.sin_port);
  return descriptor;
}

}  // namespace

struct LoopbackHttpServer::Connection {
  int descriptor = -1;
  int index = 0;
  int host = 0;
  std::string input;
  std::string output;
  bool close_when_written = false;
  bool silent = false;
};

std::string HttpRequestRecord::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (EqualNoCase(key, name)) return value;
  }
  return {};
}

HttpReply HttpReply::Make(int status, const Headers& headers, std::string_view body) {
  std::string bytes = "HTTP/1.1 " + std::to_string(status) + " " + ReasonOf(status) + "\r\n";
  bool sized = false;
  for (const auto& [name, value] : headers) {
    if (EqualNoCase(name, "Content-Length") || EqualNoCase(name, "Transfer-Encoding")) {
      sized = true;
    }
    bytes += name + ": " + value + "\r\n";
  }
  if (!sized) bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  bytes += "\r\n";
  bytes += body;
  return Raw(std::move(bytes));
}

HttpReply HttpReply::Syncml(std::string_view body, const Headers& extra) {
  Headers headers{{"Content-Type", "application/vnd.syncml+wbxml"}};
  headers.insert(headers.end(), extra.begin(), extra.end());
  return Make(200, headers, body);
}

HttpReply HttpReply::Chunked(int status, const Headers& headers,
                             const std::vector<std::string>& chunks) {
  Headers all = headers;
  all.emplace_back("Transfer-Encoding", "chunked");
  std::string body;
  char size[16];
  for (const std::string& chunk : chunks) {
    std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
    body += size + chunk + "\r\n";
  }
  body += "0\r\n\r\n";
  return Make(status, all, body);
}

HttpReply HttpReply::Raw(std::string bytes) {
  HttpReply reply;
  reply.bytes = std::move(bytes);
  return reply;
}

HttpReply HttpReply::Silence() {
  HttpReply reply;
  reply.silent = true;
  return reply;
}

LoopbackHttpServer::LoopbackHttpServer() {
  listeners_[0] = Listen("127.0.0.1", &ports_[0]);
  listeners_[1] = Listen("127.0.0.2", &ports_[1]);
  stop_descriptor_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  thread_ = std::thread([this] { Run(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  const std::uint64_t one = 1;
  if (::write(stop_descriptor_, &one, sizeof one) < 0) std::abort();
  thread_.join();
  for (Connection* connection : connections_) {
    ::close(connection->descriptor);
    delete connection;
  }
  for (int listener : listeners_) ::close(listener);
  ::close(stop_descriptor_);
}

void LoopbackHttpServer::Script(std::vector<HttpReply> replies) {
  std::lock_guard lock(mutex_);
  script_ = std::move(replies);
  next_reply_ = 0;
  handler_ = nullptr;
}

void LoopbackHttpServer::SetHandler(Handler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

std::string LoopbackHttpServer::Url(std::string_view path, int host) const {
  return std::string("http://127.0.0.") + (host == 0 ? "1" : "2") + ":" +
         std::to_string(ports_[host]) + std::string(path);
}

std::vector<HttpRequestRecord> LoopbackHttpServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

int LoopbackHttpServer::ConnectionsAccepted() const {
  std::lock_guard lock(mutex_);
  return accepted_;
}

bool LoopbackHttpServer::WaitForRequests(std::size_t count) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(20),
                           [&] { return requests_.size() >= count; });
}

HttpReply LoopbackHttpServer::NextReply(const HttpRequestRecord& request) {
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    handler = handler_;
    if (!handler) {
      HttpReply reply =
          next_reply_ < script_.size() ? script_[next_reply_] : HttpReply::Make(500, {}, "");
      ++next_reply_;
      changed_.notify_all();
      return reply;
    }
  }
  HttpReply reply = handler(request);
  changed_.notify_all();
  return reply;
}

void LoopbackHttpServer::Run() {
  std::vector<pollfd> watched;
  for (;;) {
    watched.clear();
    watched.push_back({stop_descriptor_, POLLIN, 0});
    watched.push_back({listeners_[0], POLLIN, 0});
    watched.push_back({listeners_[1], POLLIN, 0});
    for (Connection* connection : connections_) {
      const short events = static_cast<short>(POLLIN | (connection->output.empty() ? 0 : POLLOUT));
      watched.push_back({connection->descriptor, events, 0});
    }
    if (::poll(watched.data(), watched.size(), -1) < 0) continue;
    if (watched[0].revents) return;
    for (int i = 0; i < 2; ++i) {
      if (watched[1 + i].revents & POLLIN) Accept(i);
    }
    // Connections accepted in this pass are watched from the next one.
    const std::size_t polled = watched.size() - 3;
    std::vector<Connection*> closed;
    for (std::size_t i = 0; i < polled; ++i) {
      Connection* connection = connections_[i];
      const short events = watched[3 + i].revents;
      bool open = true;
      if (events & (POLLIN | POLLHUP | POLLERR)) open = ReadFrom(*connection);
      if (open && (!connection->output.empty() || connection->close_when_written)) {
        open = WriteTo(*connection);
      }
      if (!open) closed.push_back(connection);
    }
    for (Connection* connection : closed) {
      ::close(connection->descriptor);
      connections_.erase(std::find(connections_.begin(), connections_.end(), connection));
      delete connection;
    }
  }
}

void LoopbackHttpServer::Accept(int listener_index) {
  for (;;) {
    const int descriptor =
        ::accept4(listeners_[listener_index], nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (descriptor < 0) return;
    auto* connection = new Connection;
    connection->descriptor = descriptor;
    connection->host = listener_index;
    {
      std::lock_guard lock(mutex_);
      connection->index = accepted_++;
    }
    connections_.push_back(connection);
  }
}

bool LoopbackHttpServer::ReadFrom(Connection& connection) {
  char buffer[16384];
  for (;;) {
    const ssize_t received = ::recv(connection.descriptor, buffer, sizeof buffer, 0);
    if (received > 0) {
      connection.input.append(buffer, static_cast<std::size_t>(received));
      continue;
    }
    if (received < 0 && errno == EINTR) continue;
    // Requests read before the peer closed are still recorded.
    const bool open = received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    HandleRequests(connection);
    return open;
  }
}

void LoopbackHttpServer::HandleRequests(Connection& connection) {
  while (!connection.silent && !connection.close_when_written) {
    const std::size_t head_end = connection.input.find("\r\n\r\n");
    if (head_end == std::string::npos) return;
    HttpRequestRecord request;
    request.head = connection.input.substr(0, head_end + 4);
    request.connection = connection.index;
    request.host = connection.host;
    std::size_t line_end = request.head.find("\r\n");
    const std::string request_line = request.head.substr(0, line_end);
    const std::size_t first_space = request_line.find(' ');
    const std::size_t second_space = request_line.find(' ', first_space + 1);
    request.method = request_line.substr(0, first_space);
    request.target = request_line.substr(first_space + 1, second_space - first_space - 1);
    std::size_t position = line_end + 2;
    while (position < head_end) {
      line_end = request.head.find("\r\n", position);
      const std::string line = request.head.substr(position, line_end - position);
      const std::size_t colon = line.find(':');
      request.headers.emplace_back(line.substr(0, colon),
                                   colon == std::string::npos ? "" : Trim(line.substr(colon + 1)));
      position = line_end + 2;
    }
    const std::string length_text = request.header("Content-Length");
    const std::size_t body_length =
        length_text.empty() ? 0 : static_cast<std::size_t>(std::stoul(length_text));
    if (connection.input.size() < head_end + 4 + body_length) return;
    request.body = connection.input.substr(head_end + 4, body_length);
    connection.input.erase(0, head_end + 4 + body_length);

    const HttpReply reply = NextReply(request);
    if (reply.silent) {
      connection.silent = true;
      return;
    }
    if (reply.close_after < reply.bytes.size()) {
      connection.output += reply.bytes.substr(0, reply.close_after);
      connection.close_when_written = true;
    } else {
      connection.output += reply.bytes;
      connection.close_when_written = reply.close;
    }
  }
}

bool LoopbackHttpServer::WriteTo(Connection& connection) {
  while (!connection.output.empty()) {
    const ssize_t sent = ::send(connection.descriptor, connection.output.data(),
                                connection.output.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      connection.output.erase(0, static_cast<std::size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;
  }
  return !connection.close_when_written;
}

}  // namespace qm::test
