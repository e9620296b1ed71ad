/*
 * Checks the role table in property_roles.h: each role must name a property that belongs to its
 * item kind, and its Put and Get must go through exactly that property. The property lists come
 * from the same X-macros the item kinds are built from, so a role naming a property of another
 * kind, or no property at all, fails the first test.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "mailclient/property_roles.h"
#include "profile_fixture.h"

namespace {

using Roles = qm::test::Profile;
namespace role = qm::mailclient::role;

// Turns each property name into a UTF-16 literal followed by a comma, so a property list expands
// straight into a set initializer.
#define NAME_OF(type, Name) u## #Name,
const std::set<std::u16string> kContactNames = {QM_CONTACT_PROPERTIES(NAME_OF)};
const std::set<std::u16string> kTaskNames = {QM_TASK_PROPERTIES(NAME_OF)};
const std::set<std::u16string> kAppointmentNames = {QM_APPOINTMENT_PROPERTIES(NAME_OF)};

TEST_F(Roles, EachRoleNamesAPropertyOfItsKind) {
  EXPECT_TRUE(kContactNames.count(role::other_telephone.property));
  for (const char16_t* name : {role::task_comment.property, role::task_geo.property, role::task_resources.property,
                               role::task_second_date.property})
    EXPECT_TRUE(kTaskNames.count(name)) << std::u16string(name).size();
  EXPECT_TRUE(kAppointmentNames.count(role::appointment_complete.property));
  EXPECT_TRUE(kAppointmentNames.count(role::appointment_checksum_text.property));
  // The three task texts are three different properties.
  EXPECT_EQ((std::set<std::u16string>{role::task_comment.property, role::task_geo.property,
                                      role::task_resources.property})
                .size(),
            3u);
}

TEST_F(Roles, RolesReadAndWriteTheNamedProperty) {
  CComPtr<_ContactItem> contact = Add<_ContactItem>(olFolderContacts);
  // The contact is never saved, so the value is read back from the same object.
  role::other_telephone.Put(contact, CComBSTR(u"+86 10 1234"));
  EXPECT_EQ(contact->GetOtherTelephoneNumber().view(), u"+86 10 1234");

  CComPtr<_TaskItem> task = Add<_TaskItem>(olFolderTasks);
  role::task_comment.Put(task, CComBSTR(u"comment"));
  role::task_geo.Put(task, CComBSTR(u"geo"));
  role::task_resources.Put(task, CComBSTR(u"room"));
  // A DATE with a half day, so the time of day must survive the Save as well as the date.
  role::task_second_date.Put(task, 39813.5);
  task->Save();
  CComPtr<_TaskItem> back = Find<_TaskItem>(task->GetEntryID());
  // Each task role lands in a distinct property, read back from a second object after Save.
  EXPECT_EQ(back->GetBillingInformation().view(), u"comment");
  EXPECT_EQ(back->GetMileage().view(), u"geo");
  EXPECT_EQ(back->GetRole().view(), u"room");
  EXPECT_EQ(back->GetReminderTime(), 39813.5);
  EXPECT_EQ(role::task_geo.Get(back).view(), u"geo");

  CComPtr<_AppointmentItem> appointment = Add<_AppointmentItem>(olFolderCalendar);
  // Both appointment roles are checked straight on the same object, without a Save.
  role::appointment_complete.Put(appointment, VARIANT_TRUE);
  role::appointment_checksum_text.Put(appointment, CComBSTR(u"extra"));
  EXPECT_EQ(appointment->GetIsOnlineMeeting(), VARIANT_TRUE);
  EXPECT_EQ(role::appointment_complete.Get(appointment), VARIANT_TRUE);
  EXPECT_EQ(appointment->GetBillingInformation().view(), u"extra");
}

}  // namespace
