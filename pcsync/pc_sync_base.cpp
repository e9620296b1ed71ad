#include "pc_sync_base.h"

#include <cstdio>
#include <new>
#include <thread>

#include "item_model_text.h"
#include "wsync_debug.h"

using qm::pcsync::ansi_text;

pc_sync_base::pc_sync_base(IUnknown* application, const pc_sync_kind& kind) : item_(kind.kind), kind_(kind) {
  try {
    data_.reserve(16384);
    luid_.reserve(256);
  } catch (const std::bad_alloc&) {
    last_error_ = PC_SYNC_NO_MEMORY;
    return;
  }
  if (application == nullptr ||
      FAILED(application->QueryInterface(_Application::iid, reinterpret_cast<void**>(&application_))) ||
      !application_) {
    last_error_ = PC_SYNC_NO_APPLICATION;
    return;
  }
  if (FAILED(application_->raw_GetNamespace(CComBSTR(u"MAPI"), &name_space_)) || !name_space_) {
    last_error_ = PC_SYNC_NO_NAMESPACE;
    return;
  }
  if (FAILED(name_space_->raw_GetDefaultFolder(kind_.default_folder, &folder_)) || !folder_) {
    last_error_ = kind_.folder_error;
    return;
  }
  if (FAILED(folder_->get_Items(&items_)) || !items_) {
    last_error_ = kind_.items_error;
    return;
  }
  ready_ = true;
}

pc_sync_base::~pc_sync_base() = default;

std::string pc_sync_base::client_version() const {
  if (!application_) return {};
  CComBSTR version;
  if (FAILED(application_->get_Version(&version))) return {};
  return ansi_text(version);
}

void pc_sync_base::after_delete(_Items*) {}

void pc_sync_base::fill_luid(ws_db_item* item) {
  item->luid = luid_.c_str();
  item->luid_length = static_cast<std::uint32_t>(luid_.size());
}

int pc_sync_base::next_item(ws_db_item* item, bool first) {
  if (!ready()) {
    item->status = 500;
    return PC_SYNC_NO_ITEMS;
  }
  try {
    CComPtr<IDispatch> object;
    if (first) {
      state_ = enumeration::enumerating;
      addresses_.restart();
      items_.Release();
      if (FAILED(folder_->get_Items(&items_)) || !items_) {
        state_ = enumeration::finished;
        return PC_SYNC_NO_ITEMS;
      }
      object = items_->GetFirst();
    } else {
      if (state_ != enumeration::enumerating || !items_) return WS_DB_NO_MORE_ITEMS;
      object = items_->GetNext();
    }
    // Items of another kind in the folder are passed over.
    while (object && !take(object)) object = items_->GetNext();
    if (!object) {
      state_ = enumeration::finished;
      return WS_DB_NO_MORE_ITEMS;
    }
    load_current();
    const std::uint32_t stamp = stamp_current();
    data_ = item_.to_text();
    luid_ = item_.slot[item_slot::luid];
    drop_current();
    if (data_.empty() || luid_.empty()) {
      // An item that could not be read whole ends the enumeration; the
      // session keeps the entries it has not reached.
      last_error_ = kind_.next_error;
      state_ = enumeration::finished;
      return WS_DB_FAILED;
    }
    item->data = data_.c_str();
    item->data_length = static_cast<std::uint32_t>(data_.size());
    fill_luid(item);
    item->stamp = stamp;
    item->status = 200;
    return WS_DB_OK;
  } catch (const _com_error&) {
    last_error_ = kind_.next_error;
  } catch (const std::bad_alloc&) {
    last_error_ = PC_SYNC_NO_MEMORY;
  }
  drop_current();
  state_ = enumeration::finished;
  return WS_DB_FAILED;
}

