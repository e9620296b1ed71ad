// The windows made in Chinese: captions from the language table, drawn
// with the CJK font, and every text inside its control.

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QRawFont>
#include <QTabWidget>

#include <string>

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

TEST(ChineseCaptionsTest, SettingsErrorReportAndContactsFit) {
  qm::tools::form_harness library(qm::test::BinDir());
  ASSERT_EQ(library.error(), "");
  ASSERT_EQ(library.navigate(0), 1);
  QWidget* settings = qm::tools::find_window("Form2");
  QWidget* report = qm::tools::find_window("Form5");
  QWidget* contacts = qm::tools::find_window("Form9");
  ASSERT_TRUE(settings && report && contacts);
  EXPECT_EQ(settings->windowTitle(), QString::fromUtf8("属性设置"));
  EXPECT_EQ(settings->findChild<QAbstractButton*>("Button1")->text(), QString::fromUtf8("开始同步"));
  EXPECT_EQ(report->windowTitle(), QString::fromUtf8("发送错误报告"));
  EXPECT_EQ(contacts->windowTitle(), QString::fromUtf8("选择联系人"));

  auto* tabs = settings->findChild<QTabWidget*>("PageControl1");
  ASSERT_NE(tabs, nullptr);
  for (int tab = 0; tab < tabs->count(); ++tab) {
    tabs->setCurrentIndex(tab);
    qm::test::ExpectTextsFit(settings);
  }
  std::string payload("data", 4);
  char user[] = "10000001";
  error_report shown{user, payload.data(), 4, 0x1234};
  library.set_qumo_window(WINDOW_ERROR_REPORT, 1, &shown);
  qm::test::ExpectTextsFit(report);
  qm::test::ExpectTextsFit(contacts);
}

}  // namespace
