#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>

#include "profile_fixture.h"

namespace {

using Faults = qm::test::Profile;
using qm::mailclient::FaultsLeft;
using qm::mailclient::ScriptEmptyEntryId;
using qm::mailclient::ScriptFault;

TEST_F(Faults, ARefusedReadFailsTheScriptedNumberOfTimesThenWorks) {
  CComPtr<_ContactItem> contact = Add<_ContactItem>(olFolderContacts);
  contact->PutEmail1Address(u"li@example.com");
  contact->PutEmail2Address(u"ming@example.com");
  ScriptFault("ContactItem.Email1Address", 3);
  EXPECT_EQ(FaultsLeft("ContactItem.Email1Address"), 3);
  for (int i = 0; i < 3; ++i) {
    try {
      contact->GetEmail1Address();
      ADD_FAILURE() << "read " << i << " was not refused";
    } catch (const _com_error& e) {
      EXPECT_EQ(e.Error(), E_ACCESSDENIED);
    }
    EXPECT_EQ(contact->GetEmail2Address().view(), u"ming@example.com") << "other properties still read";
  }
  EXPECT_EQ(FaultsLeft("ContactItem.Email1Address"), 0);
  EXPECT_EQ(contact->GetEmail1Address().view(), u"li@example.com");
}

TEST_F(Faults, FailuresByCallWithTheirResults) {
  struct Case {
    const char* call;
    HRESULT hr;
  };
  const Case cases[] = {{"TaskItem.Save", E_FAIL},
                        {"TaskItem.Delete", static_cast<HRESULT>(0x80040109u)},
                        {"TaskItem.put_Subject", E_ACCESSDENIED},
                        {"Items.GetFirst", E_FAIL},
                        {"Items.Add", E_OUTOFMEMORY},
                        {"Folder.Items", E_FAIL},
                        {"NameSpace.GetDefaultFolder", E_FAIL},
                        {"Application.GetNamespace", E_FAIL}};
  CComPtr<_TaskItem> task = Add<_TaskItem>(olFolderTasks);
  task->Save();
  for (const Case& c : cases) {
    ScriptFault(c.call, 1, c.hr);
    HRESULT got = S_OK;
    const std::string call = c.call;
    CComPtr<IDispatch> item;
    CComPtr<_Items> items;
    CComPtr<MAPIFolder> folder;
    CComPtr<_NameSpace> ns;
    if (call == "TaskItem.Save") got = task->raw_Save();
    if (call == "TaskItem.Delete") got = task->raw_Delete();
    if (call == "TaskItem.put_Subject") got = task->put_Subject(CComBSTR(u"x"));
    if (call == "Items.GetFirst") got = Items(olFolderTasks)->raw_GetFirst(&item);
    if (call == "Items.Add") got = Items(olFolderTasks)->raw_Add(CComVariant::Omitted(), &item);
    if (call == "Folder.Items") got = ns_->GetDefaultFolder(olFolderTasks)->get_Items(&items);
    if (call == "NameSpace.GetDefaultFolder") got = ns_->raw_GetDefaultFolder(olFolderTasks, &folder);
    if (call == "Application.GetNamespace") got = app_->raw_GetNamespace(CComBSTR(u"MAPI"), &ns);
    EXPECT_EQ(got, c.hr) << c.call;
    EXPECT_EQ(FaultsLeft(c.call), 0) << c.call;
  }
  // Nothing the failed calls were asked to do happened.
  EXPECT_EQ(Items(olFolderTasks)->GetCount(), 1) << "the failed Delete kept the task";
  EXPECT_EQ(task->GetSubject().Length(), 0u) << "the failed write changed nothing";
}

TEST_F(Faults, AFailedSaveWritesNothing) {
  ScriptFault("ContactItem.Save", 1, E_FAIL);
  CComPtr<_ContactItem> contact = Add<_ContactItem>(olFolderContacts);
  contact->PutLastName(u"Li");
  std::uint64_t before = 0, after = 0;
  ASSERT_EQ(qm::mailclient::ProfileChangeCount(&before), S_OK);
  EXPECT_THROW(contact->Save(), _com_error);
  ASSERT_EQ(qm::mailclient::ProfileChangeCount(&after), S_OK);
  EXPECT_EQ(after, before);
  EXPECT_EQ(Items(olFolderContacts)->GetCount(), 0);
  EXPECT_EQ(contact->GetEntryID().Length(), 0u);
  contact->Save();
  EXPECT_EQ(Items(olFolderContacts)->GetCount(), 1);
}

TEST_F(Faults, GetNextRaisesAndTheEnumerationCanGoOn) {
  for (int i = 0; i < 3; ++i) Add<_ContactItem>(olFolderContacts)->Save();
  const std::vector<std::u16string> all = EntryIds(olFolderContacts);
  ScriptFault("Items.GetNext", 1, E_FAIL);
  CComPtr<_Items> items = Items(olFolderContacts);
  CComQIPtr<_ContactItem> first(items->GetFirst());
  EXPECT_EQ(first->GetEntryID().str(), all[0]);
  try {
    items->GetNext();
    ADD_FAILURE() << "GetNext did not raise";
  } catch (const _com_error& e) {
    EXPECT_EQ(e.Error(), E_FAIL);
  }
  CComQIPtr<_ContactItem> second(items->GetNext());
  ASSERT_TRUE(second);
  EXPECT_EQ(second->GetEntryID().str(), all[1]) << "the failed call skipped nothing";
}

TEST_F(Faults, SaveCanLeaveTheEntryIdEmptyWhileTheItemIsStored) {
  ScriptEmptyEntryId("ContactItem", 2);
  CComPtr<_Items> items = Items(olFolderContacts);
  for (int attempt = 0; attempt < 2; ++attempt) {
    CComQIPtr<_ContactItem> contact(items->Add(olContactItem));
    contact->Save();
    EXPECT_EQ(contact->GetEntryID().Length(), 0u) << attempt;
    EXPECT_EQ(items->GetCount(), 1) << "the item is in the folder all the same";
    contact->Delete();
    EXPECT_EQ(items->GetCount(), 0) << "and Delete removes it";
  }
  CComQIPtr<_ContactItem> contact(items->Add(olContactItem));
  contact->Save();
  EXPECT_EQ(contact->GetEntryID().Length(), 56u) << "the script is used up";
  ScriptEmptyEntryId("TaskItem", 1);
  CComPtr<_TaskItem> task = Add<_TaskItem>(olFolderTasks);
  task->Save();
  EXPECT_EQ(task->GetEntryID().Length(), 0u);
  task->Save();
  EXPECT_EQ(task->GetEntryID().Length(), 56u) << "a later Save of the same object shows the id";
}

TEST_F(Faults, AFaultForEveryCallLastsUntilCleared) {
  CComPtr<_ContactItem> contact = Add<_ContactItem>(olFolderContacts);
  ScriptFault("ContactItem.Body", -1, E_FAIL);
  BSTR body = nullptr;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(contact->get_Body(&body), E_FAIL);
  EXPECT_EQ(FaultsLeft("ContactItem.Body"), -1);
  qm::mailclient::ClearFaults();
  EXPECT_EQ(contact->GetBody().Length(), 0u);
}

}  // namespace

