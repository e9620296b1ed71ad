// The add-in may call the library before handing over its callbacks: the
// windows are made then, with no texts, and stay so.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>

#include "form_harness.h"
#include "temp_dir.h"

namespace {

TEST(BeforeNavigationTest, EntryPointsWorkAndCaptionsStayEmpty) {
  qm::tools::form_harness library(qm::test::BinDir());
  ASSERT_EQ(library.error(), "");
  EXPECT_EQ(library.set_sync_bar(0, "x"), 1) << "no windows yet: nothing to change";
  EXPECT_EQ(library.set_sync_content("1", "2"), 1);
  EXPECT_EQ(library.set_sync_network(1), 1);
  EXPECT_EQ(library.set_bar(10, "x"), 0);
  EXPECT_EQ(library.set_qumo_window(WINDOW_LOG, 1, nullptr), 1);
  QWidget* viewer = qm::tools::find_window("SyncLog");
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->isVisible());
  EXPECT_EQ(viewer->windowTitle(), "");
  EXPECT_EQ(viewer->findChild<QAbstractButton*>("Button1")->text(), "");
  EXPECT_EQ(viewer->findChild<QPlainTextEdit*>("Memo1")->toPlainText(), "");
  EXPECT_EQ(library.set_qumo_window(WINDOW_PROGRESS, 1, nullptr), 1);
  QWidget* progress = qm::tools::find_window("SyncForm");
  ASSERT_NE(progress, nullptr);
  EXPECT_EQ(progress->windowTitle(), "");
  EXPECT_EQ(progress->findChild<QLabel*>("Label3")->text(), "");
  EXPECT_EQ(progress->findChild<QLabel*>("Label2")->text(), "");
  EXPECT_EQ(library.set_qumo_window(WINDOW_PROGRESS, 0, nullptr), 1);

  // The callbacks come later: the windows are not made again.
  ASSERT_EQ(library.navigate(1), 1);
  EXPECT_EQ(qm::tools::find_window("SyncLog"), viewer);
  EXPECT_EQ(viewer->windowTitle(), "");
  EXPECT_NE(library.block().run_finished, nullptr);
}

}  // namespace
