// The first-use wizard driven as a user would: its page table, the checks
// of the registration page, the account page, backup and restore with
// their bars and the add-in's end-of-run reports.

#include "wizard_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "form_library.h"
#include "host_recorders.h"
#include "qm_text_field.h"
#include "tbar.h"
#include "win32/registry.h"
#include "window_test_fixture.h"
#include "wizard_test_support.h"

namespace qm::ui {
namespace {

using qm::test::MessageBoxRecorder;

// Each step reopens the wizard, jumps straight to a page with show_page and clicks one control, so
// every row starts from a fresh state and not from the previous row's page. The step1 to step4
// controls lead to pages 0, 3, 4 and 5 from wherever they are clicked.
TEST_F(WizardTest, PageTableLeadsWhereTheButtonsSay) {
  struct Step {
    int from;
    const char* control;
    int to;  // TForm4::kClosePage: the wizard closed
  };
  const Step steps[] = {
      {0, "Button3", 1}, {0, "Button4", 3}, {1, "Button1", 2}, {1, "Button2", 0},
      {4, "Button7", 5}, {5, "Button8", TForm4::kClosePage}, {6, "Button11", TForm4::kClosePage},
      {7, "Button12", TForm4::kClosePage},
      {2, "step1", 0},   {0, "step2", 3},   {1, "step3", 4},   {6, "step4", 5},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.control) + " from page " + std::to_string(step.from));
    Open();
    form_->show_page(step.from);
    ASSERT_EQ(VisiblePage(), step.from);
    Click(step.control);
    // For kClosePage rows the test only checks that the wizard is hidden; the page it was on is
    // not compared.
    if (step.to == TForm4::kClosePage) {
      EXPECT_FALSE(form_->isVisible());
    } else {
      EXPECT_TRUE(form_->isVisible());
      EXPECT_EQ(form_->current_page(), step.to);
      EXPECT_EQ(VisiblePage(), step.to);
    }
  }
}

// Showing a page must move focus to its first control. Pages 0, 3, 4 and 5 also mark step icons 0
// to 3 with the running image, and the rows with -1 check no icon.
TEST_F(WizardTest, PagesFocusTheirFirstControlAndMarkTheirStep) {
  Open();
  struct Expect {
    int page;
    const char* focus;
    int running_step;  // -1: none newly marked
  };
  const Expect table[] = {{0, "Button3", 0}, {1, "Memo1", -1}, {2, "Edit6", -1}, {3, "Edit4", 1},
                          {4, "BitBtn1", 2}, {5, "Button9", 3}, {7, "Button12", -1}};
  for (const Expect& e : table) {
    SCOPED_TRACE(e.page);
    form_->show_page(e.page);
    EXPECT_EQ(QApplication::focusWidget(), Child<QWidget>(e.focus));
    if (e.running_step >= 0) {
      QLabel* icon = Child<QLabel>(IconName(e.running_step));
      EXPECT_TRUE(icon->isVisibleTo(form_.get()));
      // Converting both pixmaps to QImage compares the pictures pixel by pixel.
      EXPECT_EQ(icon->pixmap().toImage(), Child<QLabel>("ImageRun")->pixmap().toImage());
    }
  }
  // The first page starts over: only the first step is marked.
  form_->show_page(0);
  EXPECT_TRUE(Child<QLabel>("img1")->isVisibleTo(form_.get()));
  for (const char* icon : {"img2", "img3", "img4"}) EXPECT_FALSE(Child<QLabel>(icon)->isVisibleTo(form_.get())) << icon;
}

TEST_F(WizardTest, TermsAreReadOnlyAndScroll) {
  Open();
  Click("Button3");
  auto* memo = Child<QPlainTextEdit>("Memo1");
  EXPECT_TRUE(memo->isReadOnly());
  EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_GT(memo->toPlainText().size(), 200);
  QTest::keyClicks(memo, "xyz");
  EXPECT_FALSE(memo->toPlainText().contains("xyz"));
}

