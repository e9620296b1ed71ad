// The error report's HTTP client against a scripted HTTP server on loopback:
// URL parsing, the request it writes, its receiver thread and its failures.

#include "socket_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "loopback_http_server.h"

namespace {

using qm::test::HttpReply;
using qm::test::LoopbackHttpServer;
using namespace std::chrono_literals;

// A loopback port on which nothing listens (bound, then let go).
int UnusedPort() {
  // Binds port 0 so the system picks a free loopback port, reads that port back, then closes the
  // socket so nothing listens on it.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
  socklen_t length = sizeof local;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
  ::close(fd);
  return ntohs(local.sin_port);
}

// Polls every 5 ms for up to 20 seconds and returns false on timeout, so callers ASSERT instead of
// hanging.
template <typename Condition>
bool WaitFor(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(SocketHttpTest, ParseUrl) {
  struct Case {
    const char* url;
    bool ok;
    const char* host;
    const char* path;
    int port;
  } cases[] = {
      {"http://a/b", true, "a", "/b", 80},
      {"http://example.com", true, "example.com", "", 80},
      {"http://web.example:8080/web/savelog/savelog.jsp?method=post&uid=1", true, "web.example",
       "/web/savelog/savelog.jsp?method=post&uid=1", 8080},
      {"http://host:65535/", true, "host", "/", 65535},
      {"http://ab", false, "", "", 80},           // nine characters
      {"http://a:", false, "", "", 80},           // also nine
      {"https://example.com/x", false, "", "", 80},
      {"ftp://example.com/x", false, "", "", 80},
      {"http:///path/only", false, "", "", 80},  // empty host
      {"http://:8080/x", false, "", "", 80},
      {"http://host:0/x", false, "", "", 80},
      {"http://host:/x", false, "", "", 80},
      {"http://host:65536/x", false, "", "", 80},
      {"http://ex ample.com/x", false, "", "", 80},
      {"http://host/a\r\nX-Injected: 1", false, "", "", 80},
      {nullptr, false, "", "", 80},
  };
  for (const Case& c : cases) {
    // A fresh object per case, so a failed parse shows its own defaults and not what an earlier
    // case left.
    socket_http http;
    SCOPED_TRACE(c.url ? c.url : "(null)");
    EXPECT_EQ(http.parse_url(c.url), c.ok);
    EXPECT_EQ(http.last_error(), c.ok ? 0 : SOCKET_ERROR_URL);
    EXPECT_EQ(http.host(), c.host);
    EXPECT_EQ(http.path(), c.path);
    EXPECT_EQ(http.port(), c.port);
  }
}

TEST(SocketHttpTest, PostWritesOneRequestAndCloses) {
  LoopbackHttpServer server;
  server.Script({HttpReply::Make(200, {}, "OK")});
  socket_http http;
  const std::string body("report\0data", 11);
  const std::string url = server.Url("/web/savelog/savelog.jsp?method=post&uid=1");
  ASSERT_TRUE(http.post(url.c_str(), body.data(), static_cast<int>(body.size()))) << http.last_error();
  EXPECT_EQ(http.last_error(), 0);
  // post connects, sends and closes before returning, so neither the connection nor the receiver
  // thread outlives the call.
  EXPECT_FALSE(http.connected());
  EXPECT_FALSE(http.receiver_running());

  ASSERT_TRUE(server.WaitForRequests(1));
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // Host carries the port, and Content-Length counts the NUL inside the body: 6 bytes of report, 1
  // NUL and 4 of data make 11.
  EXPECT_EQ(requests[0].head, "POST /web/savelog/savelog.jsp?method=post&uid=1 HTTP/1.1\r\nHost: 127.0.0.1:" +
                                  std::to_string(server.port()) + "\r\nContent-Length: 11\r\n\r\n");
  EXPECT_EQ(requests[0].body, body);
}

// Records every piece the client sends and passes it on.
class RecordingHttp : public socket_http {
 public:
  // Lengths of each send_piece call in order, the head first.
  std::vector<int> pieces;
  int fail_piece = -1;  // index of a piece that reports no progress

 protected:
  int send_piece(const char* bytes, int length) override {
    pieces.push_back(length);
    // Returning 0 for the chosen index means no bytes were written, which post treats as a failed
    // body.
    if (static_cast<int>(pieces.size()) - 1 == fail_piece) return 0;
    return socket_http::send_piece(bytes, length);
  }
};

TEST(SocketHttpTest, LargeBodyGoesOutInPiecesOfAtMost8192Bytes) {
  LoopbackHttpServer server;
  server.Script({HttpReply::Make(200, {}, "OK")});
  std::string body(20000, '\0');
  // The pattern i * 7 mod 251 includes NUL and high bytes, so a reordered or dropped piece changes
  // the body.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 % 251);
  RecordingHttp http;
  const std::string url = server.Url("/upload");
  ASSERT_TRUE(http.post(url.c_str(), body.data(), static_cast<int>(body.size())));
  const std::string head =
      "POST /upload HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\nContent-Length: 20000\r\n\r\n";
  // The head goes out as one piece and the 20000-byte body in pieces of at most 8192: 8192 + 8192
  // + 3616 = 20000.
  EXPECT_EQ(http.pieces, (std::vector<int>{static_cast<int>(head.size()), 8192, 8192, 3616}));
  ASSERT_TRUE(server.WaitForRequests(1));
  EXPECT_EQ(server.Requests()[0].head, head);
  EXPECT_EQ(server.Requests()[0].body, body);
}

TEST(SocketHttpTest, PieceWithoutProgressStopsTheBody) {
  LoopbackHttpServer server;
  RecordingHttp http;
  // Index 2 is the second body piece; the count of 3 shows no piece is tried after it fails.
  http.fail_piece = 2;
  const std::string body(20000, 'b');
  const std::string url = server.Url("/upload");
  EXPECT_FALSE(http.post(url.c_str(), body.data(), static_cast<int>(body.size())));
  EXPECT_EQ(http.last_error(), SOCKET_ERROR_BODY);
  EXPECT_EQ(http.pieces.size(), 3u);
  EXPECT_FALSE(http.connected());
  EXPECT_FALSE(http.receiver_running());
}

TEST(SocketHttpTest, RefusedRequestsConnectToNothing) {
  LoopbackHttpServer server;
  const std::string url = server.Url("/x");
  struct Case {
    const char* name;
    std::string url;
    const char* body;
    int length;
    int error;
  } cases[] = {
      {"null body", url, nullptr, 4, SOCKET_ERROR_NOTHING_TO_SEND},
      {"zero length", url, "data", 0, SOCKET_ERROR_NOTHING_TO_SEND},
      {"negative length", url, "data", -1, SOCKET_ERROR_NOTHING_TO_SEND},
      {"short URL", "http://a", "data", 4, SOCKET_ERROR_URL},
      {"port out of range", "http://127.0.0.1:70000/x", "data", 4, SOCKET_ERROR_URL},
  };
  // Every case is refused before connecting, so the server counts no accepted connection. A port
  // over 65535 inside a URL is a URL error, while connect reports SOCKET_ERROR_PORT.
  for (const Case& c : cases) {
    socket_http http;
    EXPECT_FALSE(http.post(c.url.c_str(), c.body, c.length)) << c.name;
    EXPECT_EQ(http.last_error(), c.error) << c.name;
  }
  EXPECT_EQ(server.ConnectionsAccepted(), 0);
}

TEST(SocketHttpTest, NobodyListeningFailsAtOnce) {
  socket_http http;
  const std::string url = "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/web/savelog/savelog.jsp";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(http.post(url.c_str(), "data", 4));
  // A refused loopback connection must fail at once rather than wait out a timeout; 5 s is the
  // margin allowed.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(http.last_error(), SOCKET_ERROR_CONNECT);
  EXPECT_FALSE(http.connected());
  EXPECT_FALSE(http.receiver_running());
}

TEST(SocketHttpTest, ConnectRefusesEmptyHostAndBadPort) {
  socket_http http;
  // An empty or null host is a URL error; ports outside 1..65535 are a port error.
  EXPECT_FALSE(http.connect("", 80));
  EXPECT_EQ(http.last_error(), SOCKET_ERROR_URL);
  EXPECT_FALSE(http.connect(nullptr, 80));
  EXPECT_EQ(http.last_error(), SOCKET_ERROR_URL);
  for (int port : {0, -1, 65536}) {
    EXPECT_FALSE(http.connect("127.0.0.1", port)) << port;
    EXPECT_EQ(http.last_error(), SOCKET_ERROR_PORT) << port;
  }
  // send with no connection returns -1 and sets SOCKET_ERROR_SEND.
  EXPECT_EQ(http.send("x", 1), -1);
  EXPECT_EQ(http.last_error(), SOCKET_ERROR_SEND);
}

// The receiver reads a reply longer than its 8192-byte buffer into the
// summary while the connection stays open.
TEST(SocketHttpTest, ReceiverReadsAReplyLongerThanItsBuffer) {
  LoopbackHttpServer server;
  const std::string body(30000, 'z');
  server.Script({HttpReply::Make(200, {}, body)});
  socket_http http;
  // connect starts the receiver thread, which fills http.reply() while the test waits.
  ASSERT_TRUE(http.connect("127.0.0.1", server.port()));
  EXPECT_TRUE(http.receiver_running());
  const std::string request = "POST /x HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n\r\nhi";
  ASSERT_EQ(http.send(request.data(), static_cast<int>(request.size())), static_cast<int>(request.size()));
  // Waits until the reply reports complete; 30000 body bytes through an 8192-byte buffer take at
  // least four reads.
  ASSERT_TRUE(WaitFor([&] { return http.reply().complete(); }));
  // Taken by value, so the checks read one fixed reply.
  const http_reply reply = http.reply();
  EXPECT_EQ(reply.status(), 200);
  EXPECT_EQ(reply.content_length(), 30000);
  EXPECT_EQ(reply.body_received(), 30000);
  http.close();
  EXPECT_FALSE(http.receiver_running());
}

// Counts the events a connection raises.
class CountingTcp : public socket_tcp {
 public:
  // Atomics, because the handlers may run on the receiver thread while the test reads the counts
  // from its own.
  std::atomic<int> closed{0};
  std::atomic<int> connected_events{0};
  std::atomic<int> bytes{0};

 protected:
  void on_closed() override { ++closed; }
  void on_connected() override { ++connected_events; }
  void on_data(const char*, int length) override { bytes += length; }
};

TEST(SocketHttpTest, ReceiverEndsByItselfWhenThePeerCloses) {
  LoopbackHttpServer server;
  HttpReply reply = HttpReply::Make(404, {}, "gone");
  reply.close = true;
  server.Script({reply});
  CountingTcp tcp;
  ASSERT_TRUE(tcp.connect("127.0.0.1", server.port()));
  // on_connected has fired once by the time connect returns.
  EXPECT_EQ(tcp.connected_events.load(), 1);
  const std::string request = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
  ASSERT_EQ(tcp.send(request.data(), static_cast<int>(request.size())), static_cast<int>(request.size()));
  // reply.close makes the server hang up, and the receiver then exits by itself, raising on_closed
  // once.
  ASSERT_TRUE(WaitFor([&] { return !tcp.receiver_running(); }));
  EXPECT_GT(tcp.bytes.load(), 0);
  EXPECT_EQ(tcp.closed.load(), 1);
  tcp.close();
  EXPECT_EQ(tcp.closed.load(), 2);  // the socket itself is closed only now
  EXPECT_FALSE(tcp.connected());
}

TEST(SocketHttpTest, CloseStopsAWaitingReceiverAtOnce) {
  LoopbackHttpServer server;
  // The server reads the request and never answers, so the receiver is left waiting for data.
  server.Script({HttpReply::Silence()});
  CountingTcp tcp;
  ASSERT_TRUE(tcp.connect("127.0.0.1", server.port()));
  const std::string request = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
  ASSERT_GT(tcp.send(request.data(), static_cast<int>(request.size())), 0);
  ASSERT_TRUE(server.WaitForRequests(1));
  ASSERT_TRUE(tcp.receiver_running());
  const auto start = std::chrono::steady_clock::now();
  tcp.close();
  // close must wake the waiting receiver, not wait for data or a timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_FALSE(tcp.receiver_running());
  EXPECT_EQ(tcp.receiver_state(), RECEIVER_STOP);
  EXPECT_EQ(tcp.closed.load(), 1);
  // A second connection on the same object works as the first did.
  ASSERT_TRUE(tcp.connect("127.0.0.1", server.port()));
  // Connecting again sets the state back to RECEIVER_RUNNING and raises on_connected a second
  // time, so the object can be reused after close.
  EXPECT_EQ(tcp.receiver_state(), RECEIVER_RUNNING);
  EXPECT_EQ(tcp.connected_events.load(), 2);
}

}  // namespace
