#pragma once

#include "pc_sync_typed_store.h"

// The default contacts folder; stamps from the last-modification time.
class pc_sync_contact final : public pc_sync_typed_store<_ContactItem> {
 public:
  explicit pc_sync_contact(IUnknown* application);

 private:
  bool load_current() override;
  bool store_current(bool fresh) override;
  std::uint32_t stamp_current() override;
};
