// The administration commands of the program.

#include <fstream>

#include "fixture.h"

namespace qm::service::test {
namespace {

class AdminTest : public ServiceFixture {
 protected:
  int admin(std::vector<std::string> args, std::string* out = nullptr) {
    return run_service_command(dir_.path(), args, out);
  }
};

TEST_F(AdminTest, AccountsAreCreatedListedDisabledAndReset) {
  std::string out;
  ASSERT_EQ(admin({"account", "create", "auto", "pw2"}, &out), 0);
  EXPECT_EQ(out, "10000002\n");
  EXPECT_EQ(admin({"account", "create", "10000002", "pw"}), 1) << "exists";
  EXPECT_EQ(admin({"account", "create", "abc", "pw"}), 1) << "not a number";
  EXPECT_EQ(admin({"account", "create", "1"}), 2) << "usage";
  EXPECT_EQ(admin({"account", "disable", "10000002"}), 0);
  EXPECT_EQ(admin({"account", "disable", "77"}), 1);
  ASSERT_EQ(admin({"account", "list"}, &out), 0);
  EXPECT_NE(out.find("10000001        enabled"), std::string::npos) << out;
  EXPECT_NE(out.find("10000002        disabled"), std::string::npos) << out;
  EXPECT_EQ(admin({"account", "password", "10000002", "new"}), 0);
  EXPECT_EQ(admin({"nonsense"}), 2);

  // A reset empties the databases and makes every device start over.
  TestClient c = client("dev-reset");
  ClientDatabase cont("contacts", "cont", "text/x-vcard");
  cont.mode = 201;
  cont.add(make_contact("Kept", "Until", "reset"));
  ASSERT_TRUE(c.sync({&cont}).ok);
  ASSERT_EQ(server_items("cont").size(), 1u);
  ASSERT_EQ(admin({"account", "reset", kAccount}), 0);
  EXPECT_TRUE(server_items("cont").empty());
  cont.mode = 200;
  ASSERT_TRUE(c.sync({&cont}).ok);
  EXPECT_EQ(cont.alert_status, 508);
  EXPECT_EQ(server_items("cont").size(), 1u);
}

TEST_F(AdminTest, ItemsAreImportedListedAndExported) {
  std::filesystem::path file = dir_.path() / "in.vcf";
  std::ofstream(file) << "BEGIN:VCARD\nVERSION:2.1\nN:First;One\nEND:VCARD\nBEGIN:VCARD\nVERSION:2.1\nFN:Second Two\n"
                         "END:VCARD\n";
  std::string out;
  ASSERT_EQ(admin({"items", "import", kAccount, "cont", file.string()}, &out), 0) << out;
  EXPECT_EQ(out, "2 items imported\n");
  EXPECT_EQ(admin({"items", "import", kAccount, "cal", file.string()}), 1) << "vCards do not go into the calendar";
  EXPECT_EQ(admin({"items", "import", kAccount, "notes", file.string()}), 1);
  ASSERT_EQ(admin({"items", "list", kAccount, "cont"}, &out), 0);
  EXPECT_NE(out.find("First;One"), std::string::npos) << out;
  EXPECT_NE(out.find("Second Two"), std::string::npos) << out;
  ASSERT_EQ(admin({"items", "export", kAccount, "cont", (dir_.path() / "out").string()}, &out), 0);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path() / "out")) {
    ++files;
    EXPECT_EQ(entry.path().extension(), ".vcf");
  }
  EXPECT_EQ(files, 2);

  // Imported items reach a device; the session is in the log.
  TestClient c = client("dev-import");
  ClientDatabase cont("contacts", "cont", "text/x-vcard");
  cont.mode = 201;
  ASSERT_TRUE(c.sync({&cont}).ok);
  EXPECT_EQ(cont.received_adds, 2);
  ASSERT_EQ(admin({"sessions", kAccount}, &out), 0);
  EXPECT_NE(out.find("dev-import  cont 201: from client +0"), std::string::npos) << out;
}

}  // namespace
}  // namespace qm::service::test
