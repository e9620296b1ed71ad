/*
 * Builds a dialog for one profile item, with one editor widget for each field that
 * ProfileBrowser::Fields lists for the folder; the editors are kept in editors_ by field key. The
 * constructor fills existing items through profile_->Load and Fill, and titles new ones after
 * their folder. values() reads the editors back into FieldValues, and SaveItem hands them to
 * profile_->Save, keeps the returned entry id and emits saved. Date editors use their minimum
 * date, 1900-01-01, as the marker for a null date in both directions. Outbox forms get read-only
 * editors and only a Close button.
 */
#include "item_form.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "folder_icons.h"
#include "host_texts.h"
#include "qt_message_box.h"

namespace qm::host {
namespace {

// The earliest date an editor offers stands for "no date".
const QDate kNoDate(1900, 1, 1);

// Outbox has no "new" title, so it falls through to the untitled text.
QString NewTitle(FolderKind folder) {
  switch (folder) {
    case FolderKind::Contacts:
      return Text(TextId::NewContactTitle);
    case FolderKind::Calendar:
      return Text(TextId::NewAppointmentTitle);
    case FolderKind::Tasks:
      return Text(TextId::NewTaskTitle);
    case FolderKind::Outbox:
      break;
  }
  return Text(TextId::Untitled);
}

// An editor that holds "no date" opens its calendar on the current month,
// not on the placeholder's year.
class CalendarOnToday : public QObject {
 public:
  // Parented to the editor, so the filter is deleted together with it.
  CalendarOnToday(QDateTimeEdit* edit) : QObject(edit), edit_(edit) {}

  // Installed on the calendar popup. On each show, while the editor still holds kNoDate, it turns
  // the page to today's year and month without changing the date. The event is never consumed.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && edit_->date() == kNoDate) {
      QDate today = QDate::currentDate();
      edit_->calendarWidget()->setCurrentPage(today.year(), today.month());
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QDateTimeEdit* edit_;
};

void OpenCalendarsOnToday(QDateTimeEdit* edit) {
  // If there is no calendar widget, no filter is installed.
  if (QCalendarWidget* calendar = edit->calendarWidget()) calendar->installEventFilter(new CalendarOnToday(edit));
}

QString NoneText() { return CurrentLanguage() == Language::Chinese ? QStringLiteral("无") : QStringLiteral("None"); }

// The widget type chosen for each FieldKind must match the static_cast that Fill and values use
// for the same kind.
QWidget* MakeEditor(const FieldSpec& field, QWidget* parent) {
  switch (field.kind) {
    case FieldKind::Text:
      return new QLineEdit(parent);
    case FieldKind::MultiLine: {
      auto* edit = new QPlainTextEdit(parent);
      edit->setMinimumHeight(90);
      return edit;
    }
    case FieldKind::Date: {
      auto* edit = new QDateEdit(parent);
      edit->setCalendarPopup(true);
      // The minimum date is also the "no date" value: the edit shows the special-value text at its
      // minimum, so starting at kNoDate displays the None text.
      edit->setMinimumDate(kNoDate);
      edit->setSpecialValueText(NoneText());
      edit->setDisplayFormat("yyyy-MM-dd");
      edit->setDate(kNoDate);
      OpenCalendarsOnToday(edit);
      return edit;
    }
    case FieldKind::DateTime: {
      auto* edit = new QDateTimeEdit(parent);
      edit->setCalendarPopup(true);
      edit->setMinimumDate(kNoDate);
      edit->setSpecialValueText(NoneText());
      edit->setDisplayFormat("yyyy-MM-dd HH:mm");
      edit->setDateTime(QDateTime(kNoDate, QTime(0, 0)));
      OpenCalendarsOnToday(edit);
      return edit;
    }
    case FieldKind::Flag:
      return new QCheckBox(parent);
    case FieldKind::Percent: {
      auto* spin = new QSpinBox(parent);
      spin->setRange(0, 100);
      spin->setSuffix("%");
      return spin;
    }
  }
  // Reached only for a FieldKind value outside the enumerators.
  return new QLineEdit(parent);
}

}  // namespace

ItemForm::ItemForm(ProfileBrowser* profile, FolderKind folder, QString entryId, QWidget* parent)
    : QDialog(parent), profile_(profile), folder_(folder), entryId_(std::move(entryId)) {
  setObjectName("itemForm");
  setWindowIcon(FolderIcon(folder));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
  for (const FieldSpec& field : ProfileBrowser::Fields(folder)) {
    QWidget* editor = MakeEditor(field, this);
    // The "field_" + key object name is how the editor can be found from outside, as the header
    // describes.
    editor->setObjectName(QString("field_") + field.key);
    editor->setMinimumWidth(280);
    form->addRow(ProfileBrowser::Label(field), editor);
    // Keyed by field.key; a repeated key would keep only the last editor, although the form would
    // show both rows.
    editors_[field.key] = editor;
  }
  layout->addLayout(form);

  auto* buttons = new QDialogButtonBox(this);
  if (readOnly()) {
    auto* note = new QLabel(Text(TextId::FormReadOnly), this);
    note->setObjectName("readOnlyNote");
    layout->addWidget(note);
    QPushButton* close = buttons->addButton(Text(TextId::FormClose), QDialogButtonBox::RejectRole);
    close->setObjectName("closeButton");
    // Line and text editors stay readable and selectable; every other editor kind is disabled.
    for (auto& [key, editor] : editors_) {
      if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setReadOnly(true);
      else if (auto* text = qobject_cast<QPlainTextEdit*>(editor)) text->setReadOnly(true);
      else editor->setEnabled(false);
    }
  } else {
    QPushButton* save = buttons->addButton(Text(TextId::FormSave), QDialogButtonBox::AcceptRole);
    save->setObjectName("saveButton");
    save->setDefault(true);
    QPushButton* cancel = buttons->addButton(Text(TextId::FormCancel), QDialogButtonBox::RejectRole);
    cancel->setObjectName("cancelButton");
    // The dialog is accepted only when SaveItem succeeds, so a refused save keeps the edits on
    // screen.
    connect(save, &QPushButton::clicked, this, [this] {
      if (SaveItem()) accept();
    });
  }
  // Covers both Cancel and Close, since both use RejectRole.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  if (entryId_.isEmpty()) {
    setWindowTitle(NewTitle(folder));
  } else {
    FieldValues values;
    // A failed Load shows a warning and the form still opens, with empty values and default
    // editors.
    try {
      values = profile_->Load(folder, entryId_);
    } catch (const std::exception& e) {
      Ask(QString::fromUtf8(e.what()), Text(TextId::AppTitle), MB_OK | MB_ICONWARNING);
    }
    Fill(values);
    // The first listed field supplies the default title; a missing key reads as an empty string.
    QString title = values[ProfileBrowser::Fields(folder).front().key].toString();
    if (folder == FolderKind::Contacts) {
      // A Chinese name reads family name first, an English one given name first.
      QString first = values["FirstName"].toString();
      QString last = values["LastName"].toString();
      // For FirstName "Ann" and LastName "Lee" this gives "LeeAnn" in Chinese and "Ann Lee" in
      // English. With only the last name set, trimming leaves "Lee".
      title = CurrentLanguage() == Language::Chinese ? last + first : (first + " " + last).trimmed();
    } else if (folder == FolderKind::Outbox) {
      title = values["Subject"].toString();
    }
    setWindowTitle(title.isEmpty() ? Text(TextId::Untitled) : title);
  }
}

