/*
 * Carries one request/reply exchange. start resets the client and arms the time limit, then
 * connects at once for a dotted IPv4 address, or resolves the name on a detached thread whose
 * answer is posted back through a shared resolution record. The write notifier completes the
 * non-blocking connect, sends the request and adds a read notifier. The reply then builds up until
 * the peer closes, the cap is reached or the timer fires, and finish hands it to the handler.
 * close tears down every part and runs on every exit path.
 */
#include "registration_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

namespace qm::ui {

// A name lookup under way on its worker. The client forgets it (target
// null) when it closes or goes; the worker then drops its answer.
struct registration_client::resolution {
  std::mutex mutex;
  // Read and cleared only under the mutex; close clears it before the client goes away, so both
  // the worker and the posted call drop their answer.
  registration_client* target = nullptr;
};

registration_client::registration_client(QObject* parent) : QObject(parent), timer_(new QTimer(this)) {
  timer_->setObjectName("RegistrationLimit");
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, [this] { on_time_limit(); });
}

registration_client::~registration_client() { close(); }

void registration_client::start(const std::string& host, int port, std::string request, finished_handler handler) {
  close();
  active_ = true;
  request_ = std::move(request);
  handler_ = std::move(handler);
  port_ = port;
  timer_->start(limit_);

  in_addr numeric{};
  if (inet_pton(AF_INET, host.c_str(), &numeric) == 1) {
    connect_to(numeric.s_addr);
    return;
  }
  auto lookup = std::make_shared<resolution>();
  lookup->target = this;
  // Kept so the posted answer can be matched: a lookup left over from an earlier start no longer
  // equals pending_ and is ignored.
  pending_ = lookup;
  std::thread([lookup, host] {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::uint32_t address = 0;
    const bool ok = getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0 && found;
    if (ok) address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    if (found) freeaddrinfo(found);
    std::lock_guard<std::mutex> lock(lookup->mutex);
    if (!lookup->target) return;
    // Queued with the client as context, so the answer is handled on the client's thread, where
    // pending_ and the socket may be touched.
    QMetaObject::invokeMethod(
        lookup->target,
        [lookup, ok, address] {
          registration_client* client = nullptr;
          {
            std::lock_guard<std::mutex> held(lookup->mutex);
            client = lookup->target;
          }
          if (!client || client->pending_ != lookup) return;
          client->pending_.reset();
          if (ok) {
            client->connect_to(address);
          } else {
            client->finish(outcome::network_error);
          }
        },
        Qt::QueuedConnection);
  }).detach();
}

void registration_client::connect_to(std::uint32_t address_be) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    finish(outcome::network_error);
    return;
  }
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(static_cast<std::uint16_t>(port_));
  peer.sin_addr.s_addr = address_be;
  // A non-blocking connect normally reports EINPROGRESS; its real result is read through SO_ERROR
  // once the socket turns writable.
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0 && errno != EINPROGRESS) {
    finish(outcome::network_error);
    return;
  }
  write_notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Write, this);
  connect(write_notifier_, &QSocketNotifier::activated, this, [this] { on_writable(); });
}

void registration_client::on_writable() {
  if (!connected_) {
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
      finish(outcome::network_error);
      return;
    }
    connected_ = true;
    read_notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(read_notifier_, &QSocketNotifier::activated, this, [this] { on_readable(); });
  }
  write_pending();
}

void registration_client::write_pending() {
  // Partial sends advance sent_, so each writable signal resumes where the last send stopped.
  while (sent_ < request_.size()) {
    const ssize_t n = ::send(fd_, request_.data() + sent_, request_.size() - sent_, MSG_NOSIGNAL);
    if (n > 0) {
      sent_ += static_cast<std::size_t>(n);
      continue;
    }
    // A full send buffer or an interrupted call is not an error: the write notifier stays on and
    // the rest goes out on its next signal.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    finish(outcome::network_error);
    return;
  }
  // All sent: watch for the reply only.
  if (write_notifier_) write_notifier_->setEnabled(false);
}

void registration_client::on_readable() {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n > 0) {
      // Appends only what fits under the cap: with 65000 bytes held and 4096 read, 536 are kept
      // and the reply is finished at 65536.
      reply_.append(buffer, static_cast<std::size_t>(std::min<std::size_t>(n, kReplyLimit - reply_.size())));
      if (reply_.size() >= kReplyLimit) {
        finish(outcome::reply);
        return;
      }
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    // The peer closed (or the connection broke): what came is the reply.
    finish(outcome::reply);
    return;
  }
}

void registration_client::on_time_limit() {
  if (!active_) return;
  // Text already received counts as the reply when the limit passes; only an empty reply is a
  // time-out.
  finish(reply_.empty() ? outcome::timed_out : outcome::reply);
}

void registration_client::finish(outcome result) {
  // Handler and reply are moved out before close clears them, and the handler runs after close, so
  // it may start a new exchange on this client.
  finished_handler handler = std::move(handler_);
  std::string reply = std::move(reply_);
  close();
  if (handler) handler(result, reply);
}

void registration_client::close() {
  timer_->stop();
  // Cutting the lookup loose under its mutex makes an answer still on its way drop itself.
  if (pending_) {
    std::lock_guard<std::mutex> lock(pending_->mutex);
    pending_->target = nullptr;
  }
  pending_.reset();
  delete read_notifier_;
  read_notifier_ = nullptr;
  delete write_notifier_;
  write_notifier_ = nullptr;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  active_ = false;
  connected_ = false;
  sent_ = 0;
  request_.clear();
  reply_.clear();
  handler_ = nullptr;
}

}  // namespace qm::ui