// Each typed text replaces the one before. Green (0,204,0) marks a valid address and the neutral
// blue (115,160,214) an invalid one. The rows show that the check wants text before the @, a dot
// after it and text after the last dot, and that a second @ does not refuse an address.
TEST_F(WizardTest, EmailCheck) {
  OpenRegistration();
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {{"a@b.c", true},   {"@b.c", false},  {"a@b.", false},  {"a.b@c", false},
                        {"ab", false},     {"x.y@mail.example.org", true}, {"a@@b.c", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Type("Edit1", c.text);
    EXPECT_EQ(form_->email_valid(), c.valid);
    EXPECT_EQ(EntryColour("Edit1"), c.valid ? QColor(0, 204, 0) : QColor(115, 160, 214));
  }
  EXPECT_EQ(Child<QLabel>("Label10")->text(), QStringLiteral("激活后可用来登录您的帐号"));
}

// Edit2 needs at least 6 characters: "abcde" has 5 and shows red (255,104,104). The confirmation
// only has to match, so it counts as valid even while the password is too short.
TEST_F(WizardTest, PasswordAndConfirmationChecks) {
  OpenRegistration();
  Type("Edit2", "abcde");
  EXPECT_FALSE(form_->password_valid());
  EXPECT_EQ(EntryColour("Edit2"), QColor(255, 104, 104));
  Type("Edit3", "abcde");
  EXPECT_TRUE(form_->confirmation_valid());
  // A sixth character: long enough, and the confirmation starts again.
  QTest::keyClicks(Child<QLineEdit>("Edit2"), "f");
  EXPECT_TRUE(form_->password_valid());
  EXPECT_EQ(EntryColour("Edit2"), QColor(0, 204, 0));
  EXPECT_EQ(Child<QLineEdit>("Edit3")->text(), "");
  EXPECT_EQ(EntryColour("Edit3"), QColor(115, 160, 214));
  Type("Edit3", "abcdeX");
  EXPECT_FALSE(form_->confirmation_valid());
  EXPECT_EQ(EntryColour("Edit3"), QColor(255, 104, 104));
  // Backspace drops the X, and "f" makes "abcdef", which equals the password again.
  QTest::keyClick(Child<QLineEdit>("Edit3"), Qt::Key_Backspace);
  QTest::keyClicks(Child<QLineEdit>("Edit3"), "f");
  EXPECT_TRUE(form_->confirmation_valid());
  // Sixteen characters at most.
  Type("Edit2", "12345678901234567890");
  EXPECT_EQ(Child<QLineEdit>("Edit2")->text(), "1234567890123456");
}

// The three checks refuse in the order e-mail, password, confirmation, and each row breaks exactly
// one of them. A refusal must show one box, put focus on the field at fault and leave the wizard
// enabled on page 2.
TEST_F(WizardTest, RegisterRefusesWhatTheChecksRefuse) {
  struct Case {
    const char* email;
    const char* password;
    const char* confirmation;
    const char16_t* text;
    const char* focus;
  };
  const Case cases[] = {
      {"nobody", "secret99", "secret99", u"Email格式错误!\r\n请认真填写.", "Edit1"},
      {"a@b.c", "short", "short", u"密码长度不足6位!", "Edit2"},
      {"a@b.c", "secret99", "secret98", u"确认密码错误!\r\n请重新填写.", "Edit3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.email + std::string(" ") + c.confirmation);
    MessageBoxRecorder boxes;
    OpenRegistration();
    Type("Edit1", c.email);
    Type("Edit2", c.password);
    Type("Edit3", c.confirmation);
    Click("Button5");
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, c.text);
    EXPECT_EQ(boxes.Boxes()[0].caption, u"提示");
    EXPECT_EQ(QApplication::focusWidget(), Child<QWidget>(c.focus));
    EXPECT_TRUE(form_->isEnabled());
    EXPECT_EQ(form_->current_page(), 2);
  }
}

// All three fields pass first. The extra "9" makes the confirmation "secret999", so the Register
// click has to check it again and not rely on the earlier pass.
TEST_F(WizardTest, ConfirmationChangedAfterAllChecksPassed) {
  MessageBoxRecorder boxes;
  OpenRegistration();
  Type("Edit1", "a@b.c");
  Type("Edit2", "secret99");
  Type("Edit3", "secret99");
  QTest::keyClicks(Child<QLineEdit>("Edit3"), "9");
  Click("Button5");
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, u"确认密码错误!\r\n请重新填写.");
}

