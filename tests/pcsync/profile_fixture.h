/*
 * Gives each mail-profile test a new profile file in its own temporary folder, an application
 * object with its MAPI namespace, and helpers that create and look up items and drive a store
 * through add_item and next_item. SetUp takes the counts of live COM objects and BSTRs before it
 * creates anything. TearDown releases the namespace and the application and closes the profile
 * before comparing those counts again, so a test fails if a store keeps an object or a text alive.
 */
#pragma once

// A fresh mail profile for each test, and helpers to put items into it and
// to drive the stores.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "com/com.h"
#include "mailclient/faults.h"
#include "mailclient/mailclient.h"
#include "pc_sync_base.h"
#include "temp_dir.h"

namespace qm::test {

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QM_MAILSTORE", (dir_ / "profile.db").c_str(), 1);
    // Closes the previous test's profile after pointing QM_MAILSTORE at this test's file, so the
    // next opening uses the new path.
    qm::mailclient::CloseProfile();
    qm::mailclient::ClearFaults();
    objects_ = qm::com::LiveObjects();
    strings_ = qm::com::LiveStrings();
    application_ = qm::mailclient::CreateApplication();
    name_space_ = application_->GetNamespace(CComBSTR(u"MAPI"));
  }
  void TearDown() override {
    qm::mailclient::ClearFaults();
    name_space_.Release();
    application_.Release();
    qm::mailclient::CloseProfile();
    // The stores release every object and free every text they take.
    EXPECT_EQ(qm::com::LiveObjects(), objects_) << "an object was not released";
    EXPECT_EQ(qm::com::LiveStrings(), strings_) << "a BSTR was not freed";
  }

  template <class Item>
  CComPtr<Item> NewItem(LONG type) {
    // CComQIPtr stays null when the created item lacks Item's interface, so a wrong type gives a
    // null pointer.
    CComQIPtr<Item> item(application_->CreateItem(type));
    return item;
  }

  template <class Item>
  CComPtr<Item> ItemOf(const std::string& entry_id) {
    CComPtr<IDispatch> object;
    // The entry id is widened byte by byte into UTF-16, which keeps ASCII ids unchanged. A failed
    // lookup returns null.
    if (FAILED(name_space_->raw_GetItemFromID(CComBSTR(std::u16string(entry_id.begin(), entry_id.end())),
                                              CComVariant::Omitted(), &object)))
      return nullptr;
    CComQIPtr<Item> item(object);
    return item;
  }

  LONG Count(LONG folder) { return name_space_->GetDefaultFolder(folder)->GetItems()->GetCount(); }

  static std::string Luid(const ws_db_item& item) {
    return item.luid != nullptr ? std::string(item.luid, item.luid_length) : std::string();
  }

  // A server Add through the store; the new LUID, or empty on failure.
  static std::string Add(pc_sync_base& store, const std::string& text, ws_db_item* out = nullptr) {
    ws_db_item item;
    item.data = text.data();
    item.data_length = static_cast<std::uint32_t>(text.size());
    const int result = store.add_item(&item);
    // `out` receives the item even when the add fails.
    if (out != nullptr) *out = item;
    return result == WS_DB_OK ? Luid(item) : std::string();
  }

  struct delivered {
    std::string luid;
    std::string text;
    std::uint32_t stamp;
  };
  // One whole enumeration; `result` gets what ended it.
  static std::vector<delivered> Enumerate(pc_sync_base& store, int* result = nullptr) {
    std::vector<delivered> items;
    ws_db_item item;
    // The first call passes true and later calls pass false. The item is reset between calls so no
    // field carries over, and the loop stops at the first result other than WS_DB_OK.
    int r = store.next_item(&item, true);
    while (r == WS_DB_OK) {
      items.push_back({Luid(item), std::string(item.data, item.data_length), item.stamp});
      item = ws_db_item{};
      r = store.next_item(&item, false);
    }
    if (result != nullptr) *result = r;
    return items;
  }

  TempDir dir_;
  long objects_ = 0;
  long strings_ = 0;
  CComPtr<_Application> application_;
  CComPtr<_NameSpace> name_space_;
};

}  // namespace qm::test
