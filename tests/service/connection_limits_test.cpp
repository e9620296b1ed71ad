// Connections that hold the service without finishing a request: each must
// arrive within its deadline, and a crowd of them never keeps a normal
// client out.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "fixture.h"
#include "tool_runner.h"

namespace qm::service::test {
namespace {

using Clock = std::chrono::steady_clock;

// A raw connection to the service that sends what it is told.
class RawConnection {
 public:
  explicit RawConnection(uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A connection the server never reads from must not stall the test.
    timeval limit{2, 0};
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~RawConnection() { close(fd_); }
  bool connected() const { return connected_; }
  bool send_text(std::string_view text) {
    return ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
  }
  // Whatever the server sent and whether it closed, waiting at most `wait`.
  bool closed_by_server(std::chrono::milliseconds wait, std::string* received = nullptr) {
    auto deadline = Clock::now() + wait;
    char buffer[4096];
    while (Clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return true;
      if (received) received->append(buffer, static_cast<size_t>(n));
    }
    return false;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

class ConnectionLimitsTest : public ServiceFixture {
 protected:
  // One run of qm_sync_dir with a folder of one card; its exit status and
  // how long it took.
  int timed_sync(const std::string& device, double& seconds) {
    std::filesystem::path cards = dir_.path() / (device + "-cards");
    std::filesystem::create_directories(cards);
    std::ofstream(cards / "ann.vcf") << make_contact("Run", device, "+1 555 0101");
    std::filesystem::path out = dir_.path() / (device + ".out");
    auto start = Clock::now();
    int status = qm::test::run_program(
        (qm::test::BinDir() / "qm_sync_dir").string(),
        {"--url", service_->base_url() + "/sync", "--user", kAccount, "--password", kPassword, "--device-id", device,
         "--changes", (dir_.path() / (device + "-changes")).string(), "--store", "contacts=" + cards.string()},
        out.string());
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return status;
  }
};

TEST_F(ConnectionLimitsTest, ARequestTrickledInIsCutAtItsDeadline) {
  start({"--request-timeout", "2"});
  struct Case {
    const char* what;
    std::string opening;
  };
  const Case cases[] = {
      {"head", "POST /sync HTTP/1.1\r\nX-Slow: "},
      {"body", "POST /sync HTTP/1.1\r\nContent-Type: application/vnd.syncml+xml\r\nContent-Length: 100000\r\n\r\n" +
                   std::string(10000, 'a')},
  };
  for (const Case& c : cases) {
    RawConnection slow(service_->port());
    ASSERT_TRUE(slow.connected());
    auto start = Clock::now();
    ASSERT_TRUE(slow.send_text(c.opening));
    std::string received;
    bool closed = false;
    // A byte every half second keeps the connection busy, never idle.
    for (int i = 0; i < 20 && !closed; ++i) {
      slow.send_text("a");
      closed = slow.closed_by_server(std::chrono::milliseconds(500), &received);
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_TRUE(closed) << c.what;
    EXPECT_GE(seconds, 1.9) << c.what;
    EXPECT_LT(seconds, 8.0) << c.what;
    EXPECT_NE(received.find(" 408 "), std::string::npos) << c.what << ": " << received;
  }
}

TEST_F(ConnectionLimitsTest, ACrowdOfSlowConnectionsNeverKeepsANormalRunOut) {
  struct Case {
    const char* what;
    int connections;
    std::string opening;
  };
  const Case cases[] = {
      {"heads", 300, "POST /sync HTTP/1.1\r\nX-Slow: "},
      {"bodies", 260,
       "POST /sync HTTP/1.1\r\nContent-Type: application/vnd.syncml+xml\r\nContent-Length: 1100000\r\n\r\n" +
           std::string(1000000, 'a')},
  };
  int run = 0;
  for (const Case& c : cases) {
    std::vector<std::unique_ptr<RawConnection>> crowd;
    for (int i = 0; i < c.connections; ++i) {
      auto slow = std::make_unique<RawConnection>(service_->port());
      if (slow->connected()) slow->send_text(c.opening);
      crowd.push_back(std::move(slow));
    }
    double seconds = 0;
    int status = timed_sync("crowd-" + std::to_string(run++), seconds);
    EXPECT_EQ(status, 0) << c.what;
    EXPECT_LT(seconds, 10.0) << c.what;
    // Held request bodies stay within the per-address cap.
    if (kMemoryMeasurable) {
      EXPECT_LT(service_->memory_kib(), 100u * 1024) << c.what;
    }
  }
}

}  // namespace
}  // namespace qm::service::test
