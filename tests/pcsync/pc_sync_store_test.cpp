// The contacts, calendar and tasks stores as the session uses them.

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>

#include "item_load_store.h"
#include "item_text.h"
#include "pc_sync_calendar.h"
#include "pc_sync_contact.h"
#include "pc_sync_task.h"
#include "profile_fixture.h"
#include "ws_change_tracker.h"
#include "syncml_text.h"

namespace {

using namespace std::chrono_literals;
using qm::test::ProfileTest;

constexpr const char* kContact =
    "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8:王;小明\r\nTEL;CELL:13800000001\r\n"
    "EMAIL;PREF;INTERNET:wang@example.com\r\nEND:VCARD";
constexpr const char* kTask =
    "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VTODO\r\nDUE:20081231T000000\r\nSUMMARY;CHARSET=UTF-8:报税\r\n"
    "END:VTODO\r\nEND:VCALENDAR";
constexpr const char* kEvent =
    "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nDUE:20081231T020000Z\r\nDTSTART:20081231T010000Z\r\n"
    "SUMMARY;CHARSET=UTF-8:周会\r\nEND:VEVENT\r\nEND:VCALENDAR";

struct kind_case {
  const char* name;
  std::function<std::unique_ptr<pc_sync_base>(IUnknown*)> make;
  const char* text;
  LONG folder;
  const char* object;  // in scripted fault names
  std::uint32_t folder_error;
};

const kind_case kKinds[] = {
    {"contacts", [](IUnknown* a) { return std::make_unique<pc_sync_contact>(a); }, kContact, olFolderContacts,
     "ContactItem", 0xF1200000},
    {"calendar", [](IUnknown* a) { return std::make_unique<pc_sync_calendar>(a); }, kEvent, olFolderCalendar,
     "AppointmentItem", 0xF1300000},
    {"tasks", [](IUnknown* a) { return std::make_unique<pc_sync_task>(a); }, kTask, olFolderTasks, "TaskItem",
     0xF1400000},
};

using StoreTest = ProfileTest;

TEST_F(StoreTest, AStoreWithoutItsFolderRefusesEveryOperation) {
  for (const kind_case& k : kKinds) {
    for (bool missing_application : {true, false}) {
      if (!missing_application) qm::mailclient::ScriptFault("NameSpace.GetDefaultFolder", 1);
      std::unique_ptr<pc_sync_base> store = k.make(missing_application ? nullptr : application_.p);
      EXPECT_EQ(store->last_error(), missing_application ? 0xF1100000u : k.folder_error) << k.name;
      ws_db_item item;
      EXPECT_EQ(store->next_item(&item, true), PC_SYNC_NO_ITEMS) << k.name;
      const std::string luid = "00AB";
      for (auto op : {&pc_sync_base::add_item, &pc_sync_base::replace_item, &pc_sync_base::delete_item}) {
        item = ws_db_item{};
        item.data = k.text;
        item.data_length = static_cast<std::uint32_t>(std::strlen(k.text));
        item.luid = luid.c_str();
        item.luid_length = 4;
        EXPECT_EQ(((*store).*op)(&item), WS_DB_FAILED) << k.name;
        EXPECT_EQ(item.status, 500) << k.name;
      }
      EXPECT_EQ(store->client_version().empty(), missing_application) << k.name;
      qm::mailclient::ClearFaults();
    }
  }
}

TEST_F(StoreTest, AnEmptyContactsFolderReportsEveryLuidOfTheChangeFileAsDeleted) {
  const std::string path = (dir_ / "dbconf_cont.tws").string();
  {
    ws_change_tracker earlier;
    for (const char* luid : {"00A1", "00B2", "00C3"}) earlier.classify(luid, 7, 204);
    ASSERT_TRUE(earlier.write(path, ws_change_header{2, 1, 200, 0, 1000}));
  }
  pc_sync_contact store(application_);
  ws_change_tracker tracker;
  ASSERT_EQ(tracker.load(path), ws_load_result::ok);
  std::vector<std::string> deleted;
  for (;;) {
    ws_db_item item;
    ws_outgoing_change change;
    int failure = 0;
    const ws_next_result next = tracker.next_change(store, 200, &item, &change, &failure);
    ASSERT_NE(next, ws_next_result::failed) << failure;
    if (next == ws_next_result::no_more) break;
    EXPECT_EQ(change.kind, WSYNC_CMD_DELETE);
    deleted.emplace_back(change.luid);
  }
  EXPECT_EQ(deleted, (std::vector<std::string>{"00A1", "00B2", "00C3"}));
}

TEST_F(StoreTest, AServerAddCreatesTheItemAndReturnsItsEntryIdWith201) {
  pc_sync_contact store(application_);
  ws_db_item item;
  const std::string luid = Add(store, kContact, &item);
  ASSERT_FALSE(luid.empty());
  EXPECT_EQ(item.status, 201);
  CComPtr<_ContactItem> contact = ItemOf<_ContactItem>(luid);
  ASSERT_TRUE(contact);
  EXPECT_EQ(contact->GetLastName().view(), u"王");
  EXPECT_EQ(contact->GetFirstName().view(), u"小明");
  EXPECT_EQ(contact->GetMobileTelephoneNumber().view(), u"13800000001");
  EXPECT_EQ(contact->GetEmail1Address().view(), u"wang@example.com");
  EXPECT_EQ(item.stamp, modification_stamp(contact->GetLastModificationTime()));
  // The next run sees the item unchanged.
  const auto delivered = Enumerate(store);
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].luid, luid);
  EXPECT_EQ(delivered[0].stamp, item.stamp);
}

