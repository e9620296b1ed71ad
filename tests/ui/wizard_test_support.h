#pragma once

// The first-use wizard built in the test program, with the add-in's
// callbacks recording their calls, and the moves of a user at its controls.

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "current_settings.h"
#include "form_library.h"
#include "qm_text_field.h"
#include "time_zones.h"
#include "win32/registry.h"
#include "window_test_fixture.h"
#include "wizard_form.h"

namespace qm::ui {

inline std::vector<std::pair<int, account_settings*>> g_runs;
inline std::vector<account_settings> g_saved;
inline std::vector<account_settings> g_registered;

inline void RecordRun(int kind, account_settings* record) { g_runs.emplace_back(kind, record); }
inline void RecordSave(account_settings* record) { g_saved.push_back(*record); }
inline void RecordRegistration(account_settings* record) { g_registered.push_back(*record); }

class WizardTest : public qm::test::UiTest {
 protected:
  void SetUp() override {
    UseLanguage(0);
    g_runs.clear();
    g_saved.clear();
    g_registered.clear();
    callbacks().start_run = &RecordRun;
    callbacks().save_settings = &RecordSave;
    callbacks().registration_done = &RecordRegistration;
    form_ = std::make_unique<TForm4>();
  }
  void TearDown() override {
    form_.reset();
    callbacks() = navigation_callbacks{};
    set_current_settings(nullptr);
  }

  static account_settings Record(const char* user, const char* password, std::uint32_t auto_save) {
    account_settings r;
    std::memset(&r, 0, sizeof r);
    copy_text_field(r.user, user);
    copy_text_field(r.password, password);
    r.auto_save = auto_save;
    return r;
  }

  void Open() {
    static account_settings fresh = Record("", "", 0);
    form_->fill(&fresh, true);
    QApplication::setActiveWindow(form_.get());
  }
  void OpenRegistration() {
    Open();
    Click("Button3");
    Click("Button1");
    ASSERT_EQ(form_->current_page(), 2);
  }

  template <typename T = QWidget>
  T* Child(const char* name) {
    T* child = form_->findChild<T*>(QLatin1String(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
  }

  // A mouse click at the control's centre (buttons, boxes and the step
  // pictures alike).
  void Click(const char* name) {
    QWidget* control = Child<QWidget>(name);
    if (control) QTest::mouseClick(control, Qt::LeftButton);
  }

  // Empties the entry and types the text: keys for plain ASCII, an input
  // method's commit for anything else.
  void Type(const char* name, const QString& text) {
    auto* edit = Child<QLineEdit>(name);
    if (!edit) return;
    edit->setFocus();
    edit->clear();
    bool ascii = true;
    for (QChar c : text) ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
      QTest::keyClicks(edit, text);
    } else {
      QInputMethodEvent commit;
      commit.setCommitString(text);
      QApplication::sendEvent(edit, &commit);
    }
  }

  QColor EntryColour(const char* name) { return Child<QLineEdit>(name)->palette().color(QPalette::Base); }

  // The one page panel shown; -1 when none or more than one is.
  int VisiblePage() {
    static const char* const kPanels[] = {"Panel1", "Panel2", "Panel3", "Panel4",
                                          "Panel5", "Panel6", "Panel7", "Panel8"};
    int shown = -1;
    for (int i = 0; i < 8; ++i) {
      if (!Child<QWidget>(kPanels[i])->isVisibleTo(form_.get())) continue;
      if (shown != -1) return -1;
      shown = i;
    }
    return shown;
  }

  static const char* IconName(int step) {
    static const char* const kIcons[] = {"img1", "img2", "img3", "img4"};
    return kIcons[step];
  }

  static void SetLastSync(const char* when) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Qumo\\Office Outlook", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (when) {
      RegSetValueExA(key, "LastSyncTime", 0, REG_SZ, reinterpret_cast<const BYTE*>(when),
                     static_cast<DWORD>(std::strlen(when) + 1));
    } else {
      RegDeleteValueA(key, "LastSyncTime");
    }
    RegCloseKey(key);
  }

  std::unique_ptr<TForm4> form_;
};

}  // namespace qm::ui
