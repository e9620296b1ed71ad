#pragma once

// The mail client's contacts, calendar and tasks as the session's data
// stores. Each store works on the default folder of its kind, uses the
// item's EntryID as the LUID, converts items through its pc_sync_item, and
// gives the change stamp that change tracking compares between runs.
//
// A store whose construction failed keeps its last error and refuses every
// operation: next_item returns 3330 (the run fails and deletes nothing),
// add, replace and delete return 3 with status 500.
//
// Items are looked up by LUID through the namespace's GetItemFromID, which
// the profile answers from its index on EntryID, so a run with many server
// Replaces and Deletes stays linear in the number of commands.

#include <chrono>
#include <cstdint>
#include <string>

#include "address_read_retry.h"
#include "mailclient/object_model.h"
#include "pc_sync_item.h"
#include "ws_db_adapter.h"

// Last-error codes of the stores.
constexpr std::uint32_t PC_SYNC_NO_ERROR = 0xF0000000;
constexpr std::uint32_t PC_SYNC_NO_MEMORY = 0xF30A0000;
constexpr std::uint32_t PC_SYNC_NO_APPLICATION = 0xF1100000;
constexpr std::uint32_t PC_SYNC_NO_NAMESPACE = 0xF1110000;

// next_item: the folder's items cannot be fetched.
constexpr int PC_SYNC_NO_ITEMS = 3330;

// The codes of one kind of store: the kind's base (0xF1200000 contacts,
// 0xF1300000 calendar, 0xF1400000 tasks) plus these offsets.
struct pc_sync_kind {
  item_kind kind;
  LONG default_folder;  // GetDefaultFolder
  LONG item_type;       // Items.Add
  std::uint32_t folder_error;   // the default folder is not available
  std::uint32_t items_error;    // its Items are not available
  std::uint32_t next_error;     // an exception while delivering the next item
  std::uint32_t replace_error;  // ... while replacing
  std::uint32_t delete_error;   // ... while deleting
  std::uint32_t lookup_error;   // ... while looking an item up by LUID
};

class pc_sync_base : public ws_db_adapter {
 public:
  ~pc_sync_base() override;
  pc_sync_base(const pc_sync_base&) = delete;
  pc_sync_base& operator=(const pc_sync_base&) = delete;

  int next_item(ws_db_item* item, bool first) override;
  int add_item(ws_db_item* item) override;
  int replace_item(ws_db_item* item) override;
  int delete_item(ws_db_item* item) override;

  std::uint32_t last_error() const { return last_error_; }
  // The application's version text in the ANSI code page; empty without
  // an application.
  std::string client_version() const;

  // How long an added item waits before it is saved again when its first
  // Save gave no EntryID (100 ms; tests shorten it).
  void set_add_retry_wait(std::chrono::milliseconds wait) { add_retry_wait_ = wait; }
  // How long a refused e-mail address is retried per contact (2 s).
  void set_address_retry_limit(std::chrono::milliseconds limit) { addresses_ = address_read_retry(limit); }

 protected:
  // `application` is the object the add-in holds; it is queried for
  // _Application.
  pc_sync_base(IUnknown* application, const pc_sync_kind& kind);

  // The kind's own steps, on an item of the folder. `object` is any item;
  // typed() gives its typed interface or null when it is of another kind.
  virtual bool take(IDispatch* object) = 0;  // becomes the current item
  virtual void drop_current() = 0;
  virtual bool load_current() = 0;           // false when the load ended early
  // Writes the parsed item into the current one and saves it; false when
  // not saved. `fresh`: the current item was just made and holds nothing.
  virtual bool store_current(bool fresh) = 0;
  virtual std::uint32_t stamp_current() = 0;
  virtual CComBSTR entry_id_current() = 0;
  virtual HRESULT save_current() = 0;
  virtual HRESULT delete_current() = 0;
  virtual void after_delete(_Items* items);

  pc_sync_item item_;
  address_read_retry addresses_;

 private:
  enum class enumeration { idle, enumerating, finished };

  bool ready() const { return ready_; }
  // Makes the item of that LUID the current one; false when there is none.
  bool find(const ws_db_item& item);
  // A new item holding the parsed text, written by one Save and given an
  // EntryID, as the current one; false when none could be made (what was
  // made of the last attempt is then the current one, for the caller to
  // delete).
  bool create(_Items* items);
  void fill_luid(ws_db_item* item);

  pc_sync_kind kind_;
  CComPtr<_Application> application_;
  CComPtr<_NameSpace> name_space_;
  CComPtr<MAPIFolder> folder_;
  CComPtr<_Items> items_;
  std::uint32_t last_error_ = PC_SYNC_NO_ERROR;
  bool ready_ = false;
  enumeration state_ = enumeration::idle;
  std::string data_;  // the text of the item being delivered
  std::string luid_;  // the LUID of the item being delivered or added
  std::chrono::milliseconds add_retry_wait_{100};
};
