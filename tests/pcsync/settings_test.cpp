#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "qm_service_defaults.h"
#include "qm_settings_record.h"
#include "qm_text_field.h"
#include "registry_fixture.h"
#include "settings.h"

namespace {

using qm::test::CleanProfile;
using qm::test::ReadDword;
using qm::test::ReadValue;
using qm::test::WriteOption;

// A record as a caller holds it before loading: arbitrary old contents.
account_settings Dirty() {
  account_settings s;
  std::memset(&s, 0x5A, sizeof s);
  copy_text_field(s.user, "olduser");
  copy_text_field(s.password, "oldpass");
  return s;
}

void ExpectDefaults(const account_settings& s) {
  EXPECT_EQ(text_field(s.address), kQmDefaultSyncUrl);
  EXPECT_EQ(s.port, kQmDefaultSyncPort);
  EXPECT_EQ(text_field(s.contacts_database), "cont");
  EXPECT_EQ(text_field(s.calendar_database), "cal");
  EXPECT_EQ(text_field(s.tasks_database), "task");
  EXPECT_EQ(s.sync_contacts, 1u);
  EXPECT_EQ(s.sync_calendar, 1u);
  EXPECT_EQ(s.sync_tasks, 1u);
  EXPECT_EQ(s.sync_mode, 200u);
  EXPECT_EQ(s.auto_save, 0u);
  EXPECT_EQ(text_field(s.device_id).size(), 32u);
}

TEST_F(CleanProfile, FreshProfileGetsTheDefaultsAndAnEmptyAccount) {
  account_settings s{};
  EXPECT_TRUE(load_settings(s));
  ExpectDefaults(s);
  EXPECT_EQ(text_field(s.user), "");
  EXPECT_EQ(text_field(s.password), "");
}

TEST_F(CleanProfile, WithoutAutoSaveTheDefaultsApplyAndTheAccountIsUntouched) {
  // What the installer writes: values but no "AutoSave".
  WriteOption("Address", "http://elsewhere/sync");
  WriteOption("Port", 81u);
  WriteOption("Contact", "c2");
  WriteOption("User", "123");
  account_settings s = Dirty();
  EXPECT_TRUE(load_settings(s));
  ExpectDefaults(s);
  EXPECT_EQ(text_field(s.user), "olduser");
  EXPECT_EQ(text_field(s.password), "oldpass");
}

TEST_F(CleanProfile, PortZeroAndEmptyNamesGetTheDefaults) {
  WriteOption("AutoSave", 1u);
  WriteOption("Port", 0u);
  WriteOption("Contact", "");
  WriteOption("Address", "");
  account_settings s = Dirty();
  load_settings(s);
  EXPECT_EQ(s.port, kQmDefaultSyncPort);
  EXPECT_EQ(text_field(s.contacts_database), "cont");
  EXPECT_EQ(text_field(s.calendar_database), "cal");
  EXPECT_EQ(text_field(s.address), kQmDefaultSyncUrl);
  EXPECT_EQ(s.auto_save, 1u);
}

TEST_F(CleanProfile, StoredValuesAreLoaded) {
  WriteOption("AutoSave", 1u);
  WriteOption("Port", 8081u);
  WriteOption("Address", "http://sync.example.com:8081/sync");
  WriteOption("Contact", "contacts");
  WriteOption("Calendar", "calendar");
  WriteOption("Task", "todo");
  WriteOption("SyncCalendar", 0u);
  account_settings s = Dirty();
  load_settings(s);
  EXPECT_EQ(s.port, 8081u);
  EXPECT_EQ(text_field(s.address), "http://sync.example.com:8081/sync");
  EXPECT_EQ(text_field(s.contacts_database), "contacts");
  EXPECT_EQ(text_field(s.calendar_database), "calendar");
  EXPECT_EQ(text_field(s.tasks_database), "todo");
  EXPECT_EQ(s.sync_contacts, 1u);  // only values that exist change a flag
  EXPECT_EQ(s.sync_calendar, 0u);
  EXPECT_EQ(s.sync_tasks, 1u);
  EXPECT_EQ(text_field(s.user), "olduser");  // no "User": untouched
}

TEST_F(CleanProfile, OverlongRegistryTextsAreCutToTheirFields) {
  WriteOption("AutoSave", 1u);
  WriteOption("User", std::string(50, '1'));
  WriteOption("Contact", "a-very-long-database-name");
  account_settings s = Dirty();
  load_settings(s);
  EXPECT_EQ(text_field(s.user), std::string(31, '1'));
  EXPECT_EQ(text_field(s.contacts_database), "a-very-long-dat");
}

TEST_F(CleanProfile, StoreWithoutTheKeyWritesNothingAndFails) {
  account_settings s{};
  s.auto_save = 1;
  copy_text_field(s.user, "13800000001");
  EXPECT_FALSE(store_settings(s));
  EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, qm::test::kOptions, "AutoSave"));
  HKEY key = nullptr;
  EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, qm::test::kOptions, 0, KEY_READ, &key), ERROR_SUCCESS);
}

