#pragma once

// The properties that serve the roles the item texts leave open. Each role
// maps to exactly one named property of the object model; this table is the
// one place that says which.
//
//   role                                    label          property
//   the further telephone number            "TEL:"         OtherTelephoneNumber
//   the task's second date (UTC)            "DURATION:"    ReminderTime
//   a text property of the task             "COMMENT"      BillingInformation
//   a text property of the task             "GEO:"         Mileage
//   a text property of the task             "RESOURCES"    Role
//   a flag of the appointment               "X-COMPLETE:"  IsOnlineMeeting
//   the appointment's extra checksum text   (not carried)  BillingInformation

#include <type_traits>

#include "mailclient/object_model.h"

namespace qm::mailclient {

template <class Item, class Value>
struct PropertyRole {
  const char* label;      // the item-text label of the role
  const char16_t* property;  // the object model's property name
  HRESULT (Item::*get)(Value*);
  HRESULT (Item::*put)(Value);

  // Reads and writes the role's property, raising failures as _com_error.
  auto Get(Item* item) const {
    if constexpr (std::is_same_v<Value, BSTR>) {
      CComBSTR value;
      qm::com::Check((item->*get)(&value));
      return value;
    } else {
      Value value{};
      qm::com::Check((item->*get)(&value));
      return value;
    }
  }
  void Put(Item* item, Value value) const { qm::com::Check((item->*put)(value)); }
};

namespace role {
inline constexpr PropertyRole<_ContactItem, BSTR> other_telephone{
    "TEL:", u"OtherTelephoneNumber", &_ContactItem::get_OtherTelephoneNumber,
    &_ContactItem::put_OtherTelephoneNumber};
inline constexpr PropertyRole<_TaskItem, DATE> task_second_date{
    "DURATION:", u"ReminderTime", &_TaskItem::get_ReminderTime, &_TaskItem::put_ReminderTime};
inline constexpr PropertyRole<_TaskItem, BSTR> task_comment{
    "COMMENT;CHARSET=UTF-8:", u"BillingInformation", &_TaskItem::get_BillingInformation,
    &_TaskItem::put_BillingInformation};
inline constexpr PropertyRole<_TaskItem, BSTR> task_geo{"GEO:", u"Mileage", &_TaskItem::get_Mileage,
                                                         &_TaskItem::put_Mileage};
inline constexpr PropertyRole<_TaskItem, BSTR> task_resources{
    "RESOURCES;CHARSET=UTF-8:", u"Role", &_TaskItem::get_Role, &_TaskItem::put_Role};
inline constexpr PropertyRole<_AppointmentItem, VARIANT_BOOL> appointment_complete{
    "X-COMPLETE:", u"IsOnlineMeeting", &_AppointmentItem::get_IsOnlineMeeting,
    &_AppointmentItem::put_IsOnlineMeeting};
inline constexpr PropertyRole<_AppointmentItem, BSTR> appointment_checksum_text{
    "", u"BillingInformation", &_AppointmentItem::get_BillingInformation,
    &_AppointmentItem::put_BillingInformation};
}  // namespace role

}  // namespace qm::mailclient
