#pragma once

// The steps of pc_sync_base on the typed interface of one kind of item.

#include "pc_sync_base.h"

template <class Item>
class pc_sync_typed_store : public pc_sync_base {
 protected:
  using pc_sync_base::pc_sync_base;

  bool take(IDispatch* object) override {
    current_.Release();
    return object != nullptr && SUCCEEDED(object->QueryInterface(Item::iid, reinterpret_cast<void**>(&current_))) &&
           current_;
  }
  void drop_current() override { current_.Release(); }
  CComBSTR entry_id_current() override { return current_->GetEntryID(); }
  HRESULT save_current() override { return current_->raw_Save(); }
  HRESULT delete_current() override { return current_ ? current_->raw_Delete() : E_POINTER; }

  CComPtr<Item> current_;
};