TEST_F(WizardTest, TimeZonesAndTheirOffsets) {
  OpenRegistration();
  auto* zones = Child<QComboBox>("ComboBox1");
  ASSERT_EQ(zones->count(), 74);
  EXPECT_EQ(zones->currentIndex(), 55);
  EXPECT_EQ(zones->itemText(0), QStringLiteral("(GMT-11.00)中途岛，萨摩亚群岛"));
  EXPECT_EQ(zones->itemText(24), QStringLiteral("(GMT)格林威治标准时间，都柏林，爱丁堡，伦敦，里斯本"));
  EXPECT_EQ(zones->itemText(73), QStringLiteral("(GMT+13.00)努库阿洛法"));
  // Each offset is the number in the item's parentheses.
  for (int i = 0; i < zones->count(); ++i) {
    const QString text = zones->itemText(i);
    // The offset is read from after the four characters "(GMT" up to the ')'. "(GMT-11.00)..."
    // gives "-11.00", which is -11. In "(GMT)..." the ')' is at index 4, so the slice is empty and
    // the offset is 0.
    const QString inside = text.mid(4, text.indexOf(')') - 4);
    const float expected = inside.isEmpty() ? 0.0f : inside.toFloat();
    EXPECT_EQ(time_zone_at(i).offset, expected) << text.toStdString();
  }
}

// Each ring starts at the page's focused control and ends where it began, so the last Tab proves
// that focus wraps around and does not leave the page.
TEST_F(WizardTest, TabFollowsTheFixedRings) {
  Open();
  const std::vector<std::pair<int, std::vector<const char*>>> rings = {
      {0, {"Button3", "Button4", "Button3"}},
      {1, {"Memo1", "Button1", "Button2", "Button1"}},
      {2, {"Edit6", "Edit1", "Edit2", "Edit3", "ComboBox1", "Button5", "Edit6"}},
      {3, {"Edit4", "Edit5", "CheckBox1", "Button6", "Edit4"}},
      {4, {"BitBtn1", "Button7", "BitBtn1"}},
      {5, {"Button9", "Button8", "Button9"}},
  };
  for (const auto& [page, ring] : rings) {
    SCOPED_TRACE(page);
    form_->show_page(page);
    ASSERT_EQ(QApplication::focusWidget(), Child<QWidget>(ring[0]));
    for (std::size_t i = 1; i < ring.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      EXPECT_EQ(QApplication::focusWidget(), Child<QWidget>(ring[i])) << ring[i];
    }
  }
}

// fill with a record whose auto_save is 1 preloads the account page, and Button4 goes there from
// the welcome page.
TEST_F(WizardTest, AccountPageStoresARememberedAccount) {
  account_settings remembered = Record("10000042", "secret99", 1);
  form_->fill(&remembered, true);
  Click("Button4");
  EXPECT_EQ(Child<QLineEdit>("Edit4")->text(), "10000042");
  EXPECT_EQ(Child<QLineEdit>("Edit5")->text(), "secret99");
  EXPECT_EQ(Child<QLineEdit>("Edit5")->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(Child<QCheckBox>("CheckBox1")->isChecked());
  // Button6 stores a new record carrying only the account, the password and the auto_save flag. It
  // then moves to page 4 and marks the second step successful.
  Click("Button6");
  ASSERT_EQ(g_saved.size(), 1u);
  EXPECT_EQ(g_saved[0].auto_save, 1u);
  EXPECT_STREQ(g_saved[0].user, "10000042");
  EXPECT_STREQ(g_saved[0].password, "secret99");
  EXPECT_STREQ(g_saved[0].address, "");  // a fresh record: only the account
  EXPECT_EQ(form_->current_page(), 4);
  EXPECT_EQ(Child<QLabel>("img2")->pixmap().toImage(), Child<QLabel>("ImageSuccend")->pixmap().toImage());
}

// With auto_save 0 the page starts empty and unchecked. Values typed by hand are not stored, yet
// Button6 still moves on to page 4.
TEST_F(WizardTest, AccountPageWithoutAutoSaveStoresNothing) {
  account_settings forgotten = Record("10000042", "secret99", 0);
  form_->fill(&forgotten, true);
  Click("Button4");
  EXPECT_EQ(Child<QLineEdit>("Edit4")->text(), "");
  Type("Edit4", "10000043");
  Type("Edit5", "another1");
  EXPECT_FALSE(Child<QCheckBox>("CheckBox1")->isChecked());
  Click("Button6");
  EXPECT_TRUE(g_saved.empty());
  EXPECT_EQ(form_->current_page(), 4);
}

// With either field empty, Button6 refuses before anything is stored and does not leave page 3.
TEST_F(WizardTest, AccountPageRefusesAnEmptyField) {
  for (auto [account, password] : {std::pair{"", "secret99"}, std::pair{"10000042", ""}}) {
    MessageBoxRecorder boxes;
    Open();
    Click("Button4");
    Type("Edit4", account);
    Type("Edit5", password);
    Click("CheckBox1");
    Click("Button6");
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, u"帐号和密码不能为空!");
    EXPECT_EQ(boxes.Boxes()[0].caption, u"提示");
    EXPECT_TRUE(g_saved.empty());
    EXPECT_EQ(form_->current_page(), 3);
  }
}

