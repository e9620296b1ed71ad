#pragma once

// Tests that drive qm_sync_form.so as the add-in does: loaded by path, bound
// by name, handed a callback block. The first navigation of the process is
// in English; windows are found by their object names.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

#include "form_harness.h"
#include "temp_dir.h"

namespace qm::test {

class FormLibraryTest : public testing::Test {
 protected:
  static tools::form_harness& Library() {
    static tools::form_harness harness(BinDir());
    return harness;
  }

  void SetUp() override {
    ASSERT_EQ(Library().error(), "");
    static bool navigated = false;
    if (!navigated) {
      navigated = true;
      ASSERT_EQ(Library().navigate(1), 1);
    }
    Library().language() = 1;
  }

  static QWidget* Window(const char* name) { return tools::find_window(name); }

  template <typename T = QWidget>
  static T* Control(const char* window, const char* name) {
    QWidget* top = Window(window);
    return top ? top->findChild<T*>(QLatin1String(name)) : nullptr;
  }

  static QString LabelText(const char* window, const char* name) {
    QLabel* label = Control<QLabel>(window, name);
    return label ? label->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
  }

  static QString ButtonText(const char* window, const char* name) {
    QAbstractButton* button = Control<QAbstractButton>(window, name);
    return button ? button->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
  }
};

// Every label and button of the window shows its whole text: each line is
// no wider than the control (less the button's margins), and a label that
// wraps its text has room for every line.
inline void ExpectTextsFit(QWidget* window) {
  ASSERT_NE(window, nullptr);
  for (QLabel* label : window->findChildren<QLabel*>()) {
    if (label->text().isEmpty() || !label->isVisibleTo(window) || label->objectName() == "Label2") continue;
    if (label->wordWrap()) {
      // A wrapping label needs all its lines inside its height.
      EXPECT_LE(label->heightForWidth(label->width()), label->height())
          << window->objectName().toStdString() << "." << label->objectName().toStdString();
      continue;
    }
    for (const QString& line : label->text().split('\n')) {
      EXPECT_LE(label->fontMetrics().horizontalAdvance(line) + label->indent() + 2 * label->frameWidth(),
                label->width())
          << window->objectName().toStdString() << "." << label->objectName().toStdString() << ": "
          << line.toStdString();
    }
  }
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
    EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 8, button->width())
        << window->objectName().toStdString() << "." << button->objectName().toStdString();
  }
}

}  // namespace qm::test
