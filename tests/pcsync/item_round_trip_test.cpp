// Item -> text -> item for every carried property of each kind: what a
// store sends is what the other side's store writes back.

#include <set>
#include <string>

#include "gbk_oracle.h"
#include "item_date.h"
#include "item_load_store.h"
#include "profile_fixture.h"
#include "scoped_time_zone.h"

namespace {

using qm::test::ProfileTest;

// Every property read as comparable text; dates to the second.
std::u16string Text(const CComBSTR& value) { return value.str(); }
std::u16string Text(DATE value) {
  const std::string s = qm::pcsync::format_local_date(value);
  return std::u16string(s.begin(), s.end());
}
std::u16string Text(LONG value) {
  const std::string s = std::to_string(value);
  return std::u16string(s.begin(), s.end());
}
std::u16string Text(VARIANT_BOOL value) { return value ? u"true" : u"false"; }

#define QM_COMPARE(type, Name)                                                       \
  if (carried.count(#Name)) {                                                        \
    ++compared;                                                                      \
    EXPECT_EQ(Text(original->Get##Name()), Text(copy->Get##Name())) << #Name << " in " << zone; \
  }

// Automation dates of local wall-clock times.
DATE Local(const char* compact) {
  DATE date = 0;
  EXPECT_TRUE(qm::pcsync::parse_date(compact, false, date)) << compact;
  return date;
}

class RoundTripTest : public ProfileTest, public ::testing::WithParamInterface<const char*> {};

INSTANTIATE_TEST_SUITE_P(Zones, RoundTripTest, ::testing::Values("Europe/Berlin", "Asia/Shanghai"));

TEST_P(RoundTripTest, EveryContactPropertyComesBack) {
  const char* zone = GetParam();
  qm::test::ScopedTimeZone tz(zone);
  CComPtr<_ContactItem> original = NewItem<_ContactItem>(olContactItem);
  original->PutLastName(CComBSTR(u"欧阳"));
  original->PutFirstName(CComBSTR(u"小明"));
  original->PutCompanyName(CComBSTR(u"Acme 公司"));
  original->PutDepartment(CComBSTR(u"R&D"));
  original->PutJobTitle(CComBSTR(u"工程师; senior"));
  original->PutBusinessTelephoneNumber(CComBSTR(u"+86-10-1111-0001"));
  original->PutBusiness2TelephoneNumber(CComBSTR(u"+86-10-1111-0002"));
  original->PutHomeTelephoneNumber(CComBSTR(u"+86-10-2222-0001"));
  original->PutMobileTelephoneNumber(CComBSTR(u"13800000001"));
  original->PutCarTelephoneNumber(CComBSTR(u"13800000002"));
  original->PutPagerNumber(CComBSTR(u"95100"));
  original->PutBusinessFaxNumber(CComBSTR(u"+86-10-1111-0009"));
  original->PutHomeFaxNumber(CComBSTR(u"+86-10-2222-0009"));
  original->PutOtherTelephoneNumber(CComBSTR(u"总机 +86 10 1234 转 5"));
  original->PutBusinessAddressStreet(CComBSTR(u"中山路 1 号"));
  original->PutBusinessAddressCity(CComBSTR(u"北京"));
  original->PutBusinessAddressState(CComBSTR(u"BJ"));
  original->PutBusinessAddressPostalCode(CComBSTR(u"100000"));
  original->PutBusinessAddressCountry(CComBSTR(u"中国"));
  original->PutHomeAddressStreet(CComBSTR(u"2 Garden Rd"));
  original->PutHomeAddressCity(CComBSTR(u"Shanghai"));
  original->PutHomeAddressState(CComBSTR(u"SH"));
  original->PutHomeAddressPostalCode(CComBSTR(u"200000"));
  original->PutHomeAddressCountry(CComBSTR(u"China"));
  original->PutOtherAddressStreet(CComBSTR(u"3 Other Ave"));
  original->PutOtherAddressCity(CComBSTR(u"Berlin"));
  original->PutBusinessHomePage(CComBSTR(u"http://www.example.com/"));
  original->PutBody(CComBSTR(u"第一行\r\nsecond line; with a:colon\r\n"));
  original->PutEmail1Address(CComBSTR(u"wang@example.com"));
  original->PutEmail2Address(CComBSTR(u"xm@example.net"));
  original->PutEmail3Address(CComBSTR(u"王@例子.中国"));
  original->PutBirthday(Local("19800101T000000"));
  original->Save();

  address_read_retry retry;
  pc_sync_item loaded(item_kind::contact);
  ASSERT_TRUE(load_contact(loaded, original, retry));
  pc_sync_item received(item_kind::contact);
  ASSERT_TRUE(received.parse(loaded.to_text()));
  CComPtr<_ContactItem> copy = NewItem<_ContactItem>(olContactItem);
  ASSERT_TRUE(store_contact(received, copy));

  const std::set<std::string> carried = {
      "FirstName", "LastName", "CompanyName", "Department", "JobTitle", "BusinessTelephoneNumber",
      "Business2TelephoneNumber", "HomeTelephoneNumber", "MobileTelephoneNumber", "CarTelephoneNumber",
      "PagerNumber", "BusinessFaxNumber", "HomeFaxNumber", "OtherTelephoneNumber", "BusinessAddressStreet",
      "BusinessAddressCity", "BusinessAddressState", "BusinessAddressPostalCode", "BusinessAddressCountry",
      "HomeAddressStreet", "HomeAddressCity", "HomeAddressState", "HomeAddressPostalCode", "HomeAddressCountry",
      "OtherAddressStreet", "OtherAddressCity", "OtherAddressState", "OtherAddressPostalCode",
      "OtherAddressCountry", "BusinessHomePage", "Body", "Email1Address", "Email2Address", "Email3Address",
      "Birthday"};
  int compared = 0;
  QM_CONTACT_PROPERTIES(QM_COMPARE)
  EXPECT_EQ(compared, static_cast<int>(carried.size()));
  EXPECT_FALSE(copy->GetEntryID().view().empty());
}

TEST_P(RoundTripTest, EveryTaskPropertyComesBack) {
  const char* zone = GetParam();
  qm::test::ScopedTimeZone tz(zone);
  CComPtr<_TaskItem> original = NewItem<_TaskItem>(olTaskItem);
  original->PutDueDate(Local("20240331T000000"));
  original->PutStartDate(Local("20240331T013000"));      // before the spring change in Berlin
  original->PutReminderTime(Local("20241027T033000"));   // after the autumn change
  original->PutComplete(VARIANT_TRUE);
  original->PutReminderSet(VARIANT_FALSE);
  original->PutReminderPlaySound(VARIANT_TRUE);
  original->PutPercentComplete(100);
  original->PutBillingInformation(CComBSTR(u"Code A-7; 备用"));
  original->PutCompanies(CComBSTR(u"华信科技"));
  original->PutContactNames(CComBSTR(u"王小明"));
  original->PutMileage(CComBSTR(u"12km"));
  original->PutRole(CComBSTR(u"负责人"));
  original->PutSubject(CComBSTR(u"报税 2024"));
  original->PutBody(CComBSTR(u"步骤一\r\nstep two"));
  original->Save();

  pc_sync_item loaded(item_kind::task);
  ASSERT_TRUE(load_task(loaded, original));
  pc_sync_item received(item_kind::task);
  ASSERT_TRUE(received.parse(loaded.to_text()));
  CComPtr<_TaskItem> copy = NewItem<_TaskItem>(olTaskItem);
  ASSERT_TRUE(store_task(received, copy));

  const std::set<std::string> carried = {"DueDate", "StartDate", "ReminderTime", "Complete", "ReminderSet",
                                         "ReminderPlaySound", "PercentComplete", "BillingInformation", "Companies",
                                         "ContactNames", "Mileage", "Role", "Subject", "Body"};
  int compared = 0;
  QM_TASK_PROPERTIES(QM_COMPARE)
  EXPECT_EQ(compared, static_cast<int>(carried.size()));
}

TEST_P(RoundTripTest, EveryAppointmentPropertyComesBack) {
  const char* zone = GetParam();
  qm::test::ScopedTimeZone tz(zone);
  CComPtr<_AppointmentItem> original = NewItem<_AppointmentItem>(olAppointmentItem);
  original->PutStart(Local("20240331T013000"));
  original->PutEnd(Local("20240331T033000"));  // across the spring change in Berlin
  original->PutAllDayEvent(VARIANT_FALSE);
  original->PutBusyStatus(olOutOfOffice);
  original->PutCategories(CComBSTR(u"工作,Personal"));
  original->PutConferenceServerAllowExternal(VARIANT_TRUE);
  original->PutConferenceServerPassword(CComBSTR(u"pw;1"));
  original->PutLocation(CComBSTR(u"会议室 A"));
  original->PutMeetingStatus(olMeeting);
  original->PutNetMeetingAutoStart(VARIANT_TRUE);
  original->PutResources(CComBSTR(u"投影仪"));
  original->PutNetMeetingOrganizerAlias(CComBSTR(u"wang"));
  original->PutNetMeetingServer(CComBSTR(u"nm.example.com"));
  original->PutNetMeetingType(olChat);
  original->PutIsOnlineMeeting(VARIANT_TRUE);
  original->PutReminderMinutesBeforeStart(15);
  original->PutReminderOverrideDefault(VARIANT_TRUE);
  original->PutReminderPlaySound(VARIANT_TRUE);
  original->PutReminderSet(VARIANT_TRUE);
  original->PutReminderSoundFile(CComBSTR(u"ding.wav"));
  original->PutReplyTime(Local("20241027T033000"));
  original->PutResponseRequested(VARIANT_TRUE);
  original->PutSubject(CComBSTR(u"周会 weekly"));
  original->PutUnRead(VARIANT_TRUE);
  original->PutBody(CComBSTR(u"议程:\r\n1. 回顾"));
  original->Save();

  appointment_values values;
  pc_sync_item loaded(item_kind::appointment);
  ASSERT_TRUE(load_appointment(loaded, original, values));
  pc_sync_item received(item_kind::appointment);
  // The writer's own "Location" label does not come back; the service
  // returns it as "LOCATION".
  const std::string text = loaded.to_text();
  std::string service_text = text;
  service_text.replace(service_text.find("Location;"), 8, "LOCATION");
  ASSERT_TRUE(received.parse(service_text));
  CComPtr<_AppointmentItem> copy = NewItem<_AppointmentItem>(olAppointmentItem);
  ASSERT_TRUE(store_appointment(received, copy));

  const std::set<std::string> carried = {
      "Body", "Categories", "AllDayEvent", "BusyStatus", "ConferenceServerAllowExternal",
      "ConferenceServerPassword", "Duration", "End", "Location", "MeetingStatus", "NetMeetingAutoStart",
      "Resources", "NetMeetingOrganizerAlias", "NetMeetingServer", "NetMeetingType", "IsOnlineMeeting",
      "ReminderMinutesBeforeStart", "ReminderOverrideDefault", "ReminderPlaySound", "ReminderSet",
      "ReminderSoundFile", "ReplyTime", "ResponseRequested", "Start", "UnRead", "Subject"};
  int compared = 0;
  QM_APPOINTMENT_PROPERTIES(QM_COMPARE)
  EXPECT_EQ(compared, static_cast<int>(carried.size()));
  // The calendar stamp of both is the same.
  appointment_values copied;
  pc_sync_item reloaded(item_kind::appointment);
  ASSERT_TRUE(load_appointment(reloaded, copy, copied));
  copied.extra_text = values.extra_text;
  EXPECT_EQ(appointment_checksum(copied), appointment_checksum(values));
}

}  // namespace