// SetLastSync(nullptr) means no sync has ever been made. With a time set, the restore page's line
// ends with that time exactly as it was given.
TEST_F(WizardTest, LastSyncLine) {
  Open();
  SetLastSync(nullptr);
  form_->show_page(4);
  EXPECT_EQ(Child<QLabel>("Label16")->text(), QStringLiteral("你未曾进行过任何资料同步，建议先进行备份!"));
  SetLastSync("2026-12-13 09:30:00");
  form_->show_page(5);
  EXPECT_EQ(Child<QLabel>("Label20")->text(), QStringLiteral("最后一次的成功同步时间:2026-12-13 09:30:00"));
}

// Backup (kind 0) and restore (kind 1) run the same way on their pages.
struct RunPage {
  int kind;
  int page;
  // Page shown after a successful run.
  int done_page;
  const char* button;
  const char* status;
  // Stripe label whose x position is the bar.
  const char* bar;
  const char* bar_text;
  // Step icon that is set to the success image when the run succeeds.
  const char* icon;
  const char16_t* under_way;
  const char16_t* failed;
};
const RunPage kRunPages[] = {
    {RUN_BACKUP, 4, 6, "BitBtn1", "Label16", "bar1", "bartext1", "img3", u"正在进行数据备份...", u"数据备份失败!"},
    {RUN_RESTORE, 5, 7, "Button9", "Label20", "bar2", "bartext2", "img4", u"正在进行数据恢复...", u"数据恢复失败!"},
};

// For each kind the test expects one start request with no override record, the under-way text, a
// stripe that moves by itself within 5 s, and the set_bar text. A successful run_finished then
// opens the done page and stops the stripe.
TEST_F(WizardTest, RunStartsMovesItsBarAndSucceeds) {
  for (const RunPage& run : kRunPages) {
    SCOPED_TRACE(run.kind);
    g_runs.clear();
    Open();
    form_->show_page(run.page);
    Click(run.button);
    ASSERT_EQ(g_runs.size(), 1u);
    EXPECT_EQ(g_runs[0].first, run.kind);
    EXPECT_FALSE(g_runs[0].second);  // no override record
    EXPECT_EQ(Child<QLabel>(run.status)->text(), QString::fromStdU16String(run.under_way));
    // The stripe runs on its own...
    QLabel* bar = Child<QLabel>(run.bar);
    const int start = bar->x();
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->x() != start; }, 5000));
    EXPECT_TRUE(form_->set_bar(50, "half"));
    EXPECT_EQ(Child<QLabel>(run.bar_text)->text(), "half");
    form_->run_finished(run.kind, 0);
    EXPECT_EQ(form_->current_page(), run.done_page);
    EXPECT_EQ(VisiblePage(), run.done_page);
    EXPECT_EQ(Child<QLabel>(run.icon)->pixmap().toImage(), Child<QLabel>("ImageSuccend")->pixmap().toImage());
    // ...and stands still once the run is over.
    const int stopped = bar->x();
    QTest::qWait(100);
    EXPECT_EQ(bar->x(), stopped);
  }
}

