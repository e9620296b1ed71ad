/*
 * Tests the sync progress window through the library fixture. Calling set_qumo_window with
 * WINDOW_PROGRESS and 1 shows the form, clears its text lines, and starts the bar worker and the
 * tip timer Timer2. Calling it with 0 fills the bar and starts Timer1, whose fiftieth tick hides
 * the form. Timers are driven tick by tick with fire_timer, while the worker's moves of Image1 are
 * polled with QTRY because they arrive through the event loop. Worker threads are counted by name
 * from the process's task list.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <string>

#include "library_fixture.h"
#include "ui_test_support.h"
#include "win32/thread.h"

namespace {

using qm::test::FormLibraryTest;
using qm::tools::fire_timer;

// The bar workers of this process (they name themselves).
int ThreadCount() {
  // The count starts at zero, so a process with no bar worker running returns 0.
  int count = 0;
  // On Linux each entry under /proc/self/task is one thread of this process.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    // comm holds the name a thread gave itself, cut by the kernel to 15 characters;
    // "qm_bar_worker" is shorter, so the exact comparison below can match.
    std::ifstream comm(entry.path() / "comm");
    std::string name;
    // getline drops the newline the kernel puts after the name, so the comparison sees the bare
    // name.
    std::getline(comm, name);
    count += name == "qm_bar_worker" ? 1 : 0;
  }
  return count;
}

class SyncFormTest : public FormLibraryTest {
 protected:
  void SetUp() override {
    FormLibraryTest::SetUp();
    // A failed ASSERT in SetUp skips the test body, so the helpers below never run with a null
    // form.
    form_ = Window("SyncForm");
    ASSERT_NE(form_, nullptr);
  }
  void TearDown() override {
    // Ends any run that is still going, then gives Timer1 the fifty ticks that hide the form, so
    // each test ends with the form closed.
    Library().set_qumo_window(WINDOW_PROGRESS, 0, nullptr);
    fire_timer(form_, "Timer1", 50);
  }

  // findChild returns null when no child has this name.
  QTimer* Timer(const char* name) { return form_->findChild<QTimer*>(name); }
  QWidget* Bar() { return form_->findChild<QWidget*>("Image1"); }
  QWidget* Tip() { return form_->findChild<QWidget*>("Label2"); }

  QWidget* form_ = nullptr;
};

TEST_F(SyncFormTest, StartClearsTheLinesAndShowsTheRunningWindow) {
  // The lines and the status text are filled first, so the checks below show that a start empties
  // them.
  Library().set_sync_content("3", "4");
  Library().set_sync_bar(0, "old");
  Library().set_qumo_window(WINDOW_PROGRESS, 1, nullptr);
  EXPECT_TRUE(form_->isVisible());
  // Timer1 is the closing countdown, which must not run while a sync is in progress.
  EXPECT_FALSE(Timer("Timer1")->isActive());
  EXPECT_TRUE(Timer("Timer2")->isActive()) << "the tip scrolls";
  // Label7 takes the first argument of set_sync_content and Label9 the second.
  EXPECT_EQ(LabelText("SyncForm", "Label7"), "");
  EXPECT_EQ(LabelText("SyncForm", "Label9"), "");
  EXPECT_EQ(LabelText("SyncForm", "StatusBar1Panel1"), "");
  // The stripe runs: the worker's positions reach the image.
  QTRY_VERIFY_WITH_TIMEOUT(Bar()->x() > -500, 10000);
}

// Starting and then finishing at once exercises the complete path from the full bar to the hidden
// form.
TEST_F(SyncFormTest, FinishFillsTheBarAndHidesAfterFiftyTicks) {
  Library().set_qumo_window(WINDOW_PROGRESS, 1, nullptr);
  Library().set_qumo_window(WINDOW_PROGRESS, 0, nullptr);
  // -260 is the left edge that tbar's set_position(100) gives for the 520-wide image in the
  // 260-wide panel.
  EXPECT_EQ(Bar()->x(), -260);
  EXPECT_TRUE(Timer("Timer1")->isActive());
  // 49 ticks leave the form up; only the 50th hides it.
  fire_timer(form_, "Timer1", 49);
  EXPECT_TRUE(form_->isVisible());
  fire_timer(form_, "Timer1", 1);
  EXPECT_FALSE(form_->isVisible());
  EXPECT_FALSE(Timer("Timer1")->isActive());
  // Waiting 60 ms lets any position notice still queued by the worker be handled before the bar is
  // checked.
  QTest::qWait(60);
  EXPECT_EQ(Bar()->x(), -260) << "the stopped worker no longer moves the bar";
}

TEST_F(SyncFormTest, AStartWhileClosingKeepsTheWindowAndRestartsTheCountdown) {
  Library().set_qumo_window(WINDOW_PROGRESS, 1, nullptr);
  Library().set_qumo_window(WINDOW_PROGRESS, 0, nullptr);
  // Thirty ticks put the countdown partway through before the new start arrives.
  fire_timer(form_, "Timer1", 30);
  Library().set_qumo_window(WINDOW_PROGRESS, 1, nullptr);
  EXPECT_TRUE(form_->isVisible());
  // A start cancels the running countdown.
  EXPECT_FALSE(Timer("Timer1")->isActive());
  Library().set_qumo_window(WINDOW_PROGRESS, 0, nullptr);
  // Had the count gone on from 30, these 49 ticks would have hidden the form, so a visible form
  // proves the count restarted.
  fire_timer(form_, "Timer1", 49);
  EXPECT_TRUE(form_->isVisible()) << "the countdown started over at zero";
  fire_timer(form_, "Timer1", 1);
  EXPECT_FALSE(form_->isVisible());
}

TEST_F(SyncFormTest, TwoStartsRunOneWorkerAndAStartAfterAFinishReplacesIt) {
  // Waits until workers left by earlier tests have gone, so the counts below belong to this test
  // alone.
  QTRY_COMPARE_WITH_TIMEOUT(ThreadCount(), 0, 10000);
  Library().set_qumo_window(WINDOW_PROGRESS, 1, nullptr);
  // A second start while a worker runs adds no new thread.
  Library().set_qumo_window(WINDOW_PROGRESS, 1, nullptr);
  EXPECT_EQ(ThreadCount(), 1);
  Library().set_qumo_window(WINDOW_PROGRESS, 0, nullptr);
  // A finish followed by a start swaps the old worker for a new one.
  Library().set_qumo_window(WINDOW_PROGRESS, 1, nullptr);
  // The old worker was joined; its task may take a moment to leave the list.
  QTRY_COMPARE_WITH_TIMEOUT(ThreadCount(), 1, 10000);
  Library().set_qumo_window(WINDOW_PROGRESS, 0, nullptr);
  // Finishing the run ends the last worker.
  QTRY_COMPARE_WITH_TIMEOUT(ThreadCount(), 0, 10000);
}

TEST_F(SyncFormTest, ContentChangesOnlyTheLinesGiven) {
  Library().set_sync_content("local 1", "server 1");
  // A null argument leaves its line as it was.
  Library().set_sync_content(nullptr, "12");
  EXPECT_EQ(LabelText("SyncForm", "Label7"), "local 1");
  EXPECT_EQ(LabelText("SyncForm", "Label9"), "12");
  Library().set_sync_content("5", nullptr);
  EXPECT_EQ(LabelText("SyncForm", "Label7"), "5");
  EXPECT_EQ(LabelText("SyncForm", "Label9"), "12");
  // The add-in's texts are code page 936.
  Library().set_sync_content(Library().counter_text(4).c_str(), nullptr);
  EXPECT_EQ(LabelText("SyncForm", "Label7"), "updata: 4");
  // Language 0 selects the table whose texts are Chinese.
  Library().language() = 0;
  Library().set_sync_content(nullptr, Library().counter_text(4).c_str());
  EXPECT_EQ(LabelText("SyncForm", "Label9"), QString::fromUtf8("更新数据: 4 条"));
}

TEST_F(SyncFormTest, StatusTextIgnoresTheFirstArgument) {
  // A positive, a zero and a negative first argument all give the same status text.
  for (int first : {10, 0, -1}) {
    Library().set_sync_bar(first, "abc");
    EXPECT_EQ(LabelText("SyncForm", "StatusBar1Panel1"), "abc") << first;
    // An empty string clears the panel.
    Library().set_sync_bar(first, "");
    EXPECT_EQ(LabelText("SyncForm", "StatusBar1Panel1"), "") << first;
  }
  Library().language() = 0;
  Library().set_sync_bar(0, Library().text(45).c_str());
  EXPECT_EQ(LabelText("SyncForm", "StatusBar1Panel1"), QString::fromUtf8("正在接收数据"));
}

TEST_F(SyncFormTest, NetworkStateShowsOneIndicatorEvenWhileHidden) {
  // Hiding the form first shows that the indicators change even when the form is not on screen.
  form_->hide();
  QWidget* receiving = Control("SyncForm", "netimg1");
  QWidget* sending = Control("SyncForm", "netimg2");
  struct Case {
    int state;
    bool receiving;
  };
  // Non-zero states (1 and 7 here) show the receiving image, while 0 shows the sending image;
  // exactly one of the two is shown each time.
  for (const Case& c : {Case{1, true}, Case{0, false}, Case{7, true}, Case{0, false}}) {
    // The call returns 1 for every state tried.
    EXPECT_EQ(Library().set_sync_network(c.state), 1);
    // isVisibleTo(form_) tells whether the child would show with the form, which still works while
    // the form itself is hidden.
    EXPECT_EQ(receiving->isVisibleTo(form_), c.receiving) << c.state;
    EXPECT_EQ(sending->isVisibleTo(form_), !c.receiving) << c.state;
  }
}

// The tip is picked by the milliseconds of the system time at show.
class TipTest : public SyncFormTest {
 protected:
  void ShowWithTip(int language, int tip) {
    form_->hide();
    Library().language() = language;
    // The millisecond part is the base plus 35 plus (tip - 130); for tip 132 that is the base plus
    // 37.
    clock_.set_unix_time_ms(1'790'000'000'000LL + 7 * 5 + (tip - 130));
    Library().set_qumo_window(WINDOW_PROGRESS, 1, nullptr);
  }
  qm::platform::ManualClock clock_;
  // Declared after clock_, so the clock is built before this guard installs it and outlives it.
  qm::platform::ScopedClock scoped_{clock_};
};

TEST_F(TipTest, ANarrowTipScrollsInFromTheRightAndStopsAtTheLeftEdge) {
  ShowWithTip(0, 132);
  EXPECT_EQ(LabelText("SyncForm", "Label2"), qm::test::LanguageRow(0, 132));
  QWidget* panel = Control("SyncForm", "Panel1");
  // The tip starts at the panel's width, just past its right edge.
  EXPECT_EQ(Tip()->x(), panel->width());
  ASSERT_LT(Tip()->width(), panel->width());
  fire_timer(form_, "Timer2", 10);
  // Ten ticks move it ten pixels, one pixel per tick.
  EXPECT_EQ(Tip()->x(), panel->width() - 10);
  // This many more ticks would carry it past 0, yet it stops at the left edge and Timer2 stops
  // with it.
  fire_timer(form_, "Timer2", panel->width());
  EXPECT_EQ(Tip()->x(), 0);
  EXPECT_FALSE(Timer("Timer2")->isActive());
}

TEST_F(TipTest, AWideTipScrollsThroughAndStartsAgainFromTheRight) {
  ShowWithTip(1, 130);
  EXPECT_EQ(LabelText("SyncForm", "Label2"), qm::test::LanguageRow(1, 130));
  QWidget* panel = Control("SyncForm", "Panel1");
  ASSERT_GT(Tip()->width(), panel->width());
  int lowest = Tip()->x();
  int ticks = 0;
  // The tip starts at the panel width, so ticks == 0 forces the first tick; the loop ends when it
  // returns there, and the 5000-tick cap fails the test if it never does.
  while (Tip()->x() != panel->width() || ticks == 0) {
    fire_timer(form_, "Timer2", 1);
    lowest = std::min(lowest, Tip()->x());
    ASSERT_LT(++ticks, 5000);
  }
  // The lowest x is one pixel left of -width, which means the whole tip cleared the panel before
  // it reset to the panel width.
  EXPECT_EQ(lowest, -Tip()->width() - 1) << "it leaves the strip completely before it comes back";
  EXPECT_TRUE(Timer("Timer2")->isActive());
}

}  // namespace
