/*
 * Gives each test its own mail profile in a temporary folder and checks, at the end, that the test
 * released every COM object and freed every BSTR it made. SetUp points QM_MAILSTORE at the folder,
 * closes any open profile, clears faults, records the live counts and only then creates the
 * application and MAPI namespace; TearDown drops those two, closes the profile and compares the
 * counts. The helpers all go through the fixture's namespace.
 */
#pragma once

// A fresh mail profile for each test, and helpers that walk it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/com.h"
#include "mailclient/faults.h"
#include "mailclient/mailclient.h"
#include "temp_dir.h"

namespace qm::test {

class Profile : public testing::Test {
 protected:
  void SetUp() override {
    setenv("QM_MAILSTORE", (dir_ / "profile.db").c_str(), 1);
    // Closing here means the next access opens the file at the path just set, not a connection
    // left from an earlier test.
    qm::mailclient::CloseProfile();
    qm::mailclient::ClearFaults();
    // The baseline is taken before app_ and ns_ exist, so TearDown must release both before
    // comparing.
    objects_ = qm::com::LiveObjects();
    strings_ = qm::com::LiveStrings();
    app_ = qm::mailclient::CreateApplication();
    ns_ = app_->GetNamespace(u"MAPI");
  }
  void TearDown() override {
    ns_ = nullptr;
    app_ = nullptr;
    qm::mailclient::ClearFaults();
    qm::mailclient::CloseProfile();
    EXPECT_EQ(qm::com::LiveObjects(), objects_) << "an object was not released";
    EXPECT_EQ(qm::com::LiveStrings(), strings_) << "a BSTR was not freed";
  }

  CComPtr<_Items> Items(LONG folder) { return ns_->GetDefaultFolder(folder)->GetItems(); }

  template <class Item>
  CComPtr<Item> Add(LONG folder) {
    CComPtr<Item> item;
    // EXPECT is used because gtest's ASSERT cannot appear in a function returning a value; on
    // failure the returned pointer is null.
    EXPECT_EQ(Items(folder)->Add(CComVariant::Omitted()).QueryInterface(&item), S_OK);
    return item;
  }

  // The EntryIDs of a folder in enumeration order.
  std::vector<std::u16string> EntryIds(LONG folder) {
    std::vector<std::u16string> ids;
    CComPtr<_Items> items = Items(folder);
    for (CComPtr<IDispatch> item = items->GetFirst(); item; item = items->GetNext()) {
      // A folder may hold any of the four kinds and the EntryID is read through the typed
      // interface, so the first interface the item answers supplies the id.
      CComQIPtr<_ContactItem> contact(item);
      CComQIPtr<_AppointmentItem> appointment(item);
      CComQIPtr<_TaskItem> task(item);
      CComQIPtr<_MailItem> mail(item);
      ids.push_back(contact       ? contact->GetEntryID().str()
                    : appointment ? appointment->GetEntryID().str()
                    : task        ? task->GetEntryID().str()
                                  : mail->GetEntryID().str());
    }
    return ids;
  }

  template <class Item>
  CComPtr<Item> Find(const CComBSTR& id) {
    CComPtr<Item> item;
    EXPECT_EQ(ns_->GetItemFromID(id).QueryInterface(&item), S_OK);
    return item;
  }

  TempDir dir_;
  long objects_ = 0;
  long strings_ = 0;
  CComPtr<_Application> app_;
  CComPtr<_NameSpace> ns_;
};

}  // namespace qm::test
