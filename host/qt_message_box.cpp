#include "qt_message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "host_texts.h"

namespace qm::host {
namespace {

struct ButtonSpec {
  QMessageBox::StandardButton button;
  int answer;
};

QString ButtonText(int answer) {
  bool chinese = CurrentLanguage() == Language::Chinese;
  switch (answer) {
    case IDOK:
      return chinese ? "确定" : "OK";
    case IDCANCEL:
      return chinese ? "取消" : "Cancel";
    case IDABORT:
      return chinese ? "中止" : "Abort";
    case IDRETRY:
      return chinese ? "重试" : "Retry";
    case IDIGNORE:
      return chinese ? "忽略" : "Ignore";
    case IDYES:
      return chinese ? "是" : "Yes";
    default:
      return chinese ? "否" : "No";
  }
}

std::vector<ButtonSpec> ButtonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
      return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNO:
      return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    default:
      return {{QMessageBox::Ok, IDOK}};
  }
}

QMessageBox::Icon IconOf(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONWARNING:
      return QMessageBox::Warning;
    case MB_ICONINFORMATION:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

}  // namespace

std::unique_ptr<QMessageBox> BuildQtMessageBox(const qm::platform::MessageBoxRequest& request) {
  auto box = std::make_unique<QMessageBox>(IconOf(request.type), QString::fromStdU16String(request.caption),
                                           QString::fromStdU16String(request.text), QMessageBox::NoButton,
                                           QApplication::activeWindow());
  box->setObjectName("messageBox");
  std::vector<ButtonSpec> buttons = ButtonsOf(request.type);
  std::size_t defaultIndex = (request.type & MB_DEFMASK) >> 8;
  if (defaultIndex >= buttons.size()) defaultIndex = 0;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    QPushButton* button = box->addButton(buttons[i].button);
    button->setText(ButtonText(buttons[i].answer));
    if (i == defaultIndex) box->setDefaultButton(button);
  }
  box->setEscapeButton(box->button(buttons.back().button));
  return box;
}

int ShowQtMessageBox(const qm::platform::MessageBoxRequest& request) {
  if (!qApp) return qm::platform::DefaultMessageBoxAnswer(request.type);
  std::unique_ptr<QMessageBox> box = BuildQtMessageBox(request);
  box->exec();
  std::vector<ButtonSpec> buttons = ButtonsOf(request.type);
  QAbstractButton* clicked = box->clickedButton();
  for (const ButtonSpec& spec : buttons) {
    if (clicked && clicked == box->button(spec.button)) return spec.answer;
  }
  return buttons.size() > 1 ? buttons.back().answer : buttons.front().answer;
}

void InstallQtMessageBoxes() { qm::platform::SetMessageBoxHandler(&ShowQtMessageBox); }

int Ask(const QString& text, const QString& caption, UINT type) {
  std::u16string wideText = text.toStdU16String();
  std::u16string wideCaption = caption.toStdU16String();
  return MessageBoxW(nullptr, wideText.c_str(), wideCaption.c_str(), type);
}

}  // namespace qm::host
