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
  ASSERT_EQ(admin({"account", "create", "auto", "secret2"}, &out), 0);
  EXPECT_EQ(out, "10000002\n");
  EXPECT_EQ(admin({"account", "create", "10000002", "secret3"}), 1) << "exists";
  EXPECT_EQ(admin({"account", "create", "abc", "secret3"}), 1) << "not a number";
  EXPECT_EQ(admin({"account", "create", "10000003", "ab"}), 1) << "a password too short";
  EXPECT_EQ(admin({"account", "create", "0001", "secret3"}), 1) << "a leading zero";
  EXPECT_EQ(admin({"account", "create", "1", "secret3"}), 0);
  EXPECT_EQ(admin({"account", "create", "1"}), 2) << "usage";
  EXPECT_EQ(admin({"account", "disable", "10000002"}), 0);
  EXPECT_EQ(admin({"account", "disable", "77"}), 1);
  ASSERT_EQ(admin({"account", "list"}, &out), 0);
  EXPECT_NE(out.find("10000001        enabled"), std::string::npos) << out;
  EXPECT_NE(out.find("10000002        disabled"), std::string::npos) << out;
  EXPECT_EQ(admin({"account", "password", "10000002", "new"}), 1) << "a password too short";
  EXPECT_EQ(admin({"account", "password", "10000002", "newpass"}), 0);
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

TEST(AdminWithoutStoreTest, ReadOnlyCommandsSayThereIsNoStoreAndCreateNone) {
  qm::test::TempDir dir;
  std::filesystem::path data = dir.path() / "data";
  std::filesystem::create_directories(data);
  std::filesystem::permissions(data, std::filesystem::perms(0755));
  const std::vector<std::vector<std::string>> commands = {
      {"sessions", "10000001"}, {"items", "list", "10000001", "cont"}, {"account", "list"}, {"reports"}};
  for (const auto& command : commands) {
    std::string out, err;
    EXPECT_EQ(run_service_command(data, command, &out, &err), 1) << command[0];
    EXPECT_NE(err.find("there is no store in"), std::string::npos) << command[0] << ": " << err;
    EXPECT_FALSE(std::filesystem::exists(data / "store.db")) << command[0];
  }
  // A command that writes makes the store, and leaves the rights of a
  // folder that was there already alone.
  ASSERT_EQ(run_service_command(data, {"account", "create", "10000001", "secret1"}), 0);
  EXPECT_TRUE(std::filesystem::exists(data / "store.db"));
  EXPECT_EQ(std::filesystem::status(data).permissions(), std::filesystem::perms(0755));
}

TEST_F(AdminTest, ImportNamesAFileThatIsNoCardAndOutputIsSafeForATerminal) {
  std::filesystem::path notes = dir_.path() / "notes.txt";
  std::ofstream(notes) << "just some text\n";
  std::filesystem::path card = dir_.path() / "card.vcf";
  std::ofstream(card) << "BEGIN:VCARD\nVERSION:2.1\nN:Evil\x1b]0;owned\x07;Name\nEND:VCARD\n";
  std::string out, err;
  EXPECT_EQ(run_service_command(dir_.path(), {"items", "import", kAccount, "cont", card.string(), notes.string()}, &out,
                                &err),
            1);
  EXPECT_NE(err.find(notes.string()), std::string::npos) << err;
  EXPECT_EQ(err.find(card.string()), std::string::npos) << err;
  EXPECT_TRUE(server_items("cont").empty());

  ASSERT_EQ(admin({"items", "import", kAccount, "cont", card.string()}), 0);
  HttpClient http(service_->port());
  auto answer = http.post("/web/savelog/savelog.jsp?method=post&platform=%1B%5B2J&uid=u%9B1", "text/plain",
                          "line\x1b[31m red\xc2\x9b" "2J");
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status, 200);
  TestClient c = client("dev\x1b[2Jwiped");
  ASSERT_TRUE(c.sync({}).ok);
  for (std::vector<std::string> command : {std::vector<std::string>{"items", "list", kAccount, "cont"},
                                           std::vector<std::string>{"reports"},
                                           std::vector<std::string>{"sessions", kAccount}}) {
    ASSERT_EQ(admin(command, &out), 0) << command[0];
    EXPECT_FALSE(out.empty()) << command[0];
    for (char ch : out) {
      auto b = static_cast<unsigned char>(ch);
      EXPECT_TRUE(b >= 0x20 || b == '\n') << command[0] << " printed control byte " << int(b) << ": " << out;
    }
    EXPECT_EQ(out.find("\xc2\x9b"), std::string::npos) << command[0];
  }
}

}  // namespace
}  // namespace qm::service::test
