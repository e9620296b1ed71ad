#pragma once

// The host's own texts in its two languages. The language follows the
// user's locale (Chinese for a Chinese locale, English otherwise) unless a
// caller picks one.

#include <QString>

namespace qm::host {

enum class Language { Chinese, English };

Language LocaleLanguage();
void SetLanguage(Language language);
Language CurrentLanguage();

enum class TextId {
  AppTitle,
  FolderContacts,
  FolderCalendar,
  FolderTasks,
  FolderOutbox,
  MenuFile,
  MenuNew,
  MenuOpen,
  MenuDelete,
  MenuRefresh,
  MenuExit,
  ItemsCount,           // %1 items
  ItemCountOne,
  ConfirmDelete,        // %1: the item's title
  ConfirmDeleteCaption,
  FormSave,
  FormCancel,
  FormClose,
  FormReadOnly,
  NewContactTitle,
  NewAppointmentTitle,
  NewTaskTitle,
  Untitled,
  AddinFailedCaption,
  AddinNoProgId,        // %1 add-in
  AddinNoClass,         // %1 add-in, %2 ProgID
  AddinNoModule,        // %1 add-in, %2 class id
  AddinLoadFailed,      // %1 add-in, %2 module path, %3 reason
  AddinNoExport,        // %1 add-in, %2 module path
  AddinNoFactory,       // %1 add-in, %2 HRESULT
  AddinCreateFailed,    // %1 add-in, %2 HRESULT
  AddinNoExtensibility, // %1 add-in
  AddinConnectFailed,   // %1 add-in, %2 HRESULT
  AddinConnectThrew,    // %1 add-in, %2 what
  AddinDisabledNote,
  SaveFailed,           // %1 reason
  ProfileFailed,        // %1 path, %2 reason
};

QString Text(TextId id);

}  // namespace qm::host
