#pragma once

// The error report's HTTP client: parses an "http://host[:port]/path" URL
// and posts one body on a fresh connection, closing it as soon as the body
// is out; a reply that has arrived by then is read into a small summary
// (http_reply), never kept.

#include <mutex>
#include <string>

#include "http_reply.h"
#include "socket_tcp.h"

class socket_http : public socket_tcp {
 public:
  static constexpr int kBodyPiece = 8192;

  socket_http() = default;
  ~socket_http() override { close(); }

  // Fills host, path and port from the URL; false with SOCKET_ERROR_URL
  // when it is not usable.
  bool parse_url(const char* url);
  // One POST of `length` bytes of `body` to the URL's host and port. True
  // when every byte was sent; otherwise the last error says why. The
  // connection is closed in either case.
  bool post(const char* url, const char* body, int length);

  const std::string& host() const { return host_; }
  const std::string& path() const { return path_; }
  int port() const { return port_; }
  // What has been read of the reply on the current or last connection.
  http_reply reply() const;

 protected:
  void on_data(const char* bytes, int length) override;
  void on_connected() override;
  // Every send of a request (its head, then each piece of its body) goes
  // through here.
  virtual int send_piece(const char* bytes, int length) { return send(bytes, length); }

 private:
  std::string host_;
  std::string path_;
  int port_ = 80;
  mutable std::mutex reply_mutex_;
  http_reply reply_;
};