TEST_F(StoreTest, AReplaceOfALuidThatIsGoneGives500AndChangesNothing) {
  for (const kind_case& k : kKinds) {
    std::unique_ptr<pc_sync_base> store = k.make(application_);
    const std::string kept = Add(*store, k.text);
    ASSERT_FALSE(kept.empty()) << k.name;
    const std::string gone = Add(*store, k.text);
    ws_db_item removal;
    removal.luid = gone.c_str();
    removal.luid_length = static_cast<std::uint32_t>(gone.size());
    ASSERT_EQ(store->delete_item(&removal), WS_DB_OK);
    const auto before = Enumerate(*store);

    for (const std::string& luid : {gone, std::string(), std::string("not-an-entry-id")}) {
      ws_db_item item;
      item.luid = luid.c_str();
      item.luid_length = static_cast<std::uint32_t>(luid.size());
      item.data = k.text;
      item.data_length = static_cast<std::uint32_t>(std::strlen(k.text));
      EXPECT_EQ(store->replace_item(&item), WS_DB_FAILED) << k.name << " " << luid;
      EXPECT_EQ(item.status, 500);
    }
    const auto after = Enumerate(*store);
    ASSERT_EQ(after.size(), 1u) << k.name;
    EXPECT_EQ(after[0].luid, before[0].luid);
    EXPECT_EQ(after[0].stamp, before[0].stamp);
    EXPECT_EQ(store->last_error(), PC_SYNC_NO_ERROR) << k.name;
  }
}

TEST_F(StoreTest, ALuidOfAnotherKindIsNotFound) {
  pc_sync_task tasks(application_);
  pc_sync_contact contacts(application_);
  const std::string task = Add(tasks, kTask);
  ws_db_item item;
  item.luid = task.c_str();
  item.luid_length = static_cast<std::uint32_t>(task.size());
  EXPECT_EQ(contacts.delete_item(&item), WS_DB_FAILED);
  EXPECT_EQ(Count(olFolderTasks), 1);
}

TEST_F(StoreTest, AServerDeleteRemovesATaskWith200) {
  pc_sync_task store(application_);
  const std::string luid = Add(store, kTask);
  const std::string other = Add(store, kTask);
  ws_db_item item;
  item.luid = luid.c_str();
  item.luid_length = static_cast<std::uint32_t>(luid.size());
  ASSERT_EQ(store.delete_item(&item), WS_DB_OK);
  EXPECT_EQ(item.status, 200);
  EXPECT_FALSE(ItemOf<_TaskItem>(luid));
  EXPECT_TRUE(ItemOf<_TaskItem>(other));
  // Deleting it again finds nothing.
  item.status = 0;
  EXPECT_EQ(store.delete_item(&item), WS_DB_FAILED);
  EXPECT_EQ(item.status, 500);
}

