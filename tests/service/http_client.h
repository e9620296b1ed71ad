#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "http_message.h"

namespace qm::service::test {

struct HttpAnswer {
  int status = 0;
  HttpHeaders headers;
  std::string head;  // status line and headers as received
  std::string body;
  int interim = 0;  // "100 Continue" answers that came before this one
  std::string_view header(std::string_view name) const;
};

// A client connection to 127.0.0.1:port that stays open between requests
// (reconnecting when the server closed it) and reads one answer per request.
class HttpClient {
 public:
  explicit HttpClient(uint16_t port) : port_(port) {}
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Sends the bytes as they are and reads one answer; nothing when the
  // server closed the connection without answering.
  std::optional<HttpAnswer> exchange(std::string_view raw);
  std::optional<HttpAnswer> post(std::string_view target, std::string_view content_type, std::string_view body);
  std::optional<HttpAnswer> get(std::string_view target);
  // Sends without reading (for requests cut off on purpose).
  bool send_only(std::string_view raw);
  // The server closed this connection (checked without waiting long).
  bool closed_by_server();
  void close();
  // Number of times a new connection was opened.
  int connections_opened() const { return opened_; }

 private:
  bool connect_if_needed();

  uint16_t port_;
  int fd_ = -1;
  int opened_ = 0;
  std::string buffer_;
};

}  // namespace qm::service::test
