// Every object released ends with nothing alive, and two threads can use the
// profile at once as the host's UI thread and the socket worker do.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "profile_fixture.h"
#include "text_util.h"

namespace {

using Lifetime = qm::test::Profile;

#define READ_ALL(type, Name) item->Get##Name();

// Adds, saves, enumerates with every property read, sends and deletes in
// every folder; the fixture then finds no object and no BSTR alive.
TEST_F(Lifetime, ARunThroughAllFoldersAndKindsReleasesEverything) {
  const long during = qm::com::LiveObjects();
  for (int i = 0; i < 3; ++i) {
    Add<_ContactItem>(olFolderContacts)->Save();
    Add<_AppointmentItem>(olFolderCalendar)->Save();
    Add<_TaskItem>(olFolderTasks)->Save();
  }
  {
    CComPtr<_Items> items = Items(olFolderContacts);
    for (CComPtr<IDispatch> raw = items->GetFirst(); raw; raw = items->GetNext()) {
      CComQIPtr<_ContactItem> item(raw);
      QM_CONTACT_PROPERTIES(READ_ALL)
      item->GetEntryID();
      item->GetLastModificationTime();
    }
  }
  {
    CComPtr<_Items> items = Items(olFolderCalendar);
    for (CComPtr<IDispatch> raw = items->GetFirst(); raw; raw = items->GetNext()) {
      CComQIPtr<_AppointmentItem> item(raw);
      QM_APPOINTMENT_PROPERTIES(READ_ALL)
      item->Save();
    }
  }
  {
    CComPtr<_Items> items = Items(olFolderTasks);
    for (LONG i = items->GetCount(); i >= 1; --i) {
      CComQIPtr<_TaskItem> item(items->Item(i));
      QM_TASK_PROPERTIES(READ_ALL)
      item->Delete();
      items->ResetColumns();
    }
  }
  {
    CComQIPtr<_MailItem> item(app_->CreateItem(olMailItem));
    CComPtr<Recipient> to = item->GetRecipients()->Add(u"li@example.com");
    to->GetName();
    QM_MAIL_PROPERTIES(READ_ALL)
    item->Send();
    CComQIPtr<_MailItem> sent(Items(olFolderOutbox)->GetFirst());
    sent->GetTo();
  }
  {
    auto sink = qm::com::CreateDispatchSink(DIID_ApplicationEvents, nullptr);
    DWORD cookie = 0;
    ASSERT_EQ(AtlAdvise(app_, sink, DIID_ApplicationEvents, &cookie), S_OK);
    qm::mailclient::FireApplicationEvent(app_, DISPID_Quit);
    // A sink still advised when the application goes is released with it.
  }
  EXPECT_EQ(qm::com::LiveObjects(), during + 1)
      << "only the fixture's application and namespace and the advised sink remain";
  EXPECT_EQ(Items(olFolderTasks)->GetCount(), 0);
}

TEST_F(Lifetime, TwoThreadsWriteAndEnumerateTheProfileAtOnce) {
  constexpr int kContacts = 150;
  std::atomic<bool> done{false};
  std::atomic<int> failures{0};
  std::atomic<int> torn{0};
  std::thread writer([&] {
    try {
      CComPtr<_Items> items = Items(olFolderContacts);
      for (int i = 0; i < kContacts; ++i) {
        CComQIPtr<_ContactItem> contact(items->Add(olContactItem));
        const CComBSTR name(qm::test::Wide("n" + std::to_string(i)));
        contact->PutFirstName(name);
        contact->PutLastName(name);
        contact->Save();
        if (i % 3 == 0) {
          contact->PutFirstName(u"x");
          contact->PutLastName(u"x");
          contact->Save();
        }
      }
    } catch (const _com_error&) {
      ++failures;
    }
    done = true;
  });
  int passes = 0;
  while (!done || passes == 0) {
    try {
      CComPtr<_Items> items = Items(olFolderContacts);
      for (CComPtr<IDispatch> raw = items->GetFirst(); raw; raw = items->GetNext()) {
        CComQIPtr<_ContactItem> contact(raw);
        if (contact->GetFirstName() != contact->GetLastName()) ++torn;
      }
    } catch (const _com_error&) {
      ++failures;
    }
    ++passes;
  }
  writer.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(torn, 0) << "a reader saw half of a Save";
  EXPECT_EQ(Items(olFolderContacts)->GetCount(), kContacts);
}

}  // namespace