TEST_F(StoreTest, TwoRunsWithoutChangesGiveEqualStampsForAllKinds) {
  for (const kind_case& k : kKinds) {
    std::unique_ptr<pc_sync_base> store = k.make(application_);
    for (int i = 0; i < 3; ++i) ASSERT_FALSE(Add(*store, k.text).empty());
    const auto first = Enumerate(*store);
    std::unique_ptr<pc_sync_base> next_run = k.make(application_);
    const auto second = Enumerate(*next_run);
    ASSERT_EQ(first.size(), 3u) << k.name;
    ASSERT_EQ(second.size(), 3u) << k.name;
    for (size_t i = 0; i < first.size(); ++i) {
      EXPECT_EQ(first[i].luid, second[i].luid) << k.name;
      EXPECT_EQ(first[i].stamp, second[i].stamp) << k.name;
      EXPECT_EQ(first[i].text, second[i].text) << k.name;
    }
  }
}

TEST_F(StoreTest, AReplaceChangesTheStampAndTheNextRunSeesTheNewOne) {
  for (const kind_case& k : kKinds) {
    std::unique_ptr<pc_sync_base> store = k.make(application_);
    ws_db_item added;
    const std::string luid = Add(*store, k.text, &added);
    const std::uint32_t added_stamp = added.stamp;
    std::string edited = k.text;
    edited.replace(edited.find("END:"), 0, std::string(k.folder == olFolderContacts ? "TITLE" : "SUMMARY") +
                                               ";CHARSET=UTF-8:改过\r\n");
    ws_db_item item;
    item.luid = luid.c_str();
    item.luid_length = static_cast<std::uint32_t>(luid.size());
    item.data = edited.c_str();
    item.data_length = static_cast<std::uint32_t>(edited.size());
    ASSERT_EQ(store->replace_item(&item), WS_DB_OK) << k.name;
    EXPECT_EQ(item.status, 200);
    EXPECT_NE(item.stamp, added_stamp) << k.name;
    const auto delivered = Enumerate(*k.make(application_));
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].stamp, item.stamp) << k.name;
    EXPECT_NE(delivered[0].text.find("改过"), std::string::npos) << delivered[0].text;
  }
}

TEST_F(StoreTest, AnAddWhoseSaveGivesNoEntryIdIsMadeAgainAtMostFiveTimes) {
  struct Case {
    int empty_saves;
    bool added;
  };
  for (const Case c : {Case{1, true}, Case{5, true}, Case{6, false}, Case{-1, false}}) {
    for (const kind_case& k : kKinds) {
      std::unique_ptr<pc_sync_base> store = k.make(application_);
      store->set_add_retry_wait(0ms);
      const LONG before = Count(k.folder);
      qm::mailclient::ScriptEmptyEntryId(k.object, c.empty_saves);
      ws_db_item item;
      const std::string luid = Add(*store, k.text, &item);
      qm::mailclient::ClearFaults();
      EXPECT_EQ(!luid.empty(), c.added) << k.name << " " << c.empty_saves;
      EXPECT_EQ(item.status, c.added ? 201 : 500);
      // No item without an EntryID stays behind.
      EXPECT_EQ(Count(k.folder), before + (c.added ? 1 : 0)) << k.name << " " << c.empty_saves;
      if (c.added) {
        EXPECT_TRUE(ItemOf<IDispatch>(luid));
      }
    }
  }
}

TEST_F(StoreTest, AnAddWritesTheProfileOnceUnlessASaveGaveNoEntryId) {
  struct Case {
    int empty_saves;
    int writes;  // each retry deletes the item and saves a new one
  };
  for (const Case c : {Case{0, 1}, Case{1, 3}, Case{2, 5}}) {
    for (const kind_case& k : kKinds) {
      std::unique_ptr<pc_sync_base> store = k.make(application_);
      store->set_add_retry_wait(0ms);
      if (c.empty_saves > 0) qm::mailclient::ScriptEmptyEntryId(k.object, c.empty_saves);
      int writes = 0;
      qm::mailclient::SetSaveHook([&writes] { ++writes; });
      ws_db_item item;
      const std::string luid = Add(*store, k.text, &item);
      qm::mailclient::ClearFaults();
      ASSERT_FALSE(luid.empty()) << k.name;
      EXPECT_EQ(writes, c.writes) << k.name << " " << c.empty_saves;
      // The one write held the whole item: it is delivered as it was added.
      const auto delivered = Enumerate(*k.make(application_));
      ASSERT_FALSE(delivered.empty());
      EXPECT_EQ(delivered.back().luid, luid);
      EXPECT_EQ(delivered.back().stamp, item.stamp) << k.name;
    }
  }
}

