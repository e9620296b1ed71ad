// The wizard through the library's entry points, as the add-in reaches it:
// window kind 0, _SetBar and the run_finished the library writes into the
// callback block.

#include <QLineEdit>
#include <QCheckBox>
#include <QTest>

#include <cstring>

#include "library_fixture.h"
#include "qm_text_field.h"

namespace qm::test {
namespace {

class WizardLibraryTest : public FormLibraryTest {
 protected:
  // Returns "<missing>" when the label isn't found, so a comparison fails with a readable value
  // instead of dereferencing null.
  static QString Text(const char* name) {
    QLabel* label = Control<QLabel>("Form4", name);
    return label ? label->text() : QString("<missing>");
  }
  // isVisibleTo the wizard tells whether the panel itself is shown, whether or not the wizard
  // window is on screen.
  static bool Shown(const char* panel) {
    QWidget* widget = Control<QWidget>("Form4", panel);
    return widget && widget->isVisibleTo(Window("Form4"));
  }
  // ASSERT_NE returns only from this helper; the calling test keeps running after a missing
  // control.
  static void Click(const char* name) {
    QWidget* control = Control<QWidget>("Form4", name);
    ASSERT_NE(control, nullptr) << name;
    QTest::mouseClick(control, Qt::LeftButton);
  }
};

TEST_F(WizardLibraryTest, KindZeroShowsTheWizardWithTheRememberedAccount) {
  // Static so that the pointer handed to the library stays valid after this call returns.
  static account_settings record;
  std::memset(&record, 0, sizeof record);
  copy_text_field(record.user, "10000042");
  copy_text_field(record.password, "secret99");
  record.auto_save = 1;
  EXPECT_EQ(Library().set_qumo_window(WINDOW_WIZARD, 1, &record), 1);
  QWidget* wizard = Window("Form4");
  ASSERT_NE(wizard, nullptr);
  EXPECT_TRUE(wizard->isVisible());
  EXPECT_EQ(wizard->windowTitle(), QStringLiteral("初次使用向导"));
  // Panel1 is the welcome page. In these walks each PanelN holds page N−1: Panel5 is backup and
  // Panel7 its done page.
  EXPECT_TRUE(Shown("Panel1"));
  EXPECT_EQ(Control<QLineEdit>("Form4", "Edit4")->text(), "10000042");
  EXPECT_EQ(Control<QLineEdit>("Form4", "Edit5")->text(), "secret99");
  EXPECT_TRUE(Control<QCheckBox>("Form4", "CheckBox1")->isChecked());
  // Show flag 0 hides the wizard even when a record is given.
  EXPECT_EQ(Library().set_qumo_window(WINDOW_WIZARD, 0, &record), 1);
  EXPECT_FALSE(wizard->isVisible());
  // A wizard call without a record changes nothing.
  EXPECT_EQ(Library().set_qumo_window(WINDOW_WIZARD, 1, nullptr), 1);
  EXPECT_FALSE(wizard->isVisible());
}

TEST_F(WizardLibraryTest, BarAndRunFinishedReachTheRunPages) {
  static account_settings record;
  std::memset(&record, 0, sizeof record);
  Library().set_qumo_window(WINDOW_WIZARD, 1, &record);
  // The welcome page takes no bar.
  EXPECT_EQ(Library().set_bar(50, "x"), 0);
  EXPECT_EQ(Text("bartext1"), "");

  Click("step3");
  ASSERT_TRUE(Shown("Panel5"));
  tools::callback_record() = {};
  Click("BitBtn1");
  ASSERT_EQ(tools::callback_record().start_runs.size(), 1u);
  EXPECT_EQ(tools::callback_record().start_runs[0].first, RUN_BACKUP);
  EXPECT_EQ(tools::callback_record().start_runs[0].second, nullptr);
  // Library().text(45) is the language string that the bar text must then read back. A return of 1
  // means the run page accepted the bar.
  EXPECT_EQ(Library().set_bar(50, Library().text(45).c_str()), 1);
  EXPECT_EQ(Text("bartext1"), "receive");
  // The library writes run_finished into the callback block; calling it as the add-in would drives
  // the page change.
  ASSERT_NE(Library().block().run_finished, nullptr);
  Library().block().run_finished(RUN_BACKUP, 0);
  EXPECT_TRUE(Shown("Panel7"));

  Click("step4");
  Click("Button9");
  ASSERT_EQ(tools::callback_record().start_runs.size(), 2u);
  EXPECT_EQ(tools::callback_record().start_runs[1].first, RUN_RESTORE);
  // A failed restore keeps Panel6 with the failure text. A later success still moves to Panel8,
  // and Button12 then closes the wizard.
  Library().block().run_finished(RUN_RESTORE, 1);
  EXPECT_TRUE(Shown("Panel6"));
  EXPECT_EQ(Text("Label20"), QStringLiteral("数据恢复失败!"));
  Library().block().run_finished(RUN_RESTORE, 0);
  EXPECT_TRUE(Shown("Panel8"));
  Click("Button12");
  EXPECT_FALSE(Window("Form4")->isVisible());
}

TEST_F(WizardLibraryTest, EveryPageShowsItsWholeTexts) {
  static account_settings record;
  std::memset(&record, 0, sizeof record);
  Library().set_qumo_window(WINDOW_WIZARD, 1, &record);
  QWidget* wizard = Window("Form4");
  ASSERT_NE(wizard, nullptr);
  // Each click leads to the panel paired with it, and every page's texts must fit once that page
  // is showing.
  const std::vector<std::pair<const char*, const char*>> walk = {
      {"Button3", "Panel2"}, {"Button1", "Panel3"}, {"step2", "Panel4"}, {"step3", "Panel5"},
      {"step4", "Panel6"}};
  ExpectTextsFit(wizard);
  for (const auto& [control, panel] : walk) {
    SCOPED_TRACE(panel);
    Click(control);
    ASSERT_TRUE(Shown(panel));
    ExpectTextsFit(wizard);
  }
  // The registration hint after the e-mail check, and the done pages.
  Library().set_qumo_window(WINDOW_WIZARD, 1, &record);
  Click("Button3");
  Click("Button1");
  // Setting Edit1 runs the e-mail check, which brings up the hint whose text must also fit.
  Control<QLineEdit>("Form4", "Edit1")->setText("a@b.c");
  ExpectTextsFit(wizard);
  // The done pages are reached through run_finished without starting a run.
  Library().block().run_finished(RUN_BACKUP, 0);
  ASSERT_TRUE(Shown("Panel7"));
  ExpectTextsFit(wizard);
  Library().block().run_finished(RUN_RESTORE, 0);
  ASSERT_TRUE(Shown("Panel8"));
  ExpectTextsFit(wizard);
  Library().set_qumo_window(WINDOW_WIZARD, 0, &record);
}

}  // namespace
}  // namespace qm::test
