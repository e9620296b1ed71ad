// Wall time of a run's HTTP exchanges over loopback through the socket
// worker: 200 messages of about 1 KB, each answered at once by a trivial
// server on the same connection. What is left per message is the protocol
// (two sends, two receives, the wake-ups of two threads), never a pause.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "win32/thread.h"
#include "win32/window.h"
#include "wsync_events.h"
#include "wsync_run.h"
#include "wsync_session.h"

namespace {

constexpr int kMessages = 200;

// Answers every request on every connection with the same small SyncML
// reply; one connection at a time is enough here.
class TrivialServer {
 public:
  TrivialServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&local), sizeof local);
    ::listen(listener_, 4);
    socklen_t length = sizeof local;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&local), &length);
    port_ = ntohs(local.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~TrivialServer() {
    stop_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/sync"; }

 private:
  void Serve() {
    const std::string body(300, 'r');
    const std::string reply =
        "HTTP/1.1 200 OK\r\nContent-Type: application/vnd.syncml+wbxml\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
    while (!stop_) {
      const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) return;
      std::string input;
      char buffer[16384];
      for (;;) {
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        input.append(buffer, static_cast<std::size_t>(n));
        // Every request carries a Content-Length; answer each complete one.
        for (;;) {
          const std::size_t head_end = input.find("\r\n\r\n");
          if (head_end == std::string::npos) break;
          const std::size_t field = input.find("Content-Length: ");
          const std::size_t length = std::stoul(input.substr(field + 16));
          if (input.size() < head_end + 4 + length) break;
          input.erase(0, head_end + 4 + length);
          ::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
      }
      ::close(connection);
    }
  }

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A run of kMessages messages that only counts the replies.
class CountingRun final : public wsync_run {
 public:
  explicit CountingRun(std::string url) : url_(std::move(url)) {
    message_.create(1024);
    message_.length = 1024;
    for (std::uint32_t i = 0; i < message_.length; ++i)
      message_.data[i] = static_cast<unsigned char>(i);
  }
  void set_status_handle(wsync_status_handle*) override {}
  const wsync_buffer* begin() override { return &message_; }
  const wsync_buffer* respond(const unsigned char*, std::uint32_t) override {
    return ++replies_ < kMessages ? &message_ : nullptr;
  }
  void end() override {}
  const char* server_url() const override { return url_.c_str(); }
  std::uint32_t last_error() const override { return 0; }
  void set_transport_error(std::uint32_t code) override { error_ = code; }
  LPARAM final_parameter() override { return reinterpret_cast<LPARAM>(this); }
  void discard() override {}
  int replies() const { return replies_; }

 private:
  std::string url_;
  wsync_buffer message_;
  int replies_ = 0;
  std::uint32_t error_ = 0;
};

void BM_RunOf200MessagesOverLoopback(benchmark::State& state) {
  TrivialServer server;
  MSG message;
  PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
  for (auto _ : state) {
    CountingRun run(server.Url());
    if (wsock_start_run(nullptr, &run, false, 0) != 0) {
      state.SkipWithError("no socket worker");
      return;
    }
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (message.message == WM_WSYNC_EVENT &&
          (message.wParam == WSYNC_FINISH || message.wParam == WSYNC_ERROR)) {
        break;
      }
    }
    if (message.wParam != WSYNC_FINISH || run.replies() != kMessages) {
      state.SkipWithError("the run failed");
      return;
    }
  }
  state.counters["per_message_us"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kMessages,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_RunOf200MessagesOverLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