TEST_F(CleanProfile, StoreWritesEveryValueAndLoadReadsThemBack) {
  qm::test::CreateKey(HKEY_CURRENT_USER, qm::test::kOptions);
  account_settings s{};
  s.auto_save = 1;
  copy_text_field(s.user, "13800000001");
  copy_text_field(s.password, "secret1");
  copy_text_field(s.address, "http://sync.example.com/sync");
  copy_text_field(s.contacts_database, "c");
  copy_text_field(s.calendar_database, "e");
  copy_text_field(s.tasks_database, "t");
  s.port = 80;
  s.sync_contacts = 1;
  s.sync_calendar = 0;
  s.sync_tasks = 1;
  ASSERT_TRUE(store_settings(s));

  const auto user = ReadValue(HKEY_CURRENT_USER, qm::test::kOptions, "User");
  ASSERT_TRUE(user);
  EXPECT_EQ(user->type, REG_SZ);
  EXPECT_EQ(user->bytes, "13800000001");  // no terminator
  const auto pass = ReadValue(HKEY_CURRENT_USER, qm::test::kOptions, "Pass");
  ASSERT_TRUE(pass);
  EXPECT_EQ(pass->type, REG_BINARY);
  EXPECT_EQ(pass->bytes, "\x91\xDB\xF9\x04\x37\x5A\x3B");
  EXPECT_EQ(ReadDword("SyncCalendar"), 0u);
  EXPECT_EQ(ReadDword("Port"), 80u);

  account_settings loaded = Dirty();
  ASSERT_TRUE(load_settings(loaded));
  EXPECT_EQ(text_field(loaded.user), "13800000001");
  EXPECT_EQ(text_field(loaded.password), "secret1");
  EXPECT_EQ(text_field(loaded.address), "http://sync.example.com/sync");
  EXPECT_EQ(text_field(loaded.contacts_database), "c");
  EXPECT_EQ(loaded.sync_calendar, 0u);
  EXPECT_EQ(loaded.port, 80u);
}

TEST_F(CleanProfile, TheScrambledPasswordLiesInAnOwnerOnlyFile) {
  qm::test::CreateKey(HKEY_CURRENT_USER, qm::test::kOptions);
  account_settings s{};
  s.auto_save = 1;
  copy_text_field(s.user, "13800000001");
  copy_text_field(s.password, "secret1");
  ASSERT_TRUE(store_settings(s));
  struct stat info {};
  ASSERT_EQ(stat(qm::platform::RegistryPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(CleanProfile, PasswordStoredForAnotherUserDoesNotComeBack) {
  qm::test::CreateKey(HKEY_CURRENT_USER, qm::test::kOptions);
  account_settings s{};
  s.auto_save = 1;
  copy_text_field(s.user, "13800000001");
  copy_text_field(s.password, "secret1");
  ASSERT_TRUE(store_settings(s));
  WriteOption("User", "13800000002");
  account_settings loaded{};
  load_settings(loaded);
  EXPECT_EQ(text_field(loaded.user), "13800000002");
  EXPECT_NE(text_field(loaded.password), "secret1");
  EXPECT_EQ(text_field(loaded.password).size(), 7u);
}

TEST_F(CleanProfile, StoreWithoutAutoSaveWritesOnlyAutoSave) {
  qm::test::CreateKey(HKEY_CURRENT_USER, qm::test::kOptions);
  account_settings s{};
  copy_text_field(s.user, "13800000001");
  s.port = 80;
  ASSERT_TRUE(store_settings(s));
  EXPECT_EQ(ReadDword("AutoSave"), 0u);
  EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, qm::test::kOptions, "User"));
  EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, qm::test::kOptions, "Port"));
}

}  // namespace
