// Every property of every item kind is written, saved, and read back from
// the profile file by a new connection.

#include <gtest/gtest.h>

#include "profile_fixture.h"
#include "text_util.h"

namespace {

using qm::test::Show;

// Three value sets: ASCII texts and early dates, Chinese texts and late
// dates, empty texts and the automation date 0. Each value depends on the
// property's position so that two properties swapped in storage show.
CComBSTR ValueTEXT(int set, int index, const char* name) {
  // Sets 0 and 1 put the property name and its position in each text, so two texts stored in each
  // other's place read back wrong.
  switch (set) {
    case 0:
      return CComBSTR(qm::test::Wide(std::string("ascii ") + name + " " + std::to_string(index)));
    case 1:
      return CComBSTR(qm::test::Wide(std::string("中文 李明 ") + name + " 第" + std::to_string(index)));
    default:
      return CComBSTR(u"");
  }
}
DATE ValueDATE(int set, int index, const char*) {
  switch (set) {
    case 0:
      // Set 0 counts up from 2.0 and set 1 down from 73050.5, so index 3 gives 5.0 and 73047.5;
      // every date differs within a set.
      return 2.0 + index;  // from 1 January 1900
    case 1:
      return 73050.5 - index;  // up to 31 December 2099, noon
    default:
      return 0.0;  // 30 December 1899
  }
}
LONG ValueLONG(int set, int index, const char*) {
  switch (set) {
    case 0:
      return 100 + index;
    case 1:
      // Starts at -1 for index 0, so no value in this set is zero and none collides with set 2.
      return -(index + 1);
    default:
      return 0;
  }
}
VARIANT_BOOL ValueBOOL(int set, int index, const char*) {
  // Set 0 is true on odd positions and set 1 on even ones, so each flag flips between them; index
  // 3 is true in set 0 and false in set 1, and set 2 is all false.
  const bool on = set == 0 ? index % 2 == 1 : set == 1 ? index % 2 == 0 : false;
  return on ? VARIANT_TRUE : VARIANT_FALSE;
}

// index advances once per property, so writing and checking both walk the same list in the same
// order and the nth value written is compared with the nth read; index is reset to 0 between the
// two.
#define PUT_VALUE(type, Name) item->Put##Name(Value##type(set, index++, #Name));
// Show turns both sides into types gtest can print; the message names the property and the value
// set.
#define CHECK_VALUE(type, Name)                                                          \
  EXPECT_EQ(Show(item->Get##Name()), Show(Value##type(set, index++, #Name)))            \
      << #Name << " in value set " << set;

// Each test runs once per value set given by the parameter.
class RoundTrip : public qm::test::Profile, public testing::WithParamInterface<int> {
 protected:
  // Saves the item, drops the connection and finds the item again.
  template <class Item>
  CComPtr<Item> Reload(Item* item) {
    item->Save();
    const CComBSTR id = item->GetEntryID();
    // A 56-digit id shows the Save gave the item a real EntryID before the connection is closed.
    EXPECT_EQ(id.Length(), 56u);
    // Dropping the connection makes Find read the item from the file through a new connection, not
    // from memory held since the writes.
    qm::mailclient::CloseProfile();
    return Find<Item>(id);
  }
};

TEST_P(RoundTrip, Contact) {
  const int set = GetParam();
  CComPtr<_ContactItem> item = Add<_ContactItem>(olFolderContacts);
  int index = 0;
  QM_CONTACT_PROPERTIES(PUT_VALUE)
  item = Reload(item.p);
  index = 0;
  QM_CONTACT_PROPERTIES(CHECK_VALUE)
}

TEST_P(RoundTrip, Appointment) {
  const int set = GetParam();
  CComPtr<_AppointmentItem> item = Add<_AppointmentItem>(olFolderCalendar);
  int index = 0;
  QM_APPOINTMENT_PROPERTIES(PUT_VALUE)
  item = Reload(item.p);
  index = 0;
  QM_APPOINTMENT_PROPERTIES(CHECK_VALUE)
}

TEST_P(RoundTrip, Task) {
  const int set = GetParam();
  CComPtr<_TaskItem> item = Add<_TaskItem>(olFolderTasks);
  int index = 0;
  QM_TASK_PROPERTIES(PUT_VALUE)
  item = Reload(item.p);
  index = 0;
  QM_TASK_PROPERTIES(CHECK_VALUE)
}

TEST_P(RoundTrip, Mail) {
  const int set = GetParam();
  CComPtr<_MailItem> item;
  // Mail is created through the application, not added to a folder, and gets its id at the Save in
  // Reload.
  ASSERT_EQ(app_->CreateItem(olMailItem).QueryInterface(&item), S_OK);
  int index = 0;
  QM_MAIL_PROPERTIES(PUT_VALUE)
  item = Reload(item.p);
  index = 0;
  QM_MAIL_PROPERTIES(CHECK_VALUE)
}

// Runs every RoundTrip test with value sets 0, 1 and 2.
INSTANTIATE_TEST_SUITE_P(ValueSets, RoundTrip, testing::Values(0, 1, 2));

using Properties = qm::test::Profile;

TEST_F(Properties, UnsetValuesReadAsTheMailClientsDefaults) {
  CComPtr<_TaskItem> task = Add<_TaskItem>(olFolderTasks);
  // Dates never set read as olNoDate and flags as false; texts are empty.
  EXPECT_EQ(task->GetDueDate(), olNoDate);
  EXPECT_EQ(task->GetComplete(), VARIANT_FALSE);
  EXPECT_EQ(task->GetPercentComplete(), 0);
  EXPECT_EQ(task->GetSubject().Length(), 0u);
  // The empty subject must be a real BSTR, not a null pointer.
  EXPECT_NE(task->GetSubject().m_str, nullptr) << "an empty text, not a null one";
  // An item never saved has no modification time, only olNoDate; its class must be olTask.
  EXPECT_EQ(task->GetLastModificationTime(), olNoDate) << "never saved";
  EXPECT_EQ(task->GetClass(), olTask);
}

TEST_F(Properties, BooleansAreStoredAsSixteenBitTrueOrFalse) {
  CComPtr<_AppointmentItem> item = Add<_AppointmentItem>(olFolderCalendar);
  // 1 is stored as VARIANT_TRUE, -1, so the value read back differs from the one written.
  item->PutAllDayEvent(1);  // any non-zero value is true
  item->PutUnRead(VARIANT_TRUE);
  item->PutReminderSet(VARIANT_FALSE);
  item->Save();
  CComPtr<_AppointmentItem> back = Find<_AppointmentItem>(item->GetEntryID());
  EXPECT_EQ(back->GetAllDayEvent(), VARIANT_TRUE);
  EXPECT_EQ(back->GetUnRead(), -1);
  EXPECT_EQ(back->GetReminderSet(), 0);
}

TEST_F(Properties, FullNameDefaultsToFirstAndLastName) {
  CComPtr<_ContactItem> contact = Add<_ContactItem>(olFolderContacts);
  contact->PutFirstName(u"Ming");
  contact->PutLastName(u"Li");
  EXPECT_EQ(contact->GetFullName().view(), u"Ming Li");
  // With the first name empty the joining space is dropped as well, giving just the last name;
  // once FullName is set it is kept instead of being derived.
  contact->PutFirstName(u"");
  EXPECT_EQ(contact->GetFullName().view(), u"Li");
  contact->PutFullName(u"李明");
  EXPECT_EQ(contact->GetFullName().view(), u"李明");
}

TEST_F(Properties, ADateThatIsNoNumberIsRefused) {
  CComPtr<_TaskItem> task = Add<_TaskItem>(olFolderTasks);
  // A NaN date is refused and the due date stays unset.
  EXPECT_EQ(task->put_DueDate(std::numeric_limits<double>::quiet_NaN()), E_INVALIDARG);
  EXPECT_EQ(task->GetDueDate(), olNoDate);
}

}  // namespace