TEST_F(StoreTest, AFieldTheTextLeavesEmptyIsReadForClearingByAReplaceButNotByAnAdd) {
  // kContact has no job title.
  pc_sync_contact store(application_);
  qm::mailclient::ScriptFault("ContactItem.JobTitle", 1);
  const std::string luid = Add(store, kContact);
  ASSERT_FALSE(luid.empty());
  EXPECT_EQ(qm::mailclient::FaultsLeft("ContactItem.JobTitle"), 1) << "a new contact holds nothing to clear";
  ws_db_item item;
  item.luid = luid.c_str();
  item.luid_length = static_cast<std::uint32_t>(luid.size());
  item.data = kContact;
  item.data_length = static_cast<std::uint32_t>(std::strlen(kContact));
  ASSERT_EQ(store.replace_item(&item), WS_DB_OK);
  EXPECT_EQ(qm::mailclient::FaultsLeft("ContactItem.JobTitle"), 0) << "a replaced contact is read to clear the field";
  qm::mailclient::ClearFaults();
}

TEST_F(StoreTest, AnAddThatCannotBeStoredLeavesNoEmptyItem) {
  struct Case {
    const char* fault;
    int kind;  // index into kKinds
  };
  const Case cases[] = {
      {"TaskItem.put_Subject", 2},
      {"AppointmentItem.put_Subject", 1},
  };
  for (const Case& c : cases) {
    const kind_case& k = kKinds[c.kind];
    std::unique_ptr<pc_sync_base> store = k.make(application_);
    const LONG before = Count(k.folder);
    qm::mailclient::ScriptFault(c.fault, 1);
    ws_db_item item;
    EXPECT_TRUE(Add(*store, k.text, &item).empty()) << c.fault;
    EXPECT_EQ(item.status, 500);
    EXPECT_EQ(Count(k.folder), before) << c.fault;
    qm::mailclient::ClearFaults();
  }
  // A contact whose Save fails, or whose EntryID cannot be read once saved.
  pc_sync_contact contacts(application_);
  ASSERT_FALSE(Add(contacts, kContact).empty());
  for (const char* fault : {"ContactItem.Save", "ContactItem.EntryID"}) {
    qm::mailclient::ScriptFault(fault, 1);
    ws_db_item item;
    EXPECT_TRUE(Add(contacts, kContact, &item).empty()) << fault;
    EXPECT_EQ(item.status, 500);
    qm::mailclient::ClearFaults();
    EXPECT_EQ(Count(olFolderContacts), 1) << fault;
  }
}

TEST_F(StoreTest, AReplaceThatCannotBeStoredGives500AndKeepsTheStamp) {
  pc_sync_task store(application_);
  ws_db_item added;
  const std::string luid = Add(store, kTask, &added);
  qm::mailclient::ScriptFault("TaskItem.put_Subject", 1);
  ws_db_item item;
  item.luid = luid.c_str();
  item.luid_length = static_cast<std::uint32_t>(luid.size());
  item.data = kTask;
  item.data_length = static_cast<std::uint32_t>(std::strlen(kTask));
  EXPECT_EQ(store.replace_item(&item), WS_DB_FAILED);
  EXPECT_EQ(item.status, 500);
  qm::mailclient::ClearFaults();
  EXPECT_EQ(Enumerate(store)[0].stamp, added.stamp);
}

