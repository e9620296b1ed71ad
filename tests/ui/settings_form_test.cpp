// The settings dialog driven as a user would: filled from a record, typed
// into (keys and input-method commits), its tabs, link and two buttons.

#include "settings_form.h"

#include <QCheckBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "current_settings.h"
#include "form_library.h"
#include "host_recorders.h"
#include "qm_service_hosts.h"
#include "qm_text_field.h"
#include "window_test_fixture.h"
#include "win32/registry.h"

namespace qm::ui {
namespace {

using qm::test::ShellExecuteRecorder;

// One call to start_run, with the record copied at call time so later changes to the form's record
// cannot alter what is checked.
struct RunCall {
  int kind;
  account_settings record;
};
// Cleared in SetUp so each test sees only its own calls.
std::vector<RunCall> g_runs;
// Keeps pointers, not copies, so tests can check that save_settings was handed the caller's own
// record.
std::vector<account_settings*> g_saved;

void record_run(int kind, account_settings* record) { g_runs.push_back({kind, *record}); }
void record_save(account_settings* record) { g_saved.push_back(record); }

// Zeroes the whole struct first, so unset fields and padding compare equal under memcmp later.
// sync_mode 201 puts the form on RadioButton2, and calendar is the one data type left off.
account_settings filled_record() {
  account_settings r;
  std::memset(&r, 0, sizeof r);
  copy_text_field(r.user, "13800138000");
  copy_text_field(r.password, "secret");
  copy_text_field(r.address, "http://sync.example:80/sync");
  copy_text_field(r.contacts_database, "cont");
  copy_text_field(r.calendar_database, "cal");
  copy_text_field(r.tasks_database, "task");
  r.port = 80;
  r.sync_mode = 201;
  r.auto_save = 1;
  r.sync_contacts = 1;
  r.sync_calendar = 0;
  r.sync_tasks = 1;
  return r;
}

class SettingsFormTest : public qm::test::UiTest {
 protected:
  // The language is chosen before TForm2 is made, as CaptionsInBothLanguages also does, and both
  // callbacks are routed to the recorders.
  void SetUp() override {
    UseLanguage(1);
    g_runs.clear();
    g_saved.clear();
    callbacks().start_run = &record_run;
    callbacks().save_settings = &record_save;
    form_ = std::make_unique<TForm2>();
  }
  // The form goes first; then the shared callbacks and current settings are reset so no later test
  // holds a pointer to this test's stack record.
  void TearDown() override {
    form_.reset();
    callbacks() = navigation_callbacks{};
    set_current_settings(nullptr);
  }

