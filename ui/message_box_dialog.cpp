/*
 * Shows Win32-style message box requests as QMessageBox dialogs. The request type's button bits
 * choose the buttons, its icon bits the icon and its default bits the default button. The clicked
 * button is mapped back to its ID answer. install_message_box_dialog registers show_dialog as the
 * platform's handler.
 */
#include "message_box_dialog.h"

#include <QAbstractButton>
#include <QMessageBox>

#include "win32/message_box.h"

namespace qm::ui {

namespace {

struct button_choice {
  QMessageBox::StandardButton button;
  int answer;
};

std::vector<button_choice> buttons_of(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
      return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNO:
      return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    default:
      // Any other button set falls back to a single OK.
      return {{QMessageBox::Ok, IDOK}};
  }
}

QMessageBox::Icon icon_of(UINT type) {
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

int show_dialog(const qm::platform::MessageBoxRequest& request) {
  QMessageBox box(icon_of(request.type), QString::fromStdU16String(request.caption),
                  QString::fromStdU16String(request.text));
  const std::vector<button_choice> choices = buttons_of(request.type);
  for (const button_choice& choice : choices) box.addButton(choice.button);
  // The default-button bits sit at bit 8 and above, so 0x100 gives index 1, the second button. An
  // index past the last button falls back to the first.
  const std::size_t default_index = (request.type & MB_DEFMASK) >> 8;
  box.setDefaultButton(choices[default_index < choices.size() ? default_index : 0].button);
  // exec returns the StandardButton that was clicked, which the loop below maps back to its
  // answer.
  const auto chosen = static_cast<QMessageBox::StandardButton>(box.exec());
  for (const button_choice& choice : choices) {
    if (choice.button == chosen) return choice.answer;
  }
  // Closed without a button: Cancel where there is one, else the default.
  for (const button_choice& choice : choices) {
    // Closing with Escape or the window frame gives IDCANCEL only for button sets that have
    // Cancel.
    if (choice.answer == IDCANCEL) return IDCANCEL;
  }
  return qm::platform::DefaultMessageBoxAnswer(request.type);
}

}  // namespace

void install_message_box_dialog() {
  qm::platform::MessageBoxHandler previous = qm::platform::SetMessageBoxHandler(&show_dialog);
  // When a handler was already registered it is put back, so the existing handler stays in place
  // of this dialog.
  if (previous) qm::platform::SetMessageBoxHandler(std::move(previous));
}

}  // namespace qm::ui
