// Appointments between the mail client's _AppointmentItem and the item
// record.

#include <stdexcept>

#include "item_load_store.h"
#include "item_model_text.h"
#include "mailclient/property_roles.h"

namespace {

using qm::pcsync::ansi_text;
using qm::pcsync::model_text;
namespace role = qm::mailclient::role;

using A = _AppointmentItem;

struct flag_field {
  int slot;
  std::int16_t appointment_values::*value;
  HRESULT (A::*get)(VARIANT_BOOL*);
  HRESULT (A::*put)(VARIANT_BOOL);
};

struct number_field {
  int slot;
  std::int32_t appointment_values::*value;
  HRESULT (A::*get)(LONG*);
  HRESULT (A::*put)(LONG);
};

struct text_field {
  int slot;  // -1: read for the change stamp only
  std::string appointment_values::*value;
  HRESULT (A::*get)(BSTR*);
  HRESULT (A::*put)(BSTR);
};

struct date_field {
  int slot;
  double appointment_values::*value;
  HRESULT (A::*get)(DATE*);
  HRESULT (A::*put)(DATE);
};

const flag_field kFlags[] = {
    {item_slot::all_day, &appointment_values::all_day, &A::get_AllDayEvent, &A::put_AllDayEvent},
    {item_slot::conference_allows_external, &appointment_values::conference_allows_external,
     &A::get_ConferenceServerAllowExternal, &A::put_ConferenceServerAllowExternal},
    {item_slot::netmeeting_auto_start, &appointment_values::netmeeting_auto_start, &A::get_NetMeetingAutoStart,
     &A::put_NetMeetingAutoStart},
    {item_slot::event_complete, &appointment_values::complete, role::appointment_complete.get,
     role::appointment_complete.put},
    {item_slot::reminder_overrides_default, &appointment_values::reminder_overrides_default,
     &A::get_ReminderOverrideDefault, &A::put_ReminderOverrideDefault},
    {item_slot::event_reminder_sound, &appointment_values::reminder_plays_sound, &A::get_ReminderPlaySound,
     &A::put_ReminderPlaySound},
    {item_slot::event_reminder_set, &appointment_values::reminder_set, &A::get_ReminderSet, &A::put_ReminderSet},
    {item_slot::response_requested, &appointment_values::response_requested, &A::get_ResponseRequested,
     &A::put_ResponseRequested},
    {item_slot::unread, &appointment_values::unread, &A::get_UnRead, &A::put_UnRead},
};

const number_field kNumbers[] = {
    {item_slot::busy_status, &appointment_values::busy_status, &A::get_BusyStatus, &A::put_BusyStatus},
    {item_slot::duration, &appointment_values::duration, &A::get_Duration, &A::put_Duration},
    {item_slot::meeting_status, &appointment_values::meeting_status, &A::get_MeetingStatus, &A::put_MeetingStatus},
    {item_slot::netmeeting_type, &appointment_values::netmeeting_type, &A::get_NetMeetingType, &A::put_NetMeetingType},
    {item_slot::reminder_minutes, &appointment_values::reminder_minutes, &A::get_ReminderMinutesBeforeStart,
     &A::put_ReminderMinutesBeforeStart},
};

const text_field kTexts[] = {
    {item_slot::categories, &appointment_values::categories, &A::get_Categories, &A::put_Categories},
    {item_slot::conference_password, &appointment_values::conference_password, &A::get_ConferenceServerPassword,
     &A::put_ConferenceServerPassword},
    {item_slot::location, &appointment_values::location, &A::get_Location, &A::put_Location},
    {item_slot::event_resources, &appointment_values::resources, &A::get_Resources, &A::put_Resources},
    {item_slot::netmeeting_organizer_alias, &appointment_values::netmeeting_organizer_alias,
     &A::get_NetMeetingOrganizerAlias, &A::put_NetMeetingOrganizerAlias},
    {item_slot::netmeeting_server, &appointment_values::netmeeting_server, &A::get_NetMeetingServer,
     &A::put_NetMeetingServer},
    {item_slot::reminder_sound_file, &appointment_values::reminder_sound_file, &A::get_ReminderSoundFile,
     &A::put_ReminderSoundFile},
    {-1, &appointment_values::extra_text, role::appointment_checksum_text.get, role::appointment_checksum_text.put},
    {item_slot::event_subject, &appointment_values::subject, &A::get_Subject, &A::put_Subject},
};

const date_field kDates[] = {
    {item_slot::event_end_time, &appointment_values::end, &A::get_End, &A::put_End},
    {item_slot::reply_time, &appointment_values::reply_time, &A::get_ReplyTime, &A::put_ReplyTime},
    {item_slot::event_start, &appointment_values::start, &A::get_Start, &A::put_Start},
};

const flag_field& flag(int slot) {
  for (const flag_field& f : kFlags)
    if (f.slot == slot) return f;
  throw std::logic_error("no such flag");
}
const number_field& number(int slot) {
  for (const number_field& f : kNumbers)
    if (f.slot == slot) return f;
  throw std::logic_error("no such number");
}
const text_field& text(int slot) {
  for (const text_field& f : kTexts)
    if (f.slot == slot) return f;
  throw std::logic_error("no such text");
}
const date_field& date(int slot) {
  for (const date_field& f : kDates)
    if (f.slot == slot) return f;
  throw std::logic_error("no such date");
}

// One setting of the store order; false when it failed.
bool put(const pc_sync_item& item, int slot, A* appointment) {
  if (!item.has_value(slot)) return true;
  switch (slot) {
    case item_slot::event_body:
      return SUCCEEDED(appointment->put_Body(model_text(item.value(slot))));
    case item_slot::all_day: case item_slot::conference_allows_external: case item_slot::netmeeting_auto_start:
    case item_slot::event_complete: case item_slot::reminder_overrides_default: case item_slot::event_reminder_sound:
    case item_slot::event_reminder_set: case item_slot::response_requested: case item_slot::unread: {
      std::int32_t value = 0;
      item.integer(slot, value);
      return SUCCEEDED((appointment->*flag(slot).put)(static_cast<VARIANT_BOOL>(value)));
    }
    case item_slot::busy_status: case item_slot::duration: case item_slot::meeting_status:
    case item_slot::netmeeting_type: case item_slot::reminder_minutes: {
      std::int32_t value = 0;
      item.integer(slot, value);
      return SUCCEEDED((appointment->*number(slot).put)(value));
    }
    case item_slot::event_end_time: case item_slot::reply_time: case item_slot::event_start: {
      double value = 0;
      if (!item.date(slot, true, value)) return true;  // no date: the field stays
      return SUCCEEDED((appointment->*date(slot).put)(value));
    }
    default:
      return SUCCEEDED((appointment->*text(slot).put)(model_text(item.value(slot))));
  }
}

// The store order; the end comes last, on its own.
constexpr int kStoreOrder[] = {
    item_slot::all_day, item_slot::event_body, item_slot::busy_status, item_slot::categories,
    item_slot::conference_allows_external, item_slot::conference_password, item_slot::duration,
    item_slot::location, item_slot::meeting_status, item_slot::netmeeting_auto_start, item_slot::event_resources,
    item_slot::netmeeting_organizer_alias, item_slot::netmeeting_server, item_slot::netmeeting_type,
    item_slot::event_complete, item_slot::reminder_minutes, item_slot::reminder_overrides_default,
    item_slot::event_reminder_sound, item_slot::event_reminder_set, item_slot::reminder_sound_file,
    item_slot::reply_time, item_slot::response_requested, item_slot::event_start, item_slot::event_subject,
    item_slot::unread,
};

}  // namespace