// Uses find rather than operator[], so an unknown key returns nullptr instead of inserting an
// entry.
QWidget* ItemForm::editor(const std::string& key) const {
  auto it = editors_.find(key);
  return it == editors_.end() ? nullptr : it->second;
}

void ItemForm::Fill(const FieldValues& values) {
  for (const FieldSpec& field : ProfileBrowser::Fields(folder_)) {
    auto found = values.find(field.key);
    // Fields missing from the loaded values keep the defaults the editors were created with.
    if (found == values.end()) continue;
    const QVariant& value = found->second;
    QWidget* editor = editors_[field.key];
    switch (field.kind) {
      case FieldKind::Text:
        static_cast<QLineEdit*>(editor)->setText(value.toString());
        break;
      case FieldKind::MultiLine:
        static_cast<QPlainTextEdit*>(editor)->setPlainText(value.toString());
        break;
      case FieldKind::Date:
        // An invalid or null date is shown as kNoDate, which appears as the None text.
        static_cast<QDateEdit*>(editor)->setDate(value.toDate().isValid() ? value.toDate() : kNoDate);
        break;
      case FieldKind::DateTime:
        static_cast<QDateTimeEdit*>(editor)->setDateTime(
            value.toDateTime().isValid() ? value.toDateTime() : QDateTime(kNoDate, QTime(0, 0)));
        break;
      case FieldKind::Flag:
        static_cast<QCheckBox*>(editor)->setChecked(value.toBool());
        break;
      case FieldKind::Percent:
        static_cast<QSpinBox*>(editor)->setValue(value.toInt());
        break;
    }
  }
}

FieldValues ItemForm::values() const {
  FieldValues values;
  for (const FieldSpec& field : ProfileBrowser::Fields(folder_)) {
    // at() is used because this method is const; each listed field has an editor, since the
    // constructor built them from the same Fields list.
    QWidget* editor = editors_.at(field.key);
    switch (field.kind) {
      case FieldKind::Text:
        values[field.key] = static_cast<QLineEdit*>(editor)->text();
        break;
      case FieldKind::MultiLine:
        values[field.key] = static_cast<QPlainTextEdit*>(editor)->toPlainText();
        break;
      case FieldKind::Date: {
        QDate date = static_cast<QDateEdit*>(editor)->date();
        values[field.key] = date == kNoDate ? QDate() : date;
        break;
      }
      case FieldKind::DateTime: {
        QDateTime when = static_cast<QDateTimeEdit*>(editor)->dateTime();
        // Only the date part is compared, so 1900-01-01 at any time is reported as a null
        // QDateTime.
        values[field.key] = when.date() == kNoDate ? QDateTime() : when;
        break;
      }
      case FieldKind::Flag:
        values[field.key] = static_cast<QCheckBox*>(editor)->isChecked();
        break;
      case FieldKind::Percent:
        values[field.key] = static_cast<QSpinBox*>(editor)->value();
        break;
    }
  }
  return values;
}

bool ItemForm::SaveItem() {
  // A read-only form refuses without showing a message box.
  if (readOnly()) return false;
  try {
    // The returned id replaces entryId_, so a new item keeps the id it was given and later saves
    // go to that same item.
    entryId_ = profile_->Save(folder_, entryId_, values());
  } catch (const std::exception& e) {
    Ask(Text(TextId::SaveFailed).arg(QString::fromUtf8(e.what())), Text(TextId::AppTitle), MB_OK | MB_ICONWARNING);
    return false;
  }
  // Emitted only after a successful save; MainWindow refreshes its list on this signal.
  emit saved(entryId_);
  return true;
}

}  // namespace qm::host
