// The settings dialog, the error report and the contact selection reached
// through the library's entry points, as the add-in opens them.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <cstring>
#include <string>

#include "host_recorders.h"
#include "library_fixture.h"
#include "qm_text_field.h"
#include "win32/module.h"

namespace {

using qm::test::FormLibraryTest;
using qm::tools::callback_record;

// Zeroes the whole record first, so the bytes after each copied text and every field not set here
// are 0. The text fields hold fixed values, and only the user and auto_save vary between tests.
account_settings Record(const char* user, std::uint32_t auto_save) {
  account_settings r;
  std::memset(&r, 0, sizeof r);
  copy_text_field(r.user, user);
  copy_text_field(r.password, "pw");
  copy_text_field(r.address, "http://127.0.0.1:8080/sync");
  copy_text_field(r.contacts_database, "cont");
  copy_text_field(r.calendar_database, "cal");
  copy_text_field(r.tasks_database, "task");
  r.sync_mode = 200;
  r.auto_save = auto_save;
  r.sync_contacts = r.sync_calendar = r.sync_tasks = 1;
  return r;
}

TEST_F(FormLibraryTest, NewWindowsAreInTheirDataCells) {
  HMODULE library = LoadLibraryA((qm::test::BinDir() / "qm_sync_form.so").c_str());
  ASSERT_NE(library, nullptr);
  for (const char* name : {"Form2", "Form5", "Form9"}) {
    // Each new window is exported as a data cell whose name has a leading underscore and which
    // holds its QWidget pointer. The cell must point at the widget the fixture finds by name, and
    // creating the window must not show it.
    auto* exported = reinterpret_cast<QWidget**>(GetProcAddress(library, (std::string("_") + name).c_str()));
    ASSERT_NE(exported, nullptr) << name;
    EXPECT_EQ(*exported, Window(name)) << name;
    EXPECT_FALSE(Window(name)->isVisible()) << name;
  }
}

TEST_F(FormLibraryTest, SettingsWindowShowsFillsAndHides) {
  // Static so the pointer stays valid after this call: showing the dialog again without a record,
  // and Save and Exit, both go back to this same record.
  static account_settings record = Record("10000001", 1);
  callback_record() = {};
  // Show flag 1 with a record fills the dialog from that record, and every call here returns 1.
  EXPECT_EQ(Library().set_qumo_window(WINDOW_SETTINGS, 1, &record), 1);
  QWidget* settings = Window("Form2");
  ASSERT_TRUE(settings && settings->isVisible());
  EXPECT_EQ(Control<QLineEdit>("Form2", "Edit1")->text(), "10000001");
  EXPECT_EQ(settings->size(), QSize(432, 326));

  QTest::mouseClick(Control<QPushButton>("Form2", "Button1"), Qt::LeftButton);  // begin
  ASSERT_EQ(callback_record().start_runs.size(), 1u);
  EXPECT_EQ(callback_record().start_runs[0].first, RUN_TWO_WAY);
  EXPECT_NE(callback_record().start_runs[0].second, &record);  // a record of its own

  EXPECT_EQ(Library().set_qumo_window(WINDOW_SETTINGS, 0, nullptr), 1);
  EXPECT_FALSE(settings->isVisible());
  // Shown again without a record: the same contents, the same record.
  EXPECT_EQ(Library().set_qumo_window(WINDOW_SETTINGS, 1, nullptr), 1);
  EXPECT_EQ(Control<QLineEdit>("Form2", "Edit1")->text(), "10000001");
  // Save and Exit hands the library's kept pointer to the saved-settings callback and hides the
  // dialog.
  QTest::mouseClick(Control<QPushButton>("Form2", "Button2"), Qt::LeftButton);  // Save and Exit
  ASSERT_EQ(callback_record().saved_settings.size(), 1u);
  EXPECT_EQ(callback_record().saved_settings[0], &record);
  EXPECT_FALSE(settings->isVisible());
}

TEST_F(FormLibraryTest, ErrorReportIsShownOnlyForAnAcceptableReport) {
  // Built with an explicit length so the embedded NUL counts: payload.size() is 9, not 4.
  std::string payload("data\0more", 9);
  char user[] = "10000001";
  // A report with a size of 0, or no report at all, leaves the window hidden, and the call still
  // returns 1.
  error_report empty{user, payload.data(), 0, 1};
  EXPECT_EQ(Library().set_qumo_window(WINDOW_ERROR_REPORT, 1, &empty), 1);
  EXPECT_FALSE(Window("Form5")->isVisible());
  EXPECT_EQ(Library().set_qumo_window(WINDOW_ERROR_REPORT, 1, nullptr), 1);
  EXPECT_FALSE(Window("Form5")->isVisible());
  error_report report{user, payload.data(), static_cast<std::int32_t>(payload.size()), 0xA010};
  EXPECT_EQ(Library().set_qumo_window(WINDOW_ERROR_REPORT, 0, &report), 1);  // show is ignored
  EXPECT_TRUE(Window("Form5")->isVisible());
  QTest::mouseClick(Control<QPushButton>("Form5", "Button1"), Qt::LeftButton);  // Close
  EXPECT_FALSE(Window("Form5")->isVisible());
}

TEST_F(FormLibraryTest, ContactSelectionSendsThroughTheAddInsCallback) {
  qm::test::MessageBoxRecorder boxes;
  // Any message box raised during the selection is answered OK and recorded instead of shown.
  boxes.Answer(IDOK);
  callback_record() = {};
  std::string emails[] = {"a@example.com", "b@example.com"};
  std::string name = "\xC0\xEE\xC4\xC8";  // a Chinese name in code page 936
  // The second entry has no name, so its invitation pair carries an empty string.
  contact_entry entries[] = {{emails[0].data(), name.data()}, {emails[1].data(), nullptr}};
  contact_list list{entries, 2, 2};
  EXPECT_EQ(Library().set_qumo_window(WINDOW_CONTACTS, 0, &list), 1);
  QWidget* contacts = Window("Form9");
  ASSERT_TRUE(contacts && contacts->isVisible());
  EXPECT_EQ(contacts->findChildren<QCheckBox*>().size(), 2);
  // Both entries are sent in entry order as one list through a single invitation callback, and the
  // window then hides.
  QTest::mouseClick(Control<QPushButton>("Form9", "Button3"), Qt::LeftButton);
  ASSERT_EQ(callback_record().invitations.size(), 1u);
  const auto& chosen = callback_record().invitations[0];
  ASSERT_EQ(chosen.size(), 2u);
  EXPECT_EQ(chosen[0], std::make_pair(emails[0], name));
  EXPECT_EQ(chosen[1], std::make_pair(emails[1], std::string()));
  EXPECT_FALSE(contacts->isVisible());
}

// Each tab is made current in turn because only the current tab's controls are visible to the text
// check. Tab 0 is made current again before the dialog is hidden.
TEST_F(FormLibraryTest, NewWindowsTextsFitInEnglish) {
  static account_settings record = Record("13800138000", 1);
  Library().set_qumo_window(WINDOW_SETTINGS, 1, &record);
  auto* tabs = Control<QTabWidget>("Form2", "PageControl1");
  ASSERT_NE(tabs, nullptr);
  for (int tab = 0; tab < tabs->count(); ++tab) {
    tabs->setCurrentIndex(tab);
    qm::test::ExpectTextsFit(Window("Form2"));
  }
  tabs->setCurrentIndex(0);
  Library().set_qumo_window(WINDOW_SETTINGS, 0, nullptr);
  std::string payload("data", 4);
  char user[] = "10000001";
  error_report report{user, payload.data(), 4, static_cast<std::int32_t>(0xB01A)};
  Library().set_qumo_window(WINDOW_ERROR_REPORT, 1, &report);
  qm::test::ExpectTextsFit(Window("Form5"));
  Window("Form5")->close();
  qm::test::ExpectTextsFit(Window("Form9"));
}

}  // namespace
