#include "bar_animation.h"

#include <pthread.h>

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <chrono>

namespace qm::ui {

namespace {
const QEvent::Type kPositionNotice = static_cast<QEvent::Type>(QEvent::User + 0x51);
constexpr int kStep = 2;
// How the workers show in a thread list (at most 15 characters).
constexpr char kThreadName[] = "qm_bar_worker";
constexpr auto kInterval = std::chrono::milliseconds(20);
}  // namespace

// Lives on the user-interface thread and moves the image when the worker's
// notice arrives. Only this thread reads `accepting`.
class bar_animation::receiver : public QObject {
 public:
  explicit receiver(bar_animation& owner) : owner_(owner) {}
  bool accepting = false;

  bool event(QEvent* event) override {
    // Acquire first: the notice was made before the worker released the
    // flag, so this thread sees it whole.
    const bool pending = owner_.notice_pending_.load(std::memory_order_acquire);
    if (!pending || event->type() != kPositionNotice) return QObject::event(event);
    owner_.notice_pending_.store(false, std::memory_order_relaxed);
    if (accepting) owner_.image_->move(owner_.position_.load(), owner_.image_->y());
    return true;
  }

 private:
  bar_animation& owner_;
};

bar_animation::bar_animation(QWidget* image) : image_(image), receiver_(std::make_unique<receiver>(*this)) {}

bar_animation::~bar_animation() { stop_and_wait(); }

void bar_animation::start() {
  if (running()) return;
  join();  // a worker told to stop ends within one step
  stop_.store(false);
  jump_.store(kNoJump);
  receiver_->accepting = true;
  worker_ = std::thread(&bar_animation::run, this, image_->width());
  pthread_setname_np(worker_.native_handle(), kThreadName);
}

void bar_animation::jump_to(int left) {
  if (!running()) return;
  jump_.store(left);
  // A notice already on its way shows the new place, not the old one.
  position_.store(left);
}

void bar_animation::request_stop() {
  stop_.store(true);
  receiver_->accepting = false;
}

void bar_animation::stop_and_wait() {
  request_stop();
  join();
}

void bar_animation::join() {
  if (worker_.joinable()) worker_.join();
}

void bar_animation::run(int width) {
  int position = -width;
  for (;;) {
    if (const int jump = jump_.exchange(kNoJump); jump != kNoJump) position = jump;
    position_.store(position);
    // One notice at a time: a busy user-interface thread gets the latest
    // position once instead of a backlog of old ones. Only this thread sets
    // the flag and only the receiver clears it.
    if (!notice_pending_.load(std::memory_order_acquire)) {
      auto* notice = new QEvent(kPositionNotice);
      notice_pending_.store(true, std::memory_order_release);
      QCoreApplication::postEvent(receiver_.get(), notice);
    }
    std::this_thread::sleep_for(kInterval);
    if (stop_.load()) return;
    position += kStep;
    if (position > 0) position = -width;
  }
}

}  // namespace qm::ui
