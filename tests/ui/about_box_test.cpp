#include <gtest/gtest.h>

#include <QTest>

#include "host_recorders.h"
#include "library_fixture.h"
#include "qm_service_hosts.h"

namespace {

using qm::test::FormLibraryTest;

TEST_F(FormLibraryTest, AboutLinkOpensTheHomePageAndOkHides) {
  Library().set_qumo_window(WINDOW_ABOUT, 0, nullptr);  // kinds 3 to 6 ignore show
  QWidget* about = Window("AboutBox");
  ASSERT_TRUE(about->isVisible());
  QLabel* link = Control<QLabel>("AboutBox", "Label1");
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->text(), "http://" QM_WEB_HOST);
  EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_TRUE(link->font().underline());

  qm::test::ShellExecuteRecorder shell;
  QTest::mouseClick(link, Qt::LeftButton);
  ASSERT_EQ(shell.Requests().size(), 1u);
  EXPECT_EQ(shell.Requests()[0].file, "http://" QM_WEB_HOST);

  QTest::mouseClick(Control<QAbstractButton>("AboutBox", "OKButton"), Qt::LeftButton);
  EXPECT_FALSE(about->isVisible());
  // Return presses the default button.
  Library().set_qumo_window(WINDOW_ABOUT, 1, nullptr);
  ASSERT_TRUE(about->isVisible());
  QTest::keyClick(about, Qt::Key_Return);
  EXPECT_FALSE(about->isVisible());
  EXPECT_EQ(shell.Requests().size(), 1u);
}

}  // namespace
