#pragma once

// A scriptable HTTP/1.1 server on loopback for the transport tests. It
// listens on 127.0.0.1 and on 127.0.0.2 (a different host as far as a
// client can tell) on free ports, runs on a thread of its own, records every
// request it reads and answers each with the next scripted reply or with
// what a handler computes.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace qm::test {

struct HttpRequestRecord {
  std::string head;  // request line and headers, with the blank line
  std::string body;
  int connection = 0;  // 0 for the first connection accepted, then 1, 2, ...
  int host = 0;        // 0: 127.0.0.1, 1: 127.0.0.2
  std::string method;
  std::string target;
  // Header lines in order, names as sent.
  std::vector<std::pair<std::string, std::string>> headers;

  // The value of the first header of that name (case-insensitive), or "".
  std::string header(std::string_view name) const;
};

struct HttpReply {
  std::string bytes;  // written as they are
  // Close the connection after this many bytes of `bytes` were written.
  std::size_t close_after = std::string::npos;
  // Close the connection once everything was written.
  bool close = false;
  // Write nothing and keep the connection open.
  bool silent = false;

  using Headers = std::vector<std::pair<std::string, std::string>>;
  // A status line, the headers as given, Content-Length of the body unless
  // a header says Transfer-Encoding or Content-Length already, the body.
  static HttpReply Make(int status, const Headers& headers, std::string_view body);
  // 200 with Content-Type application/vnd.syncml+wbxml.
  static HttpReply Syncml(std::string_view body, const Headers& extra = {});
  // A chunked body: each piece one chunk, then the last chunk.
  static HttpReply Chunked(int status, const Headers& headers,
                           const std::vector<std::string>& chunks);
  static HttpReply Raw(std::string bytes);
  static HttpReply Silence();
};

class LoopbackHttpServer {
 public:
  using Handler = std::function<HttpReply(const HttpRequestRecord&)>;

  LoopbackHttpServer();
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  // Replies in order, one per request; when the script runs out the server
  // answers 500 with an empty body.
  void Script(std::vector<HttpReply> replies);
  // Computes every reply (replaces the script).
  void SetHandler(Handler handler);

  std::uint16_t port(int host = 0) const { return ports_[host]; }
  // "http://127.0.0.1:<port><path>" (host 1: 127.0.0.2).
  std::string Url(std::string_view path = "/sync", int host = 0) const;

  std::vector<HttpRequestRecord> Requests() const;
  int ConnectionsAccepted() const;
  // Waits (at most a few seconds) until `count` requests were read.
  bool WaitForRequests(std::size_t count) const;

 private:
  struct Connection;
  void Run();
  void Accept(int listener_index);
  bool ReadFrom(Connection& connection);
  void HandleRequests(Connection& connection);
  bool WriteTo(Connection& connection);
  HttpReply NextReply(const HttpRequestRecord& request);

  int listeners_[2] = {-1, -1};
  std::uint16_t ports_[2] = {0, 0};
  int stop_descriptor_ = -1;
  std::thread thread_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<HttpReply> script_;
  std::size_t next_reply_ = 0;
  Handler handler_;
  std::vector<HttpRequestRecord> requests_;
  int accepted_ = 0;
  std::vector<Connection*> connections_;  // server thread only
};

}  // namespace qm::test
