#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qm_service_defaults.h"
#include "qm_settings_record.h"
#include "qm_text_field.h"

namespace {

TEST(SettingsRecord, FieldsLieAtTheirOffsetsInLittleEndian) {
  account_settings s{};
  copy_text_field(s.address, "http://h/sync");
  s.port = 0x01020304;
  s.sync_tasks = 0xA0B0C0D0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(&s);
  EXPECT_EQ(std::memcmp(bytes + 64, "http://h/sync", 14), 0);
  const unsigned char port[] = {0x04, 0x03, 0x02, 0x01};
  EXPECT_EQ(std::memcmp(bytes + 1328, port, 4), 0);
  const unsigned char tasks[] = {0xD0, 0xC0, 0xB0, 0xA0};
  EXPECT_EQ(std::memcmp(bytes + 1348, tasks, 4), 0);
}

TEST(SettingsRecord, TextFieldsAreCutAndAlwaysTerminated) {
  account_settings s;
  std::memset(&s, 'x', sizeof s);
  copy_text_field(s.user, std::string(40, '7'));
  EXPECT_EQ(text_field(s.user), std::string(31, '7'));
  EXPECT_EQ(s.user[31], '\0');
  EXPECT_EQ(s.password[0], 'x');  // the next field is not touched
  copy_text_field(s.contacts_database, "contacts");
  EXPECT_EQ(text_field(s.contacts_database), "contacts");
  EXPECT_EQ(s.contacts_database[9], 'x');  // bytes after the terminator stay
}

TEST(ServiceDefaults, UrlAndPortComeFromTheSyncHost) {
  EXPECT_EQ(std::string(kQmDefaultSyncUrl), std::string("http://") + QM_SYNC_HOST + "/sync");
  EXPECT_EQ(kQmDefaultSyncPort, qm_port_of_host(QM_SYNC_HOST));
  const struct {
    const char* host;
    std::uint32_t port;
  } cases[] = {{"localhost:8080", 8080}, {"sync.example.com", 80}, {"sync.example.com:81", 81},
               {"h:", 80},               {"h:0", 80},              {"h:65536", 80},
               {"h:65535", 65535},       {"h:8o", 80},             {"h:99999999999", 80}};
  for (const auto& c : cases) EXPECT_EQ(qm_port_of_host(c.host), c.port) << c.host;
}

}  // namespace
