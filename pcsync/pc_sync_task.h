#pragma once

#include "pc_sync_typed_store.h"

// The default tasks folder; stamps from the last-modification time.
class pc_sync_task final : public pc_sync_typed_store<_TaskItem> {
 public:
  explicit pc_sync_task(IUnknown* application);

 private:
  bool load_current() override;
  bool store_current(bool fresh) override;
  std::uint32_t stamp_current() override;
  void after_delete(_Items* items) override;
};
