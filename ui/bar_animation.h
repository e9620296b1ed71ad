#pragma once

// The running stripe of a bar image: a worker thread moves the image's left
// edge 2 pixels to the right every 20 ms, from -(image width) up to 0 and
// round again. The worker never touches the widget: it keeps the position
// in an atomic and posts a notice to the image's (user-interface) thread,
// which moves the image. Stopping is cooperative: the stop flag is atomic,
// set by the user-interface thread, polled by the worker, and cleared by
// whoever starts the next worker.

#include <atomic>
#include <memory>
#include <thread>

class QWidget;

namespace qm::ui {

class bar_animation {
 public:
  // `image` lives on the calling (user-interface) thread and outlives the
  // animation.
  explicit bar_animation(QWidget* image);
  ~bar_animation();
  bar_animation(const bar_animation&) = delete;
  bar_animation& operator=(const bar_animation&) = delete;

  // Starts a worker unless one is running. A worker told to stop that has
  // not ended yet is waited for first, then a fresh one starts.
  void start();
  // Sets the stop flag without waiting. Positions the worker still posts
  // are ignored from now on, so the caller may place the image itself.
  void request_stop();
  // Sets the stop flag and waits for the worker to end (it ends within one
  // 20 ms step).
  void stop_and_wait();
  // Moves a running stripe's left edge to `left`; the stripe goes on from
  // there.
  void jump_to(int left);
  // A worker exists that has not been waited for.
  bool has_worker() const { return worker_.joinable(); }
  // A worker exists and was not told to stop.
  bool running() const { return has_worker() && !stop_.load(); }

 private:
  class receiver;
  void run(int width);
  void join();

  QWidget* image_;
  std::unique_ptr<receiver> receiver_;
  std::thread worker_;
  std::atomic<bool> stop_{false};
  std::atomic<int> position_{0};
  std::atomic<bool> notice_pending_{false};
  static constexpr int kNoJump = 1 << 30;
  std::atomic<int> jump_{kNoJump};
};

}  // namespace qm::ui
