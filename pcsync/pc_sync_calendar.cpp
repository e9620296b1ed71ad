#include "pc_sync_calendar.h"

#include "item_load_store.h"

namespace {
constexpr pc_sync_kind kCalendar = {item_kind::appointment, olFolderCalendar, olAppointmentItem,
                                    0xF1300000, 0xF1310000, 0xF3320000, 0xF3340000, 0xF3350000, 0xF3360000};
}

pc_sync_calendar::pc_sync_calendar(IUnknown* application) : pc_sync_typed_store(application, kCalendar) {}

bool pc_sync_calendar::load_current() {
  values_current_ = load_appointment(item_, current_, values_);
  return values_current_;
}

bool pc_sync_calendar::store_current(bool) {
  values_current_ = false;
  return store_appointment(item_, current_);
}

// After a store the values are read again from the saved item, so the stamp
// is the one the next run computes.
std::uint32_t pc_sync_calendar::stamp_current() {
  if (!values_current_) {
    pc_sync_item scratch(item_kind::appointment);
    if (!load_appointment(scratch, current_, values_)) qm::com::Check(E_FAIL);
  }
  values_current_ = false;
  return appointment_checksum(values_);
}
