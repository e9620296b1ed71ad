// qm_sync_dir against qm_sync_service: two folders of cards kept in step
// through the service, over the socket worker and real HTTP.

#include "sync_dir_fixture.h"

namespace {

using namespace qm::integration;

// Two device folders are kept in step through one service account: cards written in the first
// folder reach the second, and a later edit follows them. A run with a wrong password is refused.
// Each device name gets its own change folder from the fixture, while both devices share the
// service's store, so the order of runs within a test matters.
class SyncDirAgainstService : public SyncDirFixture {};

TEST_F(SyncDirAgainstService, CardsOfOneFolderReachAnotherAndSoDoEdits) {
  const auto first = dir_ / "first";
  const auto second = dir_ / "second";
  std::filesystem::create_directories(first);
  std::filesystem::create_directories(second);
  Write(first / "ann.vcf",
        "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Smith;Ann\r\nTEL;CELL:111\r\nEND:VCARD\r\n");
  Write(first / "bob.vcf",
        "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Jones;Bob\r\nTEL;CELL:222\r\nEND:VCARD\r\n");

  std::string printed;
  // The device's change folder is still empty, so this first run is a slow sync that must confirm
  // both cards as adds.
  ASSERT_EQ(Sync("IMEI:first", first, &printed), 0) << printed;
  EXPECT_NE(printed.find("event WSYNC_SLOW_SYNC type 1"), std::string::npos) << printed;
  EXPECT_NE(printed.find("result 0x0000 no error"), std::string::npos) << printed;
  EXPECT_NE(printed.find("contacts: adds confirmed 2,"), std::string::npos) << printed;

  // The second device starts with an empty folder and should receive both cards from the service.
  ASSERT_EQ(Sync("IMEI:second", second, &printed), 0) << printed;
  std::vector<std::string> received = FileTexts(second);
  ASSERT_EQ(received.size(), 2u) << printed;
  EXPECT_TRUE(Contains(received, "Smith;Ann")) << received[0];
  EXPECT_TRUE(Contains(received, "Jones;Bob")) << received[1];

  // An edit on the first device travels on the next two-way runs.
  Write(first / "ann.vcf",
        "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Smith;Ann\r\nTEL;CELL:999\r\nEND:VCARD\r\n");
  // This run is no longer slow: the rewritten ann.vcf counts as one replace and no adds.
  ASSERT_EQ(Sync("IMEI:first", first, &printed), 0) << printed;
  EXPECT_EQ(printed.find("WSYNC_SLOW_SYNC"), std::string::npos) << printed;
  EXPECT_NE(printed.find("contacts: adds confirmed 0, replaces confirmed 1,"), std::string::npos)
      << printed;
  ASSERT_EQ(Sync("IMEI:second", second, &printed), 0) << printed;
  received = FileTexts(second);
  ASSERT_EQ(received.size(), 2u);
  EXPECT_TRUE(Contains(received, "999")) << printed;
  // The old number must be gone, which shows the edit replaced the card on the second device
  // rather than adding a copy.
  EXPECT_FALSE(Contains(received, "111")) << printed;
}

TEST_F(SyncDirAgainstService, AWrongPasswordIsRefused) {
  const auto cards = dir_ / "cards";
  std::filesystem::create_directories(cards);
  const std::filesystem::path out = dir_ / "refused.out";
  // Runs the tool directly with no device id or mode; exit status 1 together with the 0xC002 text
  // marks the refusal.
  const int status = qm::test::run_program(
      (qm::test::BinDir() / "qm_sync_dir").string(),
      {"--url", service_->base_url() + "/sync", "--user", kAccount, "--password", "wrong",
       "--changes", (dir_ / "changes").string(), "--store", "contacts=" + cards.string()},
      out.string());
  const std::string printed = Slurp(out);
  EXPECT_EQ(status, 1) << printed;
  EXPECT_NE(printed.find("result 0xC002 Authentication failure"), std::string::npos) << printed;
}

}  // namespace