bool load_appointment(pc_sync_item& item, A* appointment, appointment_values& values) {
  item.reset();
  values = appointment_values();
  try {
    for (const flag_field& f : kFlags) {
      VARIANT_BOOL value = 0;
      qm::com::Check((appointment->*f.get)(&value));
      values.*f.value = value;
      item.set_integer(f.slot, value);
    }
    for (const number_field& f : kNumbers) {
      LONG value = 0;
      qm::com::Check((appointment->*f.get)(&value));
      values.*f.value = value;
      item.set_integer(f.slot, value);
    }
    for (const text_field& f : kTexts) {
      CComBSTR value;
      qm::com::Check((appointment->*f.get)(&value));
      values.*f.value = ansi_text(value);
      if (f.slot >= 0) item.set_text(f.slot, values.*f.value);
    }
    for (const date_field& f : kDates) {
      DATE value = 0;
      qm::com::Check((appointment->*f.get)(&value));
      values.*f.value = value;
      item.set_utc_date(f.slot, value);
    }
    try {
      values.body = ansi_text(appointment->GetBody());
      if (!values.body.empty()) item.set_body(item_slot::event_body, values.body);
    } catch (const _com_error&) {
      // A body that cannot be read is left out.
    }
    item.set_luid(ansi_text(appointment->GetEntryID()));
    return true;
  } catch (const _com_error&) {
    item.set_luid({});
    return false;
  }
}

bool store_appointment(const pc_sync_item& item, A* appointment) {
  for (int slot : kStoreOrder) {
    if (!put(item, slot, appointment)) return false;
  }
  put(item, item_slot::event_end_time, appointment);  // a failure here is ignored
  return SUCCEEDED(appointment->raw_Save());
}