  // Finds a child by object name and fails the test when none exists, so a renamed control shows
  // up by name.
  template <typename T>
  T* Child(const char* name) {
    T* child = form_->findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  // Tests switch pages before clicking: index 2 for CheckBox2..4, index 3 for the radio buttons,
  // index 0 for CheckBox1.
  void ShowTab(int index) {
    Child<QTabWidget>("PageControl1")->setCurrentIndex(index);
  }

  std::unique_ptr<TForm2> form_;
};

TEST_F(SettingsFormTest, FillShowsTheRecord) {
  // auto_save decides whether user and password are shown. With 0 both edits are empty and
  // CheckBox1 is clear, while every other field shows either way.
  for (std::uint32_t auto_save : {1u, 0u}) {
    SCOPED_TRACE(auto_save);
    account_settings record = filled_record();
    record.auto_save = auto_save;
    form_->fill(&record);
    EXPECT_TRUE(form_->isVisible());
    EXPECT_EQ(current_settings(), &record);
    EXPECT_EQ(Child<QLineEdit>("Edit1")->text(), auto_save ? "13800138000" : "");
    EXPECT_EQ(Child<QLineEdit>("Edit2")->text(), auto_save ? "secret" : "");
    EXPECT_EQ(Child<QLineEdit>("Edit2")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Child<QCheckBox>("CheckBox1")->isChecked(), auto_save != 0);
    EXPECT_EQ(Child<QLineEdit>("Edit3")->text(), "http://sync.example:80/sync");
    // The address is shown but cannot be edited.
    EXPECT_FALSE(Child<QLineEdit>("Edit3")->isEnabled());
    EXPECT_EQ(Child<QLineEdit>("Edit5")->text(), "cont");
    EXPECT_EQ(Child<QLineEdit>("Edit6")->text(), "cal");
    EXPECT_EQ(Child<QLineEdit>("Edit7")->text(), "task");
    EXPECT_TRUE(Child<QCheckBox>("CheckBox2")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>("CheckBox3")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>("CheckBox4")->isChecked());
    EXPECT_TRUE(Child<QRadioButton>("RadioButton2")->isChecked());
  }
}

TEST_F(SettingsFormTest, ModeOtherThan200Or201LeavesTheRadioButtons) {
  account_settings record = filled_record();
  EXPECT_TRUE(Child<QRadioButton>("RadioButton1")->isChecked());  // at start
  struct Step {
    std::uint32_t mode;
    bool fast;
  } steps[] = {{201, false}, {0, false}, {205, false}, {200, true}, {0, true}};
  for (const Step& step : steps) {
    record.sync_mode = step.mode;
    form_->fill(&record);
    EXPECT_EQ(Child<QRadioButton>("RadioButton1")->isChecked(), step.fast) << step.mode;
    EXPECT_EQ(Child<QRadioButton>("RadioButton2")->isChecked(), !step.fast) << step.mode;
  }
}

TEST_F(SettingsFormTest, NullFillShowsThePreviousContentsAndKeepsTheRecord) {
  account_settings record = filled_record();
  form_->fill(&record);
  form_->hide();
  // fill(nullptr) only shows the dialog; the widgets and current_settings stay as the previous
  // fill left them.
  form_->fill(nullptr);
  EXPECT_TRUE(form_->isVisible());
  EXPECT_EQ(Child<QLineEdit>("Edit1")->text(), "13800138000");
  EXPECT_EQ(current_settings(), &record);
}

TEST_F(SettingsFormTest, TypingStopsAtEachFieldsWidth) {
  account_settings record = filled_record();
  record.auto_save = 0;
  form_->fill(&record);
  struct Case {
    const char* edit;
    int limit;
  } cases[] = {{"Edit1", 31}, {"Edit2", 31}};
  for (const Case& c : cases) {
    QLineEdit* edit = Child<QLineEdit>(c.edit);
    edit->setFocus();
    QTest::keyClicks(edit, QString(40, QLatin1Char('7')));
    EXPECT_EQ(edit->text(), QString(c.limit, QLatin1Char('7'))) << c.edit;
  }
  QTest::mouseClick(Child<QPushButton>("Button1"), Qt::LeftButton);
  ASSERT_EQ(g_runs.size(), 1u);
  EXPECT_EQ(std::string(g_runs[0].record.user), std::string(31, '7'));
  EXPECT_EQ(std::string(g_runs[0].record.password), std::string(31, '7'));
}

TEST_F(SettingsFormTest, TextsLongerThanTheirFieldsAreCutToStayTerminated) {
  // A record whose fields use every byte (no terminator) still comes back
  // with each field terminated within its width.
  account_settings record = filled_record();
  // memset leaves no terminator. The expected lengths below, 127 for the address and 15 for each
  // database name, are each field's width less one byte for the terminator.
  std::memset(record.address, 'a', sizeof record.address);
  std::memset(record.contacts_database, 'c', sizeof record.contacts_database);
  std::memset(record.calendar_database, 'd', sizeof record.calendar_database);
  std::memset(record.tasks_database, 't', sizeof record.tasks_database);
  form_->fill(&record);
  QTest::mouseClick(Child<QPushButton>("Button1"), Qt::LeftButton);
  ASSERT_EQ(g_runs.size(), 1u);
  const account_settings& run = g_runs[0].record;
  EXPECT_EQ(std::string(run.address), std::string(127, 'a'));
  EXPECT_EQ(std::string(run.contacts_database), std::string(15, 'c'));
  EXPECT_EQ(std::string(run.calendar_database), std::string(15, 'd'));
  EXPECT_EQ(std::string(run.tasks_database), std::string(15, 't'));

  // Chinese names fill a field in two-byte characters: the last one that
  // would cross the width is dropped whole.
  std::string chinese;
  // Eight two-byte characters fill all 16 bytes. With one byte kept for the terminator 15 remain,
  // which is seven and a half characters, so seven characters, 14 bytes, come back.
  for (int i = 0; i < 8; ++i) chinese += "\xC1\xAA";  // 联, sixteen bytes with no room for a terminator
  std::memcpy(record.contacts_database, chinese.data(), 16);
  form_->fill(&record);
  QTest::mouseClick(Child<QPushButton>("Button1"), Qt::LeftButton);
  ASSERT_EQ(g_runs.size(), 2u);
  EXPECT_EQ(std::string(g_runs[1].record.contacts_database), chinese.substr(0, 14));
}

TEST_F(SettingsFormTest, ChineseAccountFromAnInputMethod) {
  account_settings record = filled_record();
  record.auto_save = 0;
  form_->fill(&record);
  QLineEdit* edit1 = Child<QLineEdit>("Edit1");
  edit1->setFocus();
  // Sends an event carrying only a commit string, the way an input method hands over finished
  // text.
  auto commit = [&](const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(edit1, &event);
  };
  commit(QStringLiteral("张三"));
  EXPECT_EQ(edit1->text(), QStringLiteral("张三"));
  // Fifteen more characters take 30 more bytes: past the 31 the field holds,
  // so the commit is not taken; one letter still fits.
  commit(QString(15, QChar(0x738B)));
  EXPECT_EQ(edit1->text(), QStringLiteral("张三"));
  // 张三 takes 4 bytes and 13 more characters take 26, so 30 of 31 are used: of the keys 1 and 2
  // only 1 fits.
  commit(QString(13, QChar(0x738B)));
  QTest::keyClicks(edit1, "12");
  EXPECT_EQ(edit1->text(), QStringLiteral("张三") + QString(13, QChar(0x738B)) + "1");

  QTest::mouseClick(Child<QPushButton>("Button1"), Qt::LeftButton);
  ASSERT_EQ(g_runs.size(), 1u);
  std::string expected = "\xD5\xC5\xC8\xFD";  // 张三 in code page 936
  for (int i = 0; i < 13; ++i) expected += "\xCD\xF5";  // 王
  expected += "1";
  // The record holds code page 936 bytes rather than UTF-8, and the width limit counts those
  // bytes.
  EXPECT_EQ(std::string(g_runs[0].record.user), expected);
}

TEST_F(SettingsFormTest, BeginStartsATwoWayRunWithTheValuesOnScreen) {
  account_settings record = filled_record();
  form_->fill(&record);
  QLineEdit* edit1 = Child<QLineEdit>("Edit1");
  edit1->clear();
  edit1->setFocus();
  QTest::keyClicks(edit1, "10000001");
  ShowTab(2);
  QTest::mouseClick(Child<QCheckBox>("CheckBox3"), Qt::LeftButton);  // calendar on
  QTest::mouseClick(Child<QCheckBox>("CheckBox4"), Qt::LeftButton);  // tasks off
  ShowTab(3);
  QTest::mouseClick(Child<QRadioButton>("RadioButton1"), Qt::LeftButton);
  // Snapshot of the caller's record, compared byte for byte at the end to show Begin leaves it
  // untouched.
  const account_settings before = record;

  // Button1 builds a new record from the widgets and passes it to start_run with RUN_TWO_WAY.
  QTest::mouseClick(Child<QPushButton>("Button1"), Qt::LeftButton);
  ASSERT_EQ(g_runs.size(), 1u);
  EXPECT_EQ(g_runs[0].kind, RUN_TWO_WAY);
  const account_settings& run = g_runs[0].record;
  EXPECT_STREQ(run.user, "10000001");
  EXPECT_STREQ(run.password, "secret");
  EXPECT_STREQ(run.address, "http://sync.example:80/sync");
  EXPECT_STREQ(run.contacts_database, "cont");
  EXPECT_STREQ(run.calendar_database, "cal");
  EXPECT_STREQ(run.tasks_database, "task");
  // RadioButton1, picked on page 3, gives 200.
  EXPECT_EQ(run.sync_mode, 200u);
  EXPECT_EQ(run.sync_contacts, 1u);
  EXPECT_EQ(run.sync_calendar, 1u);
  EXPECT_EQ(run.sync_tasks, 0u);
  // A fresh record: nothing else set.
  EXPECT_EQ(run.port, 0u);
  // auto_save is 0 although CheckBox1 is still checked, so the checkbox does not feed Begin's
  // record.
  EXPECT_EQ(run.auto_save, 0u);
  EXPECT_EQ(run.device_id[0], '\0');
  // The dialog stays open and nothing is stored.
  EXPECT_TRUE(form_->isVisible());
  EXPECT_TRUE(g_saved.empty());
  EXPECT_EQ(std::memcmp(&before, &record, sizeof record), 0);
}

TEST_F(SettingsFormTest, SaveAndExitWithAutoSaveStoresTheRecordItself) {
  account_settings record = filled_record();
  form_->fill(&record);
  QLineEdit* edit2 = Child<QLineEdit>("Edit2");
  edit2->clear();
  edit2->setFocus();
  QTest::keyClicks(edit2, "n3w");
  ShowTab(3);
  QTest::mouseClick(Child<QRadioButton>("RadioButton1"), Qt::LeftButton);
  ShowTab(2);
  QTest::mouseClick(Child<QCheckBox>("CheckBox2"), Qt::LeftButton);  // contacts off

  // With CheckBox1 checked, Save and Exit writes the widget values into the filled record itself,
  // passes that same pointer to save_settings and hides the dialog without starting a run.
  QTest::mouseClick(Child<QPushButton>("Button2"), Qt::LeftButton);
  ASSERT_EQ(g_saved.size(), 1u);
  EXPECT_EQ(g_saved[0], &record);
  EXPECT_EQ(record.auto_save, 1u);
  EXPECT_STREQ(record.user, "13800138000");
  EXPECT_STREQ(record.password, "n3w");
  EXPECT_EQ(record.sync_mode, 200u);
  EXPECT_EQ(record.sync_contacts, 0u);
  // Calendar stays 0 as filled_record set it; only the contacts box was clicked.
  EXPECT_EQ(record.sync_calendar, 0u);
  EXPECT_EQ(record.sync_tasks, 1u);
  EXPECT_FALSE(form_->isVisible());
  EXPECT_TRUE(g_runs.empty());
}

TEST_F(SettingsFormTest, SaveAndExitWithoutAutoSaveForgetsTheAccount) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Qumo\\Office Outlook", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD one = 1;
  // The values are seeded so the test can see that saving with auto-save off sets AutoSave to 0
  // and deletes User and Pass.
  RegSetValueExA(key, "AutoSave", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
  // 11 bytes leaves the terminator out of the stored data.
  RegSetValueExA(key, "User", 0, REG_SZ, reinterpret_cast<const BYTE*>("13800138000"), 11);
  RegSetValueExA(key, "Pass", 0, REG_BINARY, reinterpret_cast<const BYTE*>("\x01\x02"), 2);

  account_settings record = filled_record();
  form_->fill(&record);
  ShowTab(3);
  QTest::mouseClick(Child<QRadioButton>("RadioButton1"), Qt::LeftButton);  // a change that is lost
  ShowTab(0);
  // Unchecking CheckBox1 is what turns Save and Exit into forgetting the account.
  QTest::mouseClick(Child<QCheckBox>("CheckBox1"), Qt::LeftButton);
  ASSERT_FALSE(Child<QCheckBox>("CheckBox1")->isChecked());

  QTest::mouseClick(Child<QPushButton>("Button2"), Qt::LeftButton);
  // Nothing goes to save_settings. Instead user and password are cleared in both the record and
  // the edits, and sync_mode keeps 201 because the RadioButton1 click is not written back.
  EXPECT_TRUE(g_saved.empty());
  EXPECT_FALSE(form_->isVisible());
  EXPECT_EQ(record.auto_save, 0u);
  EXPECT_STREQ(record.user, "");
  EXPECT_STREQ(record.password, "");
  EXPECT_EQ(record.sync_mode, 201u);
  EXPECT_EQ(Child<QLineEdit>("Edit1")->text(), "");
  EXPECT_EQ(Child<QLineEdit>("Edit2")->text(), "");

  DWORD type = 0, value = 7, size = sizeof value;
  EXPECT_EQ(RegQueryValueExA(key, "AutoSave", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(value, 0u);
  // Both values are deleted, not emptied.
  EXPECT_EQ(RegQueryValueExA(key, "User", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueExA(key, "Pass", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST_F(SettingsFormTest, RegisterLinkOpensTheRegistrationPage) {
  ShellExecuteRecorder shell;
  account_settings record = filled_record();
  form_->fill(&record);
  QLabel* question = Child<QLabel>("StaticText2");
  QLabel* link = Child<QLabel>("StaticText3");
  // The link sits 2 pixels to the right of the question, whose width is at least that of its text,
  // so the two never overlap.
  EXPECT_EQ(link->x(), question->x() + question->width() + 2);
  EXPECT_GE(question->width(), question->fontMetrics().horizontalAdvance(question->text()));
  EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
  QTest::mouseClick(link, Qt::LeftButton);
  const auto requests = shell.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // The click goes to the recorded ShellExecute with the page under QM_WEB_HOST, and the dialog
  // stays open.
  EXPECT_EQ(requests[0].file, "http://" QM_WEB_HOST "/register.htm");
  EXPECT_TRUE(form_->isVisible());
}

TEST_F(SettingsFormTest, TabCyclesThroughTheAccountControls) {
  account_settings record = filled_record();
  form_->fill(&record);
  // Keyboard focus moves only in an active window, so the test waits for activation before
  // pressing Tab.
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  QLineEdit* edit1 = Child<QLineEdit>("Edit1");
  // After Edit1, Tab must visit Edit2, then CheckBox1, then return to Edit1, a loop over the first
  // page's controls.
  QWidget* order[] = {Child<QLineEdit>("Edit2"), Child<QCheckBox>("CheckBox1"), edit1};
  edit1->setFocus();
  for (QWidget* next : order) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
  }
}

TEST_F(SettingsFormTest, CaptionsInBothLanguages) {
  struct Case {
    int language;
    const char* title;
    const char* tab4;
    const char* save;
  } cases[] = {{1, "Settings", "Synctype", "Save and Exit"}, {0, "属性设置", "同步方式", "保存退出"}};
  for (const Case& c : cases) {
    UseLanguage(c.language);
    // A new form is made for each language after UseLanguage is called.
    TForm2 form;
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8(c.title));
    EXPECT_EQ(form.findChild<QTabWidget*>("PageControl1")->tabText(3), QString::fromUtf8(c.tab4));
    EXPECT_EQ(form.findChild<QPushButton*>("Button2")->text(), QString::fromUtf8(c.save));
    EXPECT_EQ(form.size(), QSize(432, 326));
  }
}

}  // namespace
}  // namespace qm::ui
