#pragma once

// The form of one item: its main fields to read and change, "Save and
// Close" to write them to the profile (a new item when the form was opened
// for one). Mails of the Outbox open read-only.

#include <QDialog>
#include <map>
#include <string>

#include "profile_browser.h"

class QWidget;

namespace qm::host {

class ItemForm : public QDialog {
  Q_OBJECT

 public:
  ItemForm(ProfileBrowser* profile, FolderKind folder, QString entryId, QWidget* parent = nullptr);

  const QString& entryId() const { return entryId_; }
  bool readOnly() const { return folder_ == FolderKind::Outbox; }
  // The editor of a field by its property name ("field_" + name as object name).
  QWidget* editor(const std::string& key) const;
  FieldValues values() const;

  // Writes the fields; false (with a message box) when the profile refused.
  bool SaveItem();

 signals:
  void saved(const QString& entryId);

 private:
  void Fill(const FieldValues& values);

  ProfileBrowser* profile_;
  FolderKind folder_;
  QString entryId_;
  std::map<std::string, QWidget*> editors_;
};

}  // namespace qm::host
