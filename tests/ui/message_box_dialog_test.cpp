/*
 * Checks that install_message_box_dialog makes MessageBoxW show a QMessageBox and return the Win32
 * answer of the button clicked, and that it leaves in place a handler the host has already set.
 * The fixture clears the platform handler before each test and restores the previous one
 * afterwards.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "host_recorders.h"
#include "message_box_dialog.h"
#include "win32/message_box.h"

namespace {

// Clicks the box's button with that text once the box is up, and notes
// what the box showed.
struct BoxSeen {
  QString title;
  QString text;
  QStringList buttons;
  QString default_button;
};

void ClickWhenUp(const QString& button_text, BoxSeen* seen) {
  // Runs from a zero timer inside the modal loop that MessageBoxW enters. If no box is active yet,
  // it schedules itself again. It records the title, text and buttons with '&' mnemonics removed,
  // then clicks the matching button.
  QTimer::singleShot(0, [button_text, seen] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      ClickWhenUp(button_text, seen);
      return;
    }
    seen->title = box->windowTitle();
    seen->text = box->text();
    for (QAbstractButton* button : box->buttons()) seen->buttons << button->text().remove('&');
    if (box->defaultButton()) seen->default_button = box->defaultButton()->text().remove('&');
    for (QAbstractButton* button : box->buttons()) {
      if (button->text().remove('&') == button_text) button->click();
    }
  });
}

class MessageBoxDialogTest : public testing::Test {
 protected:
  void SetUp() override { previous_ = qm::platform::SetMessageBoxHandler({}); }
  void TearDown() override { qm::platform::SetMessageBoxHandler(previous_); }
  qm::platform::MessageBoxHandler previous_;
};

TEST_F(MessageBoxDialogTest, ABoxIsAQtDialogAnsweredByTheButtonClicked) {
  qm::ui::install_message_box_dialog();
  struct Case {
    UINT type;
    const char* click;
    int answer;
    QStringList buttons;
    const char* default_button;
  };
  // The first button is the default unless MB_DEFBUTTON2 is given. Button lists are compared
  // sorted because their order on screen can follow the style.
  const Case cases[] = {
      {MB_YESNO | MB_ICONQUESTION, "No", IDNO, {"Yes", "No"}, "Yes"},
      {MB_YESNO | MB_DEFBUTTON2, "Yes", IDYES, {"Yes", "No"}, "No"},
      {MB_OK | MB_ICONERROR, "OK", IDOK, {"OK"}, "OK"},
      {MB_OKCANCEL, "Cancel", IDCANCEL, {"OK", "Cancel"}, "OK"},
  };
  for (const Case& c : cases) {
    BoxSeen seen;
    ClickWhenUp(c.click, &seen);
    EXPECT_EQ(MessageBoxW(nullptr, u"文件已存在", u"Hint", c.type), c.answer) << c.click;
    EXPECT_EQ(seen.title, "Hint");
    EXPECT_EQ(seen.text, QString::fromUtf8("文件已存在"));
    QStringList sorted_seen = seen.buttons, sorted_expected = c.buttons;
    sorted_seen.sort();
    sorted_expected.sort();
    EXPECT_EQ(sorted_seen, sorted_expected) << c.click;
    EXPECT_EQ(seen.default_button, c.default_button) << c.click;
  }
}

TEST_F(MessageBoxDialogTest, AHandlerOfTheHostStaysInPlace) {
  // The recorder is installed before install_message_box_dialog, so getting IDNO and exactly one
  // recorded box shows the host's handler was kept.
  qm::test::MessageBoxRecorder recorder;
  recorder.Answer(IDNO);
  qm::ui::install_message_box_dialog();
  EXPECT_EQ(MessageBoxW(nullptr, u"question", u"Hint", MB_YESNO), IDNO);
  EXPECT_EQ(recorder.Boxes().size(), 1u);
}

}  // namespace
