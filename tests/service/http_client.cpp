#include "http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qm::service::test {
namespace {
constexpr int kTimeoutMs = 20000;
}

std::string_view HttpAnswer::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (iequals(key, name)) return value;
  }
  return {};
}

HttpClient::~HttpClient() { close(); }

void HttpClient::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buffer_.clear();
}

bool HttpClient::connect_if_needed() {
  if (fd_ >= 0) return true;
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port_);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close();
    return false;
  }
  ++opened_;
  return true;
}

bool HttpClient::send_only(std::string_view raw) {
  if (!connect_if_needed()) return false;
  size_t sent = 0;
  while (sent < raw.size()) {
    ssize_t n = send(fd_, raw.data() + sent, raw.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

bool HttpClient::closed_by_server() {
  if (fd_ < 0) return true;
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, kTimeoutMs) <= 0) return false;
  char c;
  ssize_t n = recv(fd_, &c, 1, MSG_PEEK);
  return n <= 0;
}

std::optional<HttpAnswer> HttpClient::exchange(std::string_view raw) {
  // A kept-alive connection may have been closed by the server meanwhile.
  if (fd_ >= 0 && buffer_.empty()) {
    pollfd p{fd_, POLLIN, 0};
    char c;
    if (poll(&p, 1, 0) > 0 && recv(fd_, &c, 1, MSG_PEEK) <= 0) close();
  }
  if (!send_only(raw)) return std::nullopt;
  auto fill = [&]() {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, kTimeoutMs) <= 0) return false;
    char chunk[65536];
    ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<size_t>(n));
    return true;
  };
  HttpAnswer answer;
  int interim = 0;
  for (;;) {
    size_t end;
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
      if (!fill()) {
        close();
        return std::nullopt;
      }
    }
    answer = HttpAnswer();
    answer.head = buffer_.substr(0, end + 4);
    buffer_.erase(0, end + 4);
    size_t line_end = answer.head.find("\r\n");
    std::string status_line = answer.head.substr(0, line_end);
    size_t sp = status_line.find(' ');
    answer.status = sp == std::string::npos ? 0 : std::atoi(status_line.c_str() + sp + 1);
    size_t pos = line_end + 2;
    while (pos < answer.head.size()) {
      size_t e = answer.head.find("\r\n", pos);
      std::string line = answer.head.substr(pos, e - pos);
      pos = e + 2;
      size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      answer.headers.emplace_back(line.substr(0, colon), value);
    }
    if (answer.status != 100) break;  // an interim answer; the real one follows
    ++interim;
  }
  answer.interim = interim;
  // The answer to HEAD names the length of a body it does not carry.
  size_t length = raw.rfind("HEAD ", 0) == 0
                      ? 0
                      : static_cast<size_t>(std::atol(std::string(answer.header("Content-Length")).c_str()));
  while (buffer_.size() < length) {
    if (!fill()) {
      close();
      return std::nullopt;
    }
  }
  answer.body = buffer_.substr(0, length);
  buffer_.erase(0, length);
  if (iequals(answer.header("Connection"), "close")) close();
  return answer;
}

std::optional<HttpAnswer> HttpClient::post(std::string_view target, std::string_view content_type,
                                           std::string_view body) {
  std::string raw = "POST " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                    "\r\nContent-Type: " + std::string(content_type) +
                    "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  raw += body;
  return exchange(raw);
}

std::optional<HttpAnswer> HttpClient::get(std::string_view target) {
  return exchange("GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n\r\n");
}

}  // namespace qm::service::test