bool pc_sync_base::create(_Items* items) {
  // A Save may leave the EntryID empty; the item is deleted and made again,
  // at most five times more.
  for (int attempt = 0;; ++attempt) {
    drop_current();
    CComPtr<IDispatch> object = items->Add(kind_.item_type);
    if (!object || !take(object)) return false;
    if (attempt > 0) std::this_thread::sleep_for(add_retry_wait_);
    if (!store_current(true)) return false;
    if (entry_id_current().Length() != 0) return true;
    delete_current();
    drop_current();
    if (attempt == 5) return false;
  }
}

int pc_sync_base::add_item(ws_db_item* item) {
  item->status = 500;
  if (!ready()) return WS_DB_FAILED;
  CComPtr<_Items> items;
  if (FAILED(folder_->get_Items(&items)) || !items) return PC_SYNC_NO_ITEMS;
  const auto started = std::chrono::steady_clock::now();
  try {
    const std::string_view text(item->data != nullptr ? item->data : "", item->data != nullptr ? item->data_length : 0);
    if (!item_.parse(text)) return WS_DB_FAILED;
    // An item that cannot be saved whole is not left behind.
    if (!create(items)) {
      delete_current();
      drop_current();
      return WS_DB_FAILED;
    }
    if (wsync_debug_enabled()) {
      std::printf("%u\n", static_cast<unsigned>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    std::chrono::steady_clock::now() - started)
                                                    .count()));
    }
    item->stamp = stamp_current();
    luid_ = ansi_text(entry_id_current());
    drop_current();
    fill_luid(item);
    item->status = 201;
    return WS_DB_OK;
  } catch (const _com_error&) {
  } catch (const std::bad_alloc&) {
    last_error_ = PC_SYNC_NO_MEMORY;
  }
  // Whatever was made of the item goes again.
  delete_current();
  drop_current();
  return WS_DB_FAILED;
}

bool pc_sync_base::find(const ws_db_item& item) {
  drop_current();
  if (item.luid == nullptr || item.luid_length == 0) return false;
  const std::string_view luid(item.luid, item.luid_length);
  CComPtr<IDispatch> object;
  const HRESULT hr =
      name_space_->raw_GetItemFromID(qm::pcsync::model_text(luid), CComVariant::Omitted(), &object);
  if (hr == MAPI_E_NOT_FOUND || hr == MAPI_E_OBJECT_DELETED) return false;
  if (FAILED(hr) || !object) {
    last_error_ = kind_.lookup_error;
    return false;
  }
  // The LUID must name an item of this store, byte for byte.
  if (!take(object)) return false;
  try {
    if (ansi_text(entry_id_current()) == luid) return true;
  } catch (const std::bad_alloc&) {
  }
  drop_current();
  return false;
}

int pc_sync_base::replace_item(ws_db_item* item) {
  item->status = 500;
  if (!ready() || !find(*item)) return WS_DB_FAILED;
  try {
    const std::string_view text(item->data != nullptr ? item->data : "", item->data != nullptr ? item->data_length : 0);
    if (!item_.parse(text) || !store_current(false)) {
      drop_current();
      return WS_DB_FAILED;
    }
    item->stamp = stamp_current();
    drop_current();
    item->status = 200;
    return WS_DB_OK;
  } catch (const _com_error&) {
    last_error_ = kind_.replace_error;
  } catch (const std::bad_alloc&) {
    last_error_ = PC_SYNC_NO_MEMORY;
  }
  drop_current();
  return WS_DB_FAILED;
}

int pc_sync_base::delete_item(ws_db_item* item) {
  item->status = 500;
  if (!ready() || !find(*item)) return WS_DB_FAILED;
  const HRESULT hr = delete_current();
  drop_current();
  if (FAILED(hr)) {
    last_error_ = kind_.delete_error;
    return WS_DB_FAILED;
  }
  CComPtr<_Items> items;
  if (SUCCEEDED(folder_->get_Items(&items)) && items) after_delete(items);
  item->status = 200;
  return WS_DB_OK;
}
