// configure and add_database: the checks in their order, the codes, and
// what a refused store leaves behind.

#include <gtest/gtest.h>

#include <string>

#include "test_adapter.h"
#include "win32/thread.h"
#include "wsync_handle.h"
#include "wsync_result_codes.h"

namespace {

using qm::test::test_adapter;

wsync_account account(const char* user, const char* password, const char* device, const char* url) {
  wsync_account a;
  a.user = user;
  a.password = password;
  a.device_id = device;
  a.server_url = url;
  return a;
}

TEST(HandleConfigure, ChecksUserPasswordDeviceIdAndUrlInThatOrder) {
  struct Case {
    wsync_account account;
    std::uint32_t code;
  };
  const Case cases[] = {
      {account(nullptr, nullptr, nullptr, nullptr), WSYNC_ERROR_USER_EMPTY},
      {account("", "", "", ""), WSYNC_ERROR_USER_EMPTY},
      {account("bob", "", "", ""), WSYNC_ERROR_PASSWORD_EMPTY},
      {account("bob", nullptr, "dev", "url"), WSYNC_ERROR_PASSWORD_EMPTY},
      {account("bob", "pw", "", ""), WSYNC_ERROR_DEVICE_ID_EMPTY},
      {account("bob", "pw", "dev", ""), WSYNC_ERROR_URL_EMPTY},
  };
  for (const Case& c : cases) {
    wsync_handle handle;
    EXPECT_FALSE(handle.configure(&c.account, nullptr));
    EXPECT_EQ(handle.last_error(), c.code);
  }
  wsync_handle handle;
  EXPECT_FALSE(handle.configure(nullptr, nullptr));
  EXPECT_EQ(handle.last_error(), WSYNC_ERROR_USER_EMPTY);
}

TEST(HandleConfigure, CopiesTheAccountAndStartsTheCounters) {
  std::string user = "bob", password = "pw", url = "http://h/sync", device = "IMEI:1";
  wsync_account a = account(user.c_str(), password.c_str(), device.c_str(), url.c_str());
  a.auth_kind = AUTH_MD5;
  wsync_handle handle;
  ASSERT_TRUE(handle.configure(&a, nullptr));
  user = "xxx";
  url = "yyy";
  const wsync_context& context = handle.context();
  EXPECT_STREQ(context.credentials.user, "bob");
  EXPECT_STREQ(context.credentials.password, "pw");
  EXPECT_EQ(context.credentials.auth_kind, AUTH_MD5);
  EXPECT_EQ(context.builder.server_url, "http://h/sync");
  EXPECT_EQ(context.builder.device_id, "IMEI:1");
  EXPECT_EQ(context.builder.next_cmd_id, 1u);
  EXPECT_EQ(context.builder.next_msg_id, 1u);
  EXPECT_EQ(context.builder.size_limit, 8192u);
  EXPECT_EQ(handle.last_error(), 0u);
}

class HandleAddDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    const wsync_account a = account("bob", "pw", "IMEI:1", "http://h/sync");
    ASSERT_TRUE(handle_.configure(&a, nullptr));
  }
  wsync_db_config config(std::uint32_t type_bit) {
    wsync_db_config c;
    c.sync_mode = 200;
    c.type_bit = type_bit;
    c.remote_name = "cont";
    c.change_file_path = "/nonexistent/dbconf_cont.tws";
    c.adapter = &adapter_;
    return c;
  }
  wsync_handle handle_;
  test_adapter adapter_;
};

TEST_F(HandleAddDatabase, MakesTheStoreRecordFromTheDescriptor) {
  qm::platform::ManualClock clock(1700000000123LL);
  qm::platform::ScopedClock installed(clock);
  wsync_db_config c = config(64);
  c.sync_mode = 202;
  c.remote_name = "task";
  c.encrypt = 1;
  c.resume = 1;
  ASSERT_TRUE(handle_.add_database(&c));
  ASSERT_EQ(handle_.database_count(), 1u);
  const wsync_database& d = *handle_.database(0);
  EXPECT_EQ(d.sync_mode, 202u);
  EXPECT_STREQ(d.local_name, "tasks");
  EXPECT_EQ(d.remote_name, "task");
  EXPECT_EQ(d.content_type, "entext/x-vcalendar");
  EXPECT_EQ(d.change_file_path, "/nonexistent/dbconf_cont.tws");
  EXPECT_EQ(d.last_anchor, 0u);
  EXPECT_EQ(d.next_anchor, 1700000000u);
  EXPECT_EQ(d.resume, 1);
  EXPECT_EQ(d.adapter, &adapter_);

  wsync_db_config plain = config(1);
  ASSERT_TRUE(handle_.add_database(&plain));
  EXPECT_EQ(handle_.database(1)->content_type, "text/x-vcard");
}

