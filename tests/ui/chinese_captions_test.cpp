// The windows made in Chinese: captions from the language table, drawn
// with the CJK font, and every text inside its control.

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QRawFont>

#include "library_fixture.h"

namespace {

TEST(ChineseCaptionsTest, CaptionsAreChineseAndFit) {
  qm::tools::form_harness library(qm::test::BinDir());
  ASSERT_EQ(library.error(), "");
  ASSERT_EQ(library.navigate(0), 1);
  QWidget* progress = qm::tools::find_window("SyncForm");
  QWidget* viewer = qm::tools::find_window("SyncLog");
  QWidget* about = qm::tools::find_window("AboutBox");
  ASSERT_TRUE(progress && viewer && about);
  EXPECT_EQ(progress->windowTitle(), QString::fromUtf8("正在同步..."));
  EXPECT_EQ(progress->findChild<QLabel*>("Label3")->text(), QString::fromUtf8("Qumo 同步服务"));
  EXPECT_EQ(progress->findChild<QLabel*>("StaticText4")->text(), QString::fromUtf8("服务器数据"));
  EXPECT_EQ(viewer->windowTitle(), QString::fromUtf8("记录"));
  EXPECT_EQ(viewer->findChild<QAbstractButton*>("Button2")->text(), QString::fromUtf8("上一条"));
  EXPECT_EQ(about->findChild<QLabel*>("StaticText1")->text(), QString::fromUtf8("版权所有 (C) 2008 Qumo 保留所有权利"));

  // The font in use has the Chinese characters.
  QLabel* heading = progress->findChild<QLabel*>("StaticText3");
  EXPECT_EQ(QFontInfo(heading->font()).family(), "WenQuanYi Micro Hei");
  const QRawFont raw = QRawFont::fromFont(heading->font());
  for (QChar c : QString::fromUtf8("本地数据同步服务记录")) EXPECT_TRUE(raw.supportsCharacter(c)) << static_cast<int>(c.unicode());

  for (QWidget* window : {progress, viewer, about}) qm::test::ExpectTextsFit(window);
}

}  // namespace