TEST_F(StoreTest, AnUnreadableItemEndsTheRunWithoutDeletionsAndKeepsEveryEntry) {
  pc_sync_contact store(application_);
  std::vector<std::string> luids;
  for (int i = 0; i < 3; ++i) luids.push_back(Add(store, kContact));
  const std::string path = (dir_ / "dbconf_cont.tws").string();
  {
    ws_change_tracker earlier;
    for (const auto& d : Enumerate(store)) earlier.classify(d.luid, d.stamp, 204);
    earlier.classify("00FFGONE", 1, 204);  // deleted since
    ASSERT_TRUE(earlier.write(path, ws_change_header{2, 1, 200, 0, 1000}));
  }
  // The first contact's name cannot be read.
  qm::mailclient::ScriptFault("ContactItem.LastName", 1);
  pc_sync_contact run(application_);
  ws_change_tracker tracker;
  ASSERT_EQ(tracker.load(path), ws_load_result::ok);
  int sent = 0;
  for (;;) {
    ws_db_item item;
    ws_outgoing_change change;
    int failure = 0;
    const ws_next_result next = tracker.next_change(run, 200, &item, &change, &failure);
    if (next != ws_next_result::change) {
      EXPECT_EQ(next, ws_next_result::no_more);
      break;
    }
    ++sent;
  }
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(run.last_error(), 0xF3220000u);
  // Every entry of the file is kept for the next file, the deleted one too.
  EXPECT_EQ(tracker.current().size(), 4u);
}

TEST_F(StoreTest, RefusedAddressesAreWaitedForOnlyOnceAnEnumeration) {
  pc_sync_contact store(application_);
  for (int i = 0; i < 5; ++i) ASSERT_FALSE(Add(store, kContact).empty());
  // Refused three times: the retry gets the address.
  qm::mailclient::ScriptFault("ContactItem.Email1Address", 3);
  auto delivered = Enumerate(store);
  ASSERT_EQ(delivered.size(), 5u);
  for (const auto& d : delivered) EXPECT_NE(d.text.find("wang@example.com"), std::string::npos);

  // Refused for good: the first contact waits its limit, the others do not.
  store.set_address_retry_limit(300ms);
  qm::mailclient::ScriptFault("ContactItem.Email1Address", -1);
  const auto started = std::chrono::steady_clock::now();
  int result = 0;
  delivered = Enumerate(store, &result);
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(result, WS_DB_NO_MORE_ITEMS);
  ASSERT_EQ(delivered.size(), 5u);
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 1500ms);  // five waits would take 1.5 s
  for (const auto& d : delivered) {
    EXPECT_EQ(d.text.find("wang@example.com"), std::string::npos);
    EXPECT_NE(d.text.find("13800000001"), std::string::npos);
    EXPECT_FALSE(d.luid.empty());
  }
}

TEST_F(StoreTest, AFailingEnumerationSetsTheKindsErrorAndReturns3) {
  for (const kind_case& k : kKinds) {
    std::unique_ptr<pc_sync_base> store = k.make(application_);
    ASSERT_FALSE(Add(*store, k.text).empty());
    ASSERT_FALSE(Add(*store, k.text).empty());
    qm::mailclient::ScriptFault("Items.GetNext", 1);
    int result = 0;
    EXPECT_EQ(Enumerate(*store, &result).size(), 1u);
    EXPECT_EQ(result, WS_DB_FAILED) << k.name;
    EXPECT_EQ(store->last_error(), k.folder_error + 0x02020000u) << k.name;
    qm::mailclient::ClearFaults();
  }
}

TEST_F(StoreTest, AnItemLongerThanSixteenKilobytesIsDeliveredWhole) {
  std::u16string body;
  for (int i = 0; i < 4000; ++i) body += u"第" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) + u"行\r\n";
  CComPtr<_ContactItem> contact = NewItem<_ContactItem>(olContactItem);
  contact->PutLastName(CComBSTR(u"Long"));
  contact->PutBody(CComBSTR(body));
  contact->Save();
  pc_sync_contact store(application_);
  const auto delivered = Enumerate(store);
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_GT(delivered[0].text.size(), 16384u);
  EXPECT_TRUE(delivered[0].text.ends_with("END:VCARD"));
  // What the other side stores from it is the whole body.
  pc_sync_contact other(application_);
  const std::string luid = Add(other, delivered[0].text);
  EXPECT_EQ(ItemOf<_ContactItem>(luid)->GetBody().view(), body);
}

TEST_F(StoreTest, ClientVersionIsTheApplicationsVersion) {
  pc_sync_contact store(application_);
  EXPECT_EQ(store.client_version(), qm::pcsync::ansi_from_wide(application_->GetVersion().view()));
  EXPECT_FALSE(store.client_version().empty());
}

}  // namespace
