#pragma once

// Scripted faults of the object model, for tests of its callers.
//
// A call is named "<object>.<member>": "ContactItem.Email1Address" reads a
// property (EntryID and LastModificationTime included),
// "ContactItem.put_Email1Address" writes one, and the methods are named as
// they are called: "ContactItem.Save", "TaskItem.Delete", "MailItem.Send",
// "MailItem.Recipients", "Items.GetFirst", "Items.GetNext", "Items.Item",
// "Items.Add", "Items.Count", "Items.ResetColumns", "Folder.Items",
// "NameSpace.GetDefaultFolder", "NameSpace.GetItemFromID",
// "Application.GetNamespace", "Application.CreateItem". The item objects are
// ContactItem, AppointmentItem, TaskItem and MailItem.
//
// A scripted call fails with the given HRESULT the next `times` times
// (-1: every time) and then works again; a property read so refused
// behaves as the mail client's security prompt does for addresses.
// A Save scripted to leave the EntryID empty stores the item but its
// EntryID reads empty until a later Save of the same object.
//
// Faults can also be given to a whole process in the environment variable
// QM_MAILSTORE_FAULTS, read at the first call that checks them:
// "ContactItem.Email1Address=3;Items.GetNext=1@80004005;ContactItem.Save=noid:2"
// (`times`, optionally "@" and the HRESULT in hex; "noid:times" for an
// empty EntryID after Save).

#include <functional>
#include <string_view>

#include "com/hresult.h"

namespace qm::mailclient {

void ScriptFault(std::string_view call, int times, HRESULT hr = E_ACCESSDENIED);
// `itemObject`: "ContactItem", "AppointmentItem", "TaskItem" or "MailItem".
void ScriptEmptyEntryId(std::string_view itemObject, int times);
// Forgets every scripted fault and the save hook.
void ClearFaults();
// Faults left for a call (0 when none, -1 for every time).
int FaultsLeft(std::string_view call);

// Called inside every Save's transaction after the item was written and
// before it is committed (a test stops or kills the process there).
void SetSaveHook(std::function<void()> hook);

}  // namespace qm::mailclient
