/*
 * Tests tbar and bar_animation, which move a progress image inside its panel. tbar puts the
 * image's left edge on a scale from empty to full by percent, and its worker thread posts stripe
 * positions that are applied on the UI thread until the worker is stopped. BarPanel builds the
 * 260-wide panel holding a 520-wide image that most tests use.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include "tbar.h"

namespace {

using qm::ui::bar_animation;
using qm::ui::tbar;

struct BarPanel {
  QWidget panel;
  QLabel* image;
  // The image has the panel as its Qt parent, so the panel deletes it.
  BarPanel() : image(new QLabel(&panel)) {
    panel.resize(260, 17);
    image->setGeometry(0, 2, 520, 13);
  }
};

TEST(TbarTest, StartsEmpty) {
  BarPanel bar;
  tbar helper(bar.image);
  // Empty means x = -520, with the whole image left of the panel.
  EXPECT_EQ(bar.image->x(), -520);
  EXPECT_EQ(bar.image->y(), 2);
  EXPECT_FALSE(helper.running());
}

TEST(TbarTest, PositionPutsTheLeftEdgeOnTheScale) {
  struct Case {
    int percent;
    int left_edge;
  };
  // The cases fit x = -520 + percent × 260 / 100 with the fraction dropped: 33 gives 85.8, so 85
  // and -435; 99 gives 257 and -263.
  const Case cases[] = {{100, -260}, {0, -520}, {33, -435}, {50, -390}, {1, -518}, {99, -263}};
  BarPanel bar;
  tbar helper(bar.image);
  for (const Case& c : cases) {
    helper.set_position(c.percent);
    EXPECT_EQ(bar.image->x(), c.left_edge) << c.percent << "%";
  }
}

TEST(TbarTest, WorkerMovesTheImageOnTheUserInterfaceThreadUntilStopped) {
  BarPanel bar;
  tbar helper(bar.image);
  helper.start();
  EXPECT_TRUE(helper.running());
  // The worker only posts: nothing moves until this thread handles events.
  QTRY_VERIFY_WITH_TIMEOUT(bar.image->x() > -500, 10000);
  const int seen = bar.image->x();
  QTRY_VERIFY_WITH_TIMEOUT(bar.image->x() != seen, 10000);
  // An even x fits steps of 2 pixels from -520.
  EXPECT_EQ(bar.image->x() % 2, 0) << "steps of 2 pixels from -520";
  EXPECT_LE(bar.image->x(), 0);

  helper.stop();
  EXPECT_FALSE(helper.running());
  // After the stop, set_position(100) puts the bar at -260, and later posts must leave it there.
  helper.set_position(100);
  // Notices posted before the stop must not move the image any more.
  QTest::qWait(100);
  EXPECT_EQ(bar.image->x(), -260);
}

TEST(TbarTest, StripeWrapsAroundAfterPassingZero) {
  // A 20-pixel image crosses from -20 to 0 in ten steps and starts again.
  QWidget panel;
  auto* image = new QLabel(&panel);
  image->setGeometry(-20, 0, 20, 5);
  bar_animation animation(image);
  animation.start();
  int previous = image->x();
  bool wrapped = false;
  bool beyond_zero = false;
  QElapsedTimer timer;
  timer.start();
  // The loop ends once the stripe has wrapped, or after 20 seconds.
  while (!wrapped && timer.elapsed() < 20000) {
    QTest::qWait(5);
    beyond_zero = beyond_zero || image->x() > 0;
    // A drop in x is the wrap back to the start.
    wrapped = image->x() < previous;
    previous = image->x();
  }
  EXPECT_TRUE(wrapped);
  EXPECT_FALSE(beyond_zero);
  animation.stop_and_wait();
}

TEST(BarAnimationTest, OneWorkerAtATimeAndAFreshOneAfterAStopRequest) {
  BarPanel bar;
  bar_animation animation(bar.image);
  animation.start();
  // A second start while running does not make a second worker.
  animation.start();
  EXPECT_TRUE(animation.running());
  animation.request_stop();
  EXPECT_FALSE(animation.running());
  EXPECT_TRUE(animation.has_worker()) << "a stop request does not wait";
  // Moving the image by hand shows whether the worker's later posts still land.
  bar.image->move(-260, 2);
  QTest::qWait(60);
  EXPECT_EQ(bar.image->x(), -260) << "positions after the stop request are ignored";
  // The next start waits for the old worker, then runs a fresh one from
  // the empty position.
  animation.start();
  EXPECT_TRUE(animation.running());
  QTRY_VERIFY_WITH_TIMEOUT(bar.image->x() < -400, 10000);
  animation.stop_and_wait();
  EXPECT_FALSE(animation.has_worker());
}

}  // namespace