TEST_F(HandleAddDatabase, RefusesMissingPartsWithTheirCodes) {
  const wsync_db_config contacts = config(1);
  ASSERT_TRUE(handle_.add_database(&contacts));
  struct Case {
    const char* label;
    wsync_db_config config;
    std::uint32_t code;
  };
  wsync_db_config no_remote = config(2);
  no_remote.remote_name = nullptr;
  wsync_db_config no_path = config(2);
  no_path.change_file_path = nullptr;
  wsync_db_config no_adapter = config(2);
  no_adapter.adapter = nullptr;
  // A store of a type already added is refused before anything else.
  wsync_db_config duplicate = config(1);
  duplicate.remote_name = nullptr;
  const Case cases[] = {
      {"no remote name", no_remote, WSYNC_ERROR_NO_REMOTE_NAME},
      {"no change file", no_path, WSYNC_ERROR_NO_CHANGE_FILE},
      {"no adapter", no_adapter, WSYNC_ERROR_NO_ADAPTER},
      {"same type bit", duplicate, WSYNC_ERROR_DUPLICATE_STORE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_FALSE(handle_.add_database(&c.config));
    EXPECT_EQ(handle_.last_error(), c.code);
  }
  EXPECT_FALSE(handle_.add_database(nullptr));
  EXPECT_EQ(handle_.last_error(), WSYNC_ERROR_NO_DATABASE);
  ASSERT_EQ(handle_.database_count(), 1u);
  EXPECT_EQ(handle_.database(0)->remote_name, "cont");
}

TEST_F(HandleAddDatabase, RefusesUnknownKindsAndEncryptFlagsWithoutACode) {
  for (const std::uint32_t type_bit : {0u, 3u, 256u, 0x80000000u}) {
    wsync_db_config c = config(type_bit);
    EXPECT_FALSE(handle_.add_database(&c)) << type_bit;
  }
  wsync_db_config c = config(1);
  c.encrypt = 2;
  EXPECT_FALSE(handle_.add_database(&c));
  EXPECT_EQ(handle_.last_error(), 0u);
  EXPECT_EQ(handle_.database_count(), 0u);
}

TEST_F(HandleAddDatabase, AFullTableRefusesTheEighthStore) {
  for (const std::uint32_t type_bit : {1u, 2u, 4u, 8u, 16u, 32u, 64u}) {
    wsync_db_config c = config(type_bit);
    ASSERT_TRUE(handle_.add_database(&c)) << type_bit;
  }
  wsync_db_config eighth = config(128);
  EXPECT_FALSE(handle_.add_database(&eighth));
  EXPECT_EQ(handle_.last_error(), WSYNC_ERROR_INTERNAL);
  EXPECT_EQ(handle_.database_count(), 7u);
}

TEST_F(HandleAddDatabase, ConfigureAgainDiscardsTheStoresAndAddsTheFirst) {
  wsync_db_config contacts = config(1);
  ASSERT_TRUE(handle_.add_database(&contacts));
  const wsync_account a = account("ann", "pw", "IMEI:1", "http://h/sync");
  wsync_db_config calendar = config(2);
  ASSERT_TRUE(handle_.configure(&a, &calendar));
  ASSERT_EQ(handle_.database_count(), 1u);
  EXPECT_EQ(handle_.database(0)->type_bit, 2u);
  // configure returns what adding the first store returns.
  wsync_db_config bad = config(2);
  bad.adapter = nullptr;
  EXPECT_FALSE(handle_.configure(&a, &bad));
  EXPECT_EQ(handle_.last_error(), WSYNC_ERROR_NO_ADAPTER);
}

}  // namespace