namespace {

using Damage = qm::test::Profile;

TEST_F(Damage, AProfileThatIsNoDatabaseFailsEveryCallThatNeedsIt) {
  qm::mailclient::CloseProfile();
  {
    FILE* f = std::fopen((dir_ / "profile.db").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("this is not a database, just some text that fills the first page........", f);
    std::fclose(f);
  }
  CComPtr<_Items> items = Items(olFolderContacts);  // no profile access yet
  LONG count = -1;
  EXPECT_EQ(items->get_Count(&count), MAPI_E_DISK_ERROR);
  CComPtr<IDispatch> item;
  EXPECT_EQ(items->raw_GetFirst(&item), MAPI_E_DISK_ERROR);
  CComPtr<_ContactItem> contact = Add<_ContactItem>(olFolderContacts);
  EXPECT_THROW(contact->Save(), _com_error);
  std::uint64_t changes = 0;
  EXPECT_EQ(qm::mailclient::ProfileChangeCount(&changes), MAPI_E_DISK_ERROR);
}

TEST_F(Damage, AnItemWithADamagedPropertyBlockKeepsWhatCouldBeRead) {
  CComPtr<_ContactItem> contact = Add<_ContactItem>(olFolderContacts);
  contact->PutSubject(u"first");
  contact->PutLastName(u"Li");
  contact->Save();
  const CComBSTR id = contact->GetEntryID();
  qm::mailclient::CloseProfile();
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ / "profile.db").c_str(), &db), SQLITE_OK);
    // Cut the block in the middle of its last entry.
    ASSERT_EQ(sqlite3_exec(db, "UPDATE items SET properties = substr(properties, 1, length(properties) - 3)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  CComPtr<_ContactItem> back = Find<_ContactItem>(id);
  EXPECT_EQ(back->GetSubject().view(), u"first");
  EXPECT_EQ(back->GetLastName().Length(), 0u) << "the damaged entry reads as not set";
  back->PutLastName(u"Wang");
  back->Save();
  EXPECT_EQ(Find<_ContactItem>(id)->GetLastName().view(), u"Wang") << "saving mends the item";
}

}  // namespace