// A failed run keeps the page, shows the failure text and puts the stripe back at -520, the empty
// position.
TEST_F(WizardTest, RunFailureStaysOnThePageWithAnEmptyBar) {
  for (const RunPage& run : kRunPages) {
    SCOPED_TRACE(run.kind);
    Open();
    form_->show_page(run.page);
    Click(run.button);
    form_->setEnabled(false);  // whatever disabled it, the end of a run enables it
    form_->run_finished(run.kind, 1);
    EXPECT_EQ(form_->current_page(), run.page);
    EXPECT_EQ(Child<QLabel>(run.status)->text(), QString::fromStdU16String(run.failed));
    EXPECT_EQ(Child<QLabel>(run.bar)->x(), -520);
    EXPECT_TRUE(form_->isEnabled());
  }
}

// set_bar returns false and changes nothing on pages other than 4 and 5. The expected left edges
// fit -520 + percent * 260 / 100 in whole numbers: 33 gives 8580 / 100 = 85, so -435, and 100
// gives -260.
TEST_F(WizardTest, SetBarOnlyOnTheRunPages) {
  Open();
  for (int page : {0, 1, 2, 3, 6, 7}) {
    form_->show_page(page);
    EXPECT_FALSE(form_->set_bar(50, "x")) << page;
  }
  EXPECT_EQ(Child<QLabel>("bartext1")->text(), "");
  EXPECT_EQ(Child<QLabel>("bar1")->x(), -520);
  const std::pair<int, int> positions[] = {{0, -520}, {33, -435}, {100, -260}};
  for (const auto& [percent, left] : positions) {
    form_->show_page(4);
    EXPECT_TRUE(form_->set_bar(percent, "p"));
    EXPECT_EQ(Child<QLabel>("bar1")->x(), left);
    form_->show_page(5);
    EXPECT_TRUE(form_->set_bar(percent, "q"));
    EXPECT_EQ(Child<QLabel>("bar2")->x(), left);
  }
  EXPECT_EQ(Child<QLabel>("bartext2")->text(), "q");
}

// Starts a real backup so that the stripe is moving. set_bar(50) must jump it to -390 (-520 +
// 130), and the stripe must then carry on from there.
TEST_F(WizardTest, SetBarWhileTheStripeRunsGoesOnFromThere) {
  Open();
  form_->show_page(4);
  Click("BitBtn1");
  QLabel* bar = Child<QLabel>("bar1");
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->x() > -520; }, 3000));
  ASSERT_TRUE(form_->set_bar(50, "half"));
  EXPECT_EQ(bar->x(), -390);
  // From its own place the stripe would need over a second to get there.
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar->x() > -390 && bar->x() < -300; }, 1000)) << bar->x();
  // The run is ended, as a failure, so that the stripe stops before the fixture is torn down.
  form_->run_finished(RUN_BACKUP, 1);
}

// run_finished updates the pages even while the wizard is closed: a failure sets the backup text,
// a success moves to page 7, and neither one shows the window.
TEST_F(WizardTest, RunFinishedWhileClosedUpdatesTheHiddenPages) {
  Open();
  form_->show_page(4);
  Click("BitBtn1");
  form_->close();
  EXPECT_FALSE(form_->isVisible());
  form_->run_finished(RUN_BACKUP, 1);
  EXPECT_EQ(Child<QLabel>("Label16")->text(), QStringLiteral("数据备份失败!"));
  form_->run_finished(RUN_RESTORE, 0);
  EXPECT_EQ(form_->current_page(), 7);
  EXPECT_FALSE(form_->isVisible());
}

TEST_F(WizardTest, ShowingAgainClearsTheChecksAndStartsOver) {
  OpenRegistration();
  Type("Edit1", "a@b.c");
  Type("Edit2", "secret99");
  Type("Edit3", "secret99");
  ASSERT_TRUE(form_->email_valid() && form_->password_valid() && form_->confirmation_valid());
  // fill with show false hides the wizard. fill with show true starts over on page 0 with every
  // check false again.
  account_settings record = Record("", "", 0);
  form_->fill(&record, false);
  EXPECT_FALSE(form_->isVisible());
  form_->fill(&record, true);
  EXPECT_EQ(form_->current_page(), 0);
  EXPECT_FALSE(form_->email_valid() || form_->password_valid() || form_->confirmation_valid());
}

}  // namespace
}  // namespace qm::ui
