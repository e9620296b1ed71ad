/*
 * Checks the object model against a fresh profile for each test: where the profile file lives and
 * its permissions, the default folders, EntryID format and order, what Delete and Send do to items
 * and to the objects holding them, positional and sequential enumeration, typed queries,
 * connection-point events and the explorer. Every test runs on the Profile fixture, so besides its
 * own expectations each one also fails if it leaves a COM object or a BSTR alive. Items are made
 * with the fixture's Add, read back through Find or EntryIds, and a saved change is only visible
 * to another object after Save.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "profile_fixture.h"
#include "text_util.h"

namespace {

using ObjectModel = qm::test::Profile;

// Accepts only the digits and upper-case A to F, so lower-case hex fails; an empty text passes,
// which is why the EntryID length is checked separately.
bool IsHex(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'); });
}

TEST_F(ObjectModel, ProfileIsCreatedOwnerOnlyAtItsPath) {
  Add<_ContactItem>(olFolderContacts)->Save();
  const std::string path = qm::mailclient::ProfilePath();
  EXPECT_EQ(path, (dir_ / "profile.db").string());
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // The 0777 mask keeps only the permission bits; 0600 means read and write for the owner and
  // nothing for group or others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(ObjectModel, DefaultProfileLivesInTheUsersDataFolder) {
  // SetUp always sets QM_MAILSTORE, so getenv is not null here; it is restored at the end so
  // TearDown closes the profile at the fixture's path, and EXPECT rather than ASSERT lets that
  // line run even when a check fails.
  const std::string saved = getenv("QM_MAILSTORE");
  unsetenv("QM_MAILSTORE");
  setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
  // With QM_MAILSTORE unset, the path is built under XDG_DATA_HOME; once that is unset too, it
  // falls back to HOME plus .local/share.
  EXPECT_EQ(qm::mailclient::ProfilePath(), (dir_ / "data/qm_mailhost/profile.db").string());
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(qm::mailclient::ProfilePath(), std::string(getenv("HOME")) + "/.local/share/qm_mailhost/profile.db");
  setenv("QM_MAILSTORE", saved.c_str(), 1);
}

TEST_F(ObjectModel, DefaultFoldersByConstant) {
  struct Case {
    LONG folder;
    const char16_t* name;
    LONG kind;
  };
  const Case cases[] = {{olFolderContacts, u"Contacts", olContactItem},
                        {olFolderCalendar, u"Calendar", olAppointmentItem},
                        {olFolderTasks, u"Tasks", olTaskItem},
                        {olFolderOutbox, u"Outbox", olMailItem}};
  for (const Case& c : cases) {
    CComPtr<MAPIFolder> folder = ns_->GetDefaultFolder(c.folder);
    EXPECT_EQ(folder->GetName().view(), c.name);
    EXPECT_EQ(folder->GetDefaultItemType(), c.kind);
    // The fixture gives a new profile file, so every default folder starts empty.
    EXPECT_EQ(folder->GetItems()->GetCount(), 0);
  }
  CComPtr<MAPIFolder> none;
  // A folder constant the namespace does not serve is refused with E_INVALIDARG rather than
  // handing back a null folder; likewise only the MAPI namespace type is accepted.
  EXPECT_EQ(ns_->raw_GetDefaultFolder(11, &none), E_INVALIDARG);
  CComPtr<_NameSpace> other;
  EXPECT_EQ(app_->raw_GetNamespace(CComBSTR(u"PST"), &other), E_INVALIDARG);
  EXPECT_EQ(ns_->GetType().view(), u"MAPI");
  EXPECT_GT(app_->GetVersion().Length(), 0u);
}

TEST_F(ObjectModel, SaveGivesLongHexEntryIdsEnumeratedInCreationOrder) {
  std::vector<std::u16string> created;
  for (int i = 0; i < 5; ++i) {
    CComPtr<_ContactItem> contact = Add<_ContactItem>(olFolderContacts);
    // An item gets its EntryID at its first Save; before that the id is empty.
    EXPECT_EQ(contact->GetEntryID().Length(), 0u) << "no id before the first Save";
    contact->PutLastName(CComBSTR(qm::test::Wide("c" + std::to_string(i))));
    contact->Save();
    const CComBSTR id = contact->GetEntryID();
    // 56 hex digits, two per byte, is 28 bytes of id.
    EXPECT_EQ(id.Length(), 56u);
    EXPECT_TRUE(IsHex(id.view())) << qm::test::Utf8(id.view());
    contact->Save();
    EXPECT_EQ(contact->GetEntryID(), id) << "a later Save keeps the id";
    created.push_back(id.str());
  }
  // Enumeration order must equal creation order, and the task folder must not see the contacts.
  EXPECT_EQ(EntryIds(olFolderContacts), created);
  EXPECT_EQ(Items(olFolderContacts)->GetCount(), 5);
  EXPECT_TRUE(EntryIds(olFolderTasks).empty()) << "folders are separate";
}

TEST_F(ObjectModel, DeletedIdsAreNeverReused) {
  CComPtr<_TaskItem> first = Add<_TaskItem>(olFolderTasks);
  first->Save();
  const CComBSTR id = first->GetEntryID();
  first->Delete();
  CComPtr<_TaskItem> second = Add<_TaskItem>(olFolderTasks);
  second->Save();
  EXPECT_NE(second->GetEntryID(), id);
  // All ids are 56 upper-case hex digits, so comparing them as strings orders them as numbers; the
  // new id being greater shows the old one was not handed out again.
  EXPECT_GT(second->GetEntryID().str(), id.str());
}

TEST_F(ObjectModel, LastModificationTimeChangesOnSaveAndOnlyThen) {
  CComPtr<_ContactItem> contact = Add<_ContactItem>(olFolderContacts);
  contact->PutLastName(u"Li");
  const DATE before = qm::com::LocalNow();
  contact->Save();
  const DATE first = contact->GetLastModificationTime();
  // A DATE counts days, so 1.0 / 86400 is one second of slack on each side of the Save.
  EXPECT_GE(first, before - 1.0 / 86400);
  EXPECT_LE(first, qm::com::LocalNow() + 1.0 / 86400);
  EXPECT_EQ(contact->GetCreationTime(), first);

  contact->PutFirstName(u"Ming");  // a change not yet saved
  EXPECT_EQ(contact->GetLastModificationTime(), first);
  // reread is a second object on the same item, so it shows only what the profile holds, not the
  // first name set on contact but not saved.
  CComPtr<_ContactItem> reread = Find<_ContactItem>(contact->GetEntryID());
  EXPECT_EQ(reread->GetLastModificationTime(), first) << "reading does not stamp";
  EXPECT_EQ(reread->GetFirstName().Length(), 0u) << "unsaved changes are not in the profile";

  // Saved right after the first Save, possibly within the same clock tick; the stamp must still be
  // strictly later, while the creation time stays at the first Save.
  contact->Save();  // at once: the stamp must still move
  const DATE second = contact->GetLastModificationTime();
  EXPECT_GT(second, first);
  EXPECT_EQ(Find<_ContactItem>(contact->GetEntryID())->GetLastModificationTime(), second);
  EXPECT_EQ(contact->GetCreationTime(), first);
}

TEST_F(ObjectModel, DeleteRemovesTheItemAndRetiresTheObject) {
  CComPtr<_AppointmentItem> kept = Add<_AppointmentItem>(olFolderCalendar);
  kept->Save();
  CComPtr<_AppointmentItem> item = Add<_AppointmentItem>(olFolderCalendar);
  item->PutSubject(u"gone");
  item->Save();
  const CComBSTR id = item->GetEntryID();
  item->Delete();
  EXPECT_EQ(EntryIds(olFolderCalendar), std::vector<std::u16string>{kept->GetEntryID().str()});
  BSTR subject = nullptr;
  // The object that called Delete is retired: every later call on it, including another Delete,
  // returns MAPI_E_OBJECT_DELETED.
  EXPECT_EQ(item->get_Subject(&subject), MAPI_E_OBJECT_DELETED);
  EXPECT_EQ(item->raw_Save(), MAPI_E_OBJECT_DELETED);
  EXPECT_EQ(item->raw_Delete(), MAPI_E_OBJECT_DELETED);
  CComPtr<IDispatch> missing;
  EXPECT_EQ(ns_->raw_GetItemFromID(id, CComVariant::Omitted(), &missing), MAPI_E_NOT_FOUND);

  // Deleting an item another object already deleted fails and keeps nothing.
  CComPtr<_AppointmentItem> twin = Find<_AppointmentItem>(kept->GetEntryID());
  kept->Delete();
  // twin was not the object that deleted, so it is not retired; it reports MAPI_E_NOT_FOUND
  // instead, and its Save must not write the item back.
  EXPECT_EQ(twin->raw_Delete(), MAPI_E_NOT_FOUND);
  EXPECT_EQ(twin->raw_Save(), MAPI_E_NOT_FOUND) << "a deleted item is not brought back";
  EXPECT_EQ(Items(olFolderCalendar)->GetCount(), 0);
}

TEST_F(ObjectModel, EnumerationEndsWithANullItemAndStartsOverWithGetFirst) {
  for (int i = 0; i < 3; ++i) Add<_TaskItem>(olFolderTasks)->Save();
  CComPtr<_Items> items = Items(olFolderTasks);
  int n = 0;
  // The loop stops at the first null GetNext, which must come after exactly the three saved tasks.
  for (CComPtr<IDispatch> item = items->GetFirst(); item; item = items->GetNext()) ++n;
  EXPECT_EQ(n, 3);
  EXPECT_FALSE(items->GetNext()) << "stays at the end";
  // GetFirst starts the walk over even after the end was reached; ResetColumns must leave the
  // count as it was.
  EXPECT_TRUE(items->GetFirst());
  items->ResetColumns();
  EXPECT_EQ(items->GetCount(), 3);
}

TEST_F(ObjectModel, ItemsByPositionAndByAddedKind) {
  std::vector<std::u16string> ids;
  for (int i = 0; i < 4; ++i) {
    CComPtr<_ContactItem> c;
    ASSERT_EQ(Items(olFolderContacts)->Add(olContactItem).QueryInterface(&c), S_OK);
    c->Save();
    ids.push_back(c->GetEntryID().str());
  }
  CComPtr<_Items> items = Items(olFolderContacts);
  // Item positions are one-based and follow creation order, so position i holds ids[i - 1].
  for (LONG i = 1; i <= 4; ++i) {
    CComQIPtr<_ContactItem> c(items->Item(i));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->GetEntryID().str(), ids[static_cast<size_t>(i - 1)]);
  }
  CComPtr<IDispatch> out;
  // Both 0 and count + 1 (here 5) are outside the one-based range and fail with DISP_E_BADINDEX.
  EXPECT_EQ(items->raw_Item(CComVariant(0), &out), DISP_E_BADINDEX);
  EXPECT_EQ(items->raw_Item(CComVariant(5), &out), DISP_E_BADINDEX);
  // A change to the folder is seen by the same collection.
  Add<_ContactItem>(olFolderContacts)->Save();
  // The collection was fetched before this fifth contact was saved, yet position 5 now resolves,
  // so the collection reads the folder live.
  EXPECT_TRUE(items->Item(5));

  // Add refuses a kind that differs from the folder's, and a text argument, with
  // DISP_E_TYPEMISMATCH; an omitted argument falls back to the folder's own kind.
  EXPECT_EQ(items->raw_Add(CComVariant(olTaskItem), &out), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(items->raw_Add(CComVariant(u"contact"), &out), DISP_E_TYPEMISMATCH);
  CComPtr<_ContactItem> added;
  EXPECT_EQ(items->Add(CComVariant::Omitted()).QueryInterface(&added), S_OK) << "omitted: the folder's kind";
}

TEST_F(ObjectModel, TypedQueriesMatchTheItemKind) {
  CComPtr<IDispatch> task = Items(olFolderTasks)->Add(CComVariant::Omitted());
  CComQIPtr<_TaskItem> asTask(task);
  // A task answers only its own typed interface; the query for the contact interface must fail.
  CComQIPtr<_ContactItem> asContact(task);
  EXPECT_TRUE(asTask);
  EXPECT_FALSE(asContact);
  const IID ids[] = {IID__ContactItem, IID__AppointmentItem, IID__TaskItem, IID__MailItem};
  const LONG kinds[] = {olContactItem, olAppointmentItem, olTaskItem, olMailItem};
  // kinds[i] and ids[i] are paired, so each created item must answer the interface of its own
  // kind.
  for (int i = 0; i < 4; ++i) {
    CComPtr<IDispatch> item = app_->CreateItem(kinds[i]);
    CComPtr<IUnknown> typed;
    EXPECT_EQ(item->QueryInterface(ids[i], reinterpret_cast<void**>(&typed)), S_OK) << i;
  }
  CComPtr<IDispatch> none;
  EXPECT_EQ(app_->raw_CreateItem(7, &none), E_INVALIDARG);
}

TEST_F(ObjectModel, SendPutsTheMailInTheOutboxAfterItemSend) {
  std::vector<std::u16string> subjects;
  // The sink handles only ItemSend; it checks the argument types, records each subject, and sets
  // the by-reference cancel flag for the subject stop, which makes Send fail with E_ABORT.
  auto sink = qm::com::CreateDispatchSink(DIID_ApplicationEvents, [&](DISPID member, DISPPARAMS* params, VARIANT*) {
    if (member != DISPID_ItemSend) return S_OK;
    VARIANTARG* item = DispatchArgument(params, 0);
    VARIANTARG* cancel = DispatchArgument(params, 1);
    EXPECT_TRUE(item && item->vt == VT_DISPATCH);
    EXPECT_TRUE(cancel && cancel->vt == (VT_BOOL | VT_BYREF));
    if (!item || !cancel) return E_INVALIDARG;
    CComQIPtr<_MailItem> mail(item->pdispVal);
    subjects.push_back(mail->GetSubject().str());
    if (mail->GetSubject() == std::u16string_view(u"stop")) *cancel->pboolVal = VARIANT_TRUE;
    return S_OK;
  });
  DWORD cookie = 0;
  ASSERT_EQ(AtlAdvise(app_, sink, DIID_ApplicationEvents, &cookie), S_OK);

  CComPtr<_MailItem> mail;
  ASSERT_EQ(app_->CreateItem(olMailItem).QueryInterface(&mail), S_OK);
  // Send with no recipient fails before any event fires, which is why subjects ends with just two
  // entries.
  EXPECT_EQ(mail->raw_Send(), E_INVALIDARG) << "no recipient";
  mail->GetRecipients()->Add(u"li@example.com");
  mail->GetRecipients()->Add(u"wang@example.com");
  // The To text joins the recipients in the order added, separated by a semicolon and a space;
  // Recipients positions are one-based.
  EXPECT_EQ(mail->GetTo().view(), u"li@example.com; wang@example.com");
  EXPECT_EQ(mail->GetRecipients()->GetCount(), 2);
  EXPECT_EQ(mail->GetRecipients()->Item(2)->GetAddress().view(), u"wang@example.com");
  mail->PutSubject(u"邀请");
  mail->PutBody(u"Hi:\r\nhttp://localhost:8080/register.htm?123");
  mail->Send();
  // A sent mail is retired like a deleted one, so a second Send fails.
  EXPECT_EQ(mail->raw_Send(), MAPI_E_OBJECT_DELETED) << "a sent mail is done";

  CComPtr<_MailItem> cancelled;
  ASSERT_EQ(app_->CreateItem(olMailItem).QueryInterface(&cancelled), S_OK);
  cancelled->PutTo(u"x@example.com");
  cancelled->PutSubject(u"stop");
  EXPECT_EQ(cancelled->raw_Send(), E_ABORT);

  // The sink sees the cancelled mail too, but only the first mail reaches the Outbox.
  EXPECT_EQ(subjects, (std::vector<std::u16string>{u"邀请", u"stop"}));
  CComPtr<_Items> outbox = Items(olFolderOutbox);
  ASSERT_EQ(outbox->GetCount(), 1);
  CComQIPtr<_MailItem> sent(outbox->GetFirst());
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->GetSubject().view(), u"邀请");
  EXPECT_EQ(sent->GetBody().view(), u"Hi:\r\nhttp://localhost:8080/register.htm?123");
  EXPECT_EQ(sent->GetTo().view(), u"li@example.com; wang@example.com");
  EXPECT_EQ(AtlUnadvise(app_, DIID_ApplicationEvents, cookie), S_OK);
}

TEST_F(ObjectModel, ApplicationEventsReachTheSinksStillAdvised) {
  std::vector<std::pair<int, DISPID>> calls;
  bool omitted = false;
  auto sinkFor = [&](int n) {
    // n is copied because sinkFor returns before the sink is called; calls and omitted are taken
    // by reference since they outlive both sinks in this test.
    return qm::com::CreateDispatchSink(DIID_ApplicationEvents, [&, n](DISPID member, DISPPARAMS* params, VARIANT*) {
      calls.emplace_back(n, member);
      if (VARIANTARG* optional = DispatchArgument(params, 0)) omitted = IsOmitted(*optional);
      return S_OK;
    });
  };
  auto one = sinkFor(1), two = sinkFor(2);
  DWORD cookie1 = 0, cookie2 = 0;
  ASSERT_EQ(AtlAdvise(app_, one, DIID_ApplicationEvents, &cookie1), S_OK);
  ASSERT_EQ(AtlAdvise(app_, two, DIID_ApplicationEvents, &cookie2), S_OK);
  EXPECT_NE(cookie1, cookie2);
  EXPECT_EQ(qm::mailclient::ApplicationEventSinks(app_), 2);
  // Only sink two stays advised, so the Startup fired below must reach one sink and record a
  // single call from sink two.
  ASSERT_EQ(AtlUnadvise(app_, DIID_ApplicationEvents, cookie1), S_OK);

  // The single argument is passed as omitted, and the sink must see it still marked as omitted.
  VARIANT optional = VariantOmitted();
  EXPECT_EQ(qm::mailclient::FireApplicationEvent(app_, DISPID_Startup, &optional, 1), 1);
  EXPECT_EQ(calls, (std::vector<std::pair<int, DISPID>>{{2, DISPID_Startup}}));
  EXPECT_TRUE(omitted);

  const IID other = {0x000C0351, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  DWORD cookie3 = 0;
  // An interface the application has no connection point for is refused with
  // CONNECT_E_NOCONNECTION, and the sink count must drop to zero after the last unadvise.
  EXPECT_EQ(AtlAdvise(app_, two, other, &cookie3), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(AtlUnadvise(app_, DIID_ApplicationEvents, cookie2), S_OK);
  EXPECT_EQ(qm::mailclient::ApplicationEventSinks(app_), 0);
}

TEST_F(ObjectModel, ExplorerOffersTheHostsWindowAndCommandBars) {
  EXPECT_FALSE(app_->ActiveExplorer()) << "none before the host opens one";
  const IID barsIid = {0x7B1C4F20, 0x5E2D, 0x4A11, {0x90, 0x3C, 0x1D, 0x22, 0x6A, 0x55, 0x0E, 0x01}};
  auto bars = qm::com::CreateDispatchSink(barsIid, nullptr);  // stands in for the command bars
  HWND window = reinterpret_cast<HWND>(0x1234);
  // The host hands in its window, caption and command bars object with that object's IID; only
  // after this does ActiveExplorer return an explorer.
  ASSERT_EQ(qm::mailclient::OpenExplorer(app_, window, u"Inbox", bars, barsIid), S_OK);
  CComPtr<_Explorer> explorer = app_->ActiveExplorer();
  ASSERT_TRUE(explorer);
  EXPECT_EQ(explorer->GetCaption().view(), u"Inbox");
  CommandBars* got = nullptr;
  ASSERT_EQ(explorer->get_CommandBars(&got), S_OK);
  // get_CommandBars returns the very object passed in, not a wrapper.
  EXPECT_EQ(static_cast<void*>(got), static_cast<void*>(bars.p));
  // Balances the reference get_CommandBars added, otherwise the fixture's live-object count would
  // not return to its start.
  bars->Release();  // the reference get_CommandBars returned
  CComQIPtr<IOleWindow> ole(explorer);
  ASSERT_TRUE(ole);
  HWND handle = nullptr;
  EXPECT_EQ(ole->GetWindow(&handle), S_OK);
  // The explorer answers IOleWindow, and GetWindow returns the handle given at OpenExplorer;
  // CloseExplorer then makes ActiveExplorer null again.
  EXPECT_EQ(handle, window);
  qm::mailclient::CloseExplorer(app_);
  EXPECT_FALSE(app_->ActiveExplorer());
}

}  // namespace
