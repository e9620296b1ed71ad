#pragma once

// The wizard's client socket for the registration request. Everything runs
// on the user-interface thread without ever blocking it: the host name is
// resolved on a short-lived worker, the connection is made and the request
// written and the reply read on a non-blocking socket watched by the event
// loop. The reply is read until the peer closes, the limit (30 s unless set
// otherwise) passes, or 64 KiB have arrived; then the finished handler runs
// once, on the user-interface thread.

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;
class QTimer;

namespace qm::ui {

class registration_client : public QObject {
 public:
  enum class outcome {
    reply,           // text arrived (possibly empty: the peer closed without a word)
    network_error,   // the host could not be resolved or the connection failed
    timed_out,       // no text within the limit
  };
  using finished_handler = std::function<void(outcome, const std::string& reply)>;

  static constexpr std::size_t kReplyLimit = 64 * 1024;
  static constexpr std::chrono::milliseconds kDefaultLimit{30000};

  explicit registration_client(QObject* parent = nullptr);
  ~registration_client() override;

  void set_limit(std::chrono::milliseconds limit) { limit_ = limit; }
  std::chrono::milliseconds limit() const { return limit_; }

  // Closes any exchange under way (its handler is not called), then
  // connects to host:port and sends `request`.
  void start(const std::string& host, int port, std::string request, finished_handler handler);
  // Ends the exchange under way without calling its handler.
  void close();
  bool active() const { return active_; }

 private:
  struct resolution;
  void connect_to(std::uint32_t address_be);
  void on_writable();
  void on_readable();
  void on_time_limit();
  void write_pending();
  void finish(outcome result);

  std::chrono::milliseconds limit_ = kDefaultLimit;
  bool active_ = false;
  bool connected_ = false;
  int fd_ = -1;
  int port_ = 0;
  std::string request_;
  std::size_t sent_ = 0;
  std::string reply_;
  finished_handler handler_;
  QSocketNotifier* read_notifier_ = nullptr;
  QSocketNotifier* write_notifier_ = nullptr;
  QTimer* timer_;
  std::shared_ptr<resolution> pending_;
};

}  // namespace qm::ui
