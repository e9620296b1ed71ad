#pragma once

// What the main window and the item forms see of the mail profile: the items
// of the four folders as rows, one item's main fields, and saving, adding
// and deleting, all through the mail-client object model. Failures of the
// object model come out as exceptions carrying their text.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <map>
#include <span>
#include <string>
#include <vector>

struct _Application;

namespace qm::host {

enum class FolderKind { Contacts, Calendar, Tasks, Outbox };

enum class FieldKind { Text, MultiLine, Date, DateTime, Flag, Percent };

struct FieldSpec {
  const char* key;  // the object model's property name
  const char* chinese;
  const char* english;
  FieldKind kind;
};

// Values by property name: QString for texts, QDate, QDateTime, bool, int.
// A date field without a date holds a null QDate or QDateTime.
using FieldValues = std::map<std::string, QVariant>;

struct ItemRow {
  QString entry_id;
  QStringList columns;
};

class ProfileBrowser {
 public:
  // The profile behind `application`; the browser holds a reference.
  explicit ProfileBrowser(_Application* application);
  ~ProfileBrowser();
  ProfileBrowser(const ProfileBrowser&) = delete;
  ProfileBrowser& operator=(const ProfileBrowser&) = delete;

  static std::span<const FieldSpec> Fields(FolderKind folder);
  static QString Label(const FieldSpec& field);
  // The headers of the item list of a folder.
  static QStringList Columns(FolderKind folder);

  std::vector<ItemRow> Rows(FolderKind folder);
  FieldValues Load(FolderKind folder, const QString& entryId);
  // Saves the fields into the item (a new one when `entryId` is empty) and
  // answers its entry id. Mails cannot be saved.
  QString Save(FolderKind folder, const QString& entryId, const FieldValues& values);
  void Remove(FolderKind folder, const QString& entryId);

  // Changes whenever the profile changed, in this process or another.
  quint64 ChangeStamp();

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace qm::host
