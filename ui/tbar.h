#pragma once

// The bar helper of the windows with a moving bar: a 520-pixel bar image in
// a 260-pixel panel. A left edge of -520 shows nothing, -260 a full bar;
// an edge that keeps moving shows a running stripe.

#include "bar_animation.h"

class QWidget;

namespace qm::ui {

class tbar {
 public:
  // The image starts empty: its left edge at -(image width).
  explicit tbar(QWidget* image);

  // Starts the running stripe unless it runs.
  void start();
  // Stops the running stripe and waits for its worker to end.
  void stop();
  // A full bar at 100, none at 0: left edge = p * 260 / 100 - 520. A
  // running stripe goes on from there.
  void set_position(int percent);

  QWidget* image() const { return image_; }
  bool running() const { return animation_.running(); }

  static constexpr int kPanelWidth = 260;
  static constexpr int kImageWidth = 520;
  static int left_edge_for(int percent) { return percent * kPanelWidth / 100 - kImageWidth; }

 private:
  QWidget* image_;
  bar_animation animation_;
};

}  // namespace qm::ui
