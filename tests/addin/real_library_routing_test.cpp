// The add-in's side bound to the real user-interface library, offscreen:
// a general run's events move the progress window, and a failure reaches
// its message or the error report window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include "addin_state.h"
#include "addin_test_support.h"
#include "host_recorders.h"
#include "library_bridge.h"
#include "pc_sync_kinds.h"
#include "run_errors.h"
#include "wsync_counters.h"
#include "wsync_events.h"
#include "wsync_handle.h"

namespace {

// Finds a top-level window by its object name; null when the library has not created it.
QWidget* Window(const char* name) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == name) return widget;
  }
  return nullptr;
}

// Looks up a named child of a named window, null if either is missing.
template <class T>
T* Child(const char* window, const char* name) {
  QWidget* top = Window(window);
  return top ? top->findChild<T*>(name) : nullptr;
}

// Runs built with this factory get no stores, so only their event handling runs.
class no_stores : public pc_sync_store_factory {
  std::unique_ptr<ws_db_adapter> create(pc_sync_store_kind, void*) override { return nullptr; }
  std::string client_version(const ws_db_adapter&) override { return {}; }
};

class RealLibraryRouting : public testing::Test {
 protected:
  void SetUp() override {
    reset_bindings();
    addin().language_index = 1;
    // Options naming the real form library, bound and handed the navigation block before each
    // test.
    qm::test::InstallOptions(qm::test::FormLibrary());
    ASSERT_TRUE(bind_libraries());
    ASSERT_TRUE(hand_over_navigation());
    ASSERT_NE(qApp, nullptr);  // the library made the application
  }
  qm::test::MessageBoxRecorder boxes_;
  no_stores stores_;
};

TEST_F(RealLibraryRouting, AGeneralRunsProgressShowsInTheProgressWindow) {
  pc_sync_general run(nullptr, nullptr, addin_run_ui(), stores_);
  run.set_trace(nullptr);
  run.on_event(WSYNC_INIT, 0);
  // Processes pending events so the library's window is shown before it is looked up.
  QApplication::processEvents();
  QWidget* progress = Window("SyncForm");
  ASSERT_NE(progress, nullptr);
  EXPECT_TRUE(progress->isVisible());
  auto* status = Child<QLabel>("SyncForm", "StatusBar1Panel1");
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->text().toStdString(), "initialization now");

  run.on_event(WSYNC_CREDED, 0);
  run.on_event(WSYNC_SEND, 0);
  run.on_event(WSYNC_RECV, 0);
  EXPECT_EQ(status->text().toStdString(), "receive");
  // After a receive the first network image is the visible one; a further send swaps it for the
  // second.
  EXPECT_TRUE(Child<QWidget>("SyncForm", "netimg1")->isVisibleTo(progress));
  EXPECT_FALSE(Child<QWidget>("SyncForm", "netimg2")->isVisibleTo(progress));
  run.on_event(WSYNC_SEND, 0);
  EXPECT_FALSE(Child<QWidget>("SyncForm", "netimg1")->isVisibleTo(progress));
  EXPECT_TRUE(Child<QWidget>("SyncForm", "netimg2")->isVisibleTo(progress));

  wsync_counter_block local;
  local.adds = 3;
  local.replaces = 1;
  run.on_event(WSYNC_LOCAL_COUNTS, reinterpret_cast<LPARAM>(&local));
  // 3 adds plus 1 replace appear as updata: 4 in Label7.
  EXPECT_NE(Child<QLabel>("SyncForm", "Label7")->text().toStdString().find("updata: 4"), std::string::npos);
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(RealLibraryRouting, AProtocolFailureOpensTheErrorReportAndAnAccountFailureItsMessage) {
  pc_sync_general run(nullptr, nullptr, addin_run_ui(), stores_);
  run.set_trace(nullptr);
  run.on_event(WSYNC_INIT, 0);
  auto* handle = new wsync_handle();
  handle->set_last_error(0xA010);
  // A protocol failure inside a run puts language 1, row 50 in the status bar and shows no box.
  run.on_event(WSYNC_ERROR, reinterpret_cast<LPARAM>(handle));
  QApplication::processEvents();
  EXPECT_EQ(Child<QLabel>("SyncForm", "StatusBar1Panel1")->text().toStdString(), qm::test::Text(1, 50));
  EXPECT_TRUE(boxes_.Boxes().empty());

  // A failure before any run (no account yet) reports as "NOUID".
  show_run_error(nullptr, 0xB01A);
  // The report window Form5 opens with the code printed as eight hex digits.
  QApplication::processEvents();
  QWidget* report = Window("Form5");
  ASSERT_NE(report, nullptr);
  EXPECT_TRUE(report->isVisible());
  EXPECT_NE(Child<QLabel>("Form5", "Label1")->text().toLower().toStdString().find("0x0000b01a"), std::string::npos);
  EXPECT_TRUE(boxes_.Boxes().empty());

  report->hide();
  // An account failure within a run shows only its message box; the hidden report window stays
  // hidden.
  show_run_error(&run, 0xF3010000);
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].text, u"Account Illegal");
  EXPECT_FALSE(report->isVisible());
}

}  // namespace
