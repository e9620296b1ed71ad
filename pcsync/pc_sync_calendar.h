#pragma once

#include "appointment_checksum.h"
#include "pc_sync_typed_store.h"

// The default calendar folder; stamps are the checksum over each
// appointment's values.
class pc_sync_calendar final : public pc_sync_typed_store<_AppointmentItem> {
 public:
  explicit pc_sync_calendar(IUnknown* application);

 private:
  bool load_current() override;
  bool store_current(bool fresh) override;
  std::uint32_t stamp_current() override;

  appointment_values values_;
  bool values_current_ = false;  // values_ belong to the current item as it is saved
};
