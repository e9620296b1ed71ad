// Failed runs of qm_sync_dir against qm_sync_service do not undo the user's
// edits and deletions: a run that changed nothing leaves the change files as
// they were, a run cut after its changes went out is followed by a slow sync
// that pairs items by their local ids, and a change file that cannot be
// written fails the run without harming anything else.

#include <functional>
#include <set>

#include "item_match.h"
#include "sync_dir_fixture.h"

namespace {

using namespace qm::integration;

constexpr const char* kDevice = "IMEI:first";
const std::string kAnn =
    "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Smith;Ann\r\nTEL;CELL:111\r\nEND:VCARD\r\n";
const std::string kAnnEdited =
    "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Smith;Ann\r\nTEL;CELL:999\r\nEND:VCARD\r\n";
const std::string kBob =
    "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Jones;Bob\r\nTEL;CELL:222\r\nEND:VCARD\r\n";

class FailedRuns : public SyncDirFixture {
 protected:
  // Ann and Bob synchronised twice (slow, then two-way); then Ann's phone
  // edited and Bob deleted in the folder.
  void SyncedThenEdited() {
    // From nothing, on both ends.
    ASSERT_EQ(qm::service::test::run_service_command(dir_ / "service",
                                                     {"account", "reset", kAccount}),
              0);
    std::filesystem::remove_all(cards_);
    std::filesystem::remove_all(ChangesOf(kDevice));
    std::filesystem::create_directories(cards_);
    Write(cards_ / "a.vcf", kAnn);
    Write(cards_ / "b.vcf", kBob);
    std::string printed;
    ASSERT_EQ(Sync(kDevice, cards_, &printed), 0) << printed;
    ASSERT_EQ(Sync(kDevice, cards_, &printed), 0) << printed;
    ASSERT_FALSE(Printed(printed, "WSYNC_SLOW_SYNC")) << printed;
    Write(cards_ / "a.vcf", kAnnEdited);
    std::filesystem::remove(cards_ / "b.vcf");
  }
  std::string ChangeFile() const { return Slurp(ChangesOf(kDevice) / "dbconf_cont.tws"); }

  const std::filesystem::path cards_ = dir_ / "cards";
};

TEST_F(FailedRuns, ARunThatReachedNoServerChangesNothingAndTheNextIsTwoWay) {
  struct Case {
    const char* name;
    std::function<RunOptions()> options;
    const char* faults;  // the service's rules during the failed run
    const char* result;
  };
  const Case cases[] = {
      {"nothing listens",
       [] {
         RunOptions options;
         options.url = "http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/sync";
         return options;
       },
       "", "result 0xCC04 DNS not found or connect fail to the server"},
      {"wrong password",
       [] {
         RunOptions options;
         options.password = "wrong";
         return options;
       },
       "", "result 0xC002 Authentication failure"},
      {"HTTP 500 to the first package", [] { return RunOptions{}; }, "http=500",
       "result 0xBC08 SyncML not support by this Server"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyncedThenEdited();
    const std::string before = ChangeFile();
    ASSERT_EQ(before.size(), 16u + 2 * (4 + 5 + 5) + 8) << "two entries";

    std::string printed;
    ASSERT_TRUE(SetFaults(c.faults));
    EXPECT_EQ(Sync(kDevice, cards_, &printed, c.options()), 1) << printed;
    ASSERT_TRUE(SetFaults(""));
    EXPECT_TRUE(Printed(printed, c.result)) << printed;
    EXPECT_EQ(ChangeFile(), before) << "byte for byte";

    // The next run is the two-way run it would have been: the edit and the
    // deletion, nothing else.
    ASSERT_EQ(Sync(kDevice, cards_, &printed), 0) << printed;
    EXPECT_FALSE(Printed(printed, "WSYNC_SLOW_SYNC")) << printed;
    EXPECT_TRUE(Printed(printed,
                        "contacts: adds confirmed 0, replaces confirmed 1, deletes confirmed 1, "
                        "client failed 0, client answered 2, server adds 0, server replaces 0, "
                        "server deletes 0,"))
        << printed;
    EXPECT_EQ(FileTexts(cards_), std::vector<std::string>{kAnnEdited});
    const std::vector<std::string> held = ServiceContacts();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_NE(held[0].find("N:Smith;Ann"), std::string::npos) << held[0];
    EXPECT_NE(held[0].find("TEL;CELL:999"), std::string::npos) << held[0];
  }
}

TEST_F(FailedRuns, ARunCutAfterItsChangesWentOutIsFollowedByASlowSyncWithoutDuplicates) {
  SyncedThenEdited();
  std::string printed;
  // The service reads the client's message with the changes and closes the
  // connection without handling it.
  ASSERT_TRUE(SetFaults("drop@2*1"));
  EXPECT_EQ(Sync(kDevice, cards_, &printed), 1) << printed;
  ASSERT_TRUE(SetFaults(""));
  EXPECT_TRUE(Printed(printed, "event WSYNC_SEND")) << printed;
  EXPECT_TRUE(Printed(printed, "result 0xBC06")) << printed;
  EXPECT_EQ(ChangeFile().at(3), 1) << "the run is recorded as incomplete";

  ASSERT_EQ(Sync(kDevice, cards_, &printed), 0) << printed;
  EXPECT_TRUE(Printed(printed, "event WSYNC_SLOW_SYNC type 1")) << printed;
  // Ann's edit replaced her server copy; Bob, whose deletion a slow sync
  // cannot tell from a loss, came back.
  EXPECT_TRUE(Printed(printed, "server adds 1,")) << printed;
  const std::vector<std::string> cards = FileTexts(cards_);
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_TRUE(Contains(cards, "TEL;CELL:999"));
  EXPECT_TRUE(Contains(cards, "N:Jones;Bob"));
  EXPECT_FALSE(Contains(cards, "TEL;CELL:111"));
  const std::vector<std::string> held = ServiceContacts();
  ASSERT_EQ(held.size(), 2u);
  EXPECT_TRUE(Contains(held, "TEL;CELL:999"));
  EXPECT_TRUE(Contains(held, "N:Jones;Bob"));
  EXPECT_FALSE(Contains(held, "TEL;CELL:111"));

  // And the run after is two-way with nothing to do.
  ASSERT_EQ(Sync(kDevice, cards_, &printed), 0) << printed;
  EXPECT_FALSE(Printed(printed, "WSYNC_SLOW_SYNC")) << printed;
  EXPECT_TRUE(Printed(printed, "contacts: adds confirmed 0, replaces confirmed 0, "
                               "deletes confirmed 0, client failed 0, client answered 0, "
                               "server adds 0,"))
      << printed;
}

// Normalised texts, so that the folder's and the service's copies of an
// item compare equal however each side wrote it.
std::multiset<std::string> Normalised(const std::vector<std::string>& texts) {
  std::multiset<std::string> out;
  for (const std::string& text : texts) out.insert(qm::service::normalise_item(text));
  return out;
}

bool AllDistinct(const std::multiset<std::string>& texts) {
  return std::set<std::string>(texts.begin(), texts.end()).size() == texts.size();
}

std::string Card(const std::string& name, const std::string& phone) {
  return "BEGIN:VCARD\r\nVERSION:2.1\r\nN:" + name + "\r\nTEL;CELL:" + phone +
         "\r\nEND:VCARD\r\n";
}

TEST_F(FailedRuns, ARunCutAtAnyMessageBoundaryIsMadeGoodByTheNextRun) {
  const auto other = dir_ / "other";
  int cuts = 0;
  for (const char* kind : {"drop", "drop-reply"}) {
    for (int cut = 1;; ++cut) {
      SCOPED_TRACE(std::string(kind) + "@" + std::to_string(cut));
      // Both devices in step; then changes on both sides.
      SyncedThenEdited();
      std::filesystem::remove_all(other);
      std::filesystem::create_directories(other);
      std::filesystem::remove_all(ChangesOf("IMEI:other"));
      std::string printed;
      for (int i = 0; i < 4; ++i) {
        const std::string n = std::to_string(i);
        Write(cards_ / ("base" + n + ".vcf"), Card("Base;" + n, "5"));
      }
      ASSERT_EQ(Sync(kDevice, cards_, &printed), 0) << printed;
      ASSERT_EQ(Sync("IMEI:other", other, &printed), 0) << printed;
      Write(other / "from-other.vcf", Card("FromOther;New", "7"));
      for (const auto& entry : std::filesystem::directory_iterator(other)) {
        if (Slurp(entry.path()).find("N:Base;1") != std::string::npos) {
          Write(entry.path(), Card("Base;1", "77"));
        }
      }
      ASSERT_EQ(Sync("IMEI:other", other, &printed), 0) << printed;
      Write(cards_ / "from-first.vcf", Card("FromFirst;New", "8"));
      std::filesystem::remove(cards_ / "base2.vcf");

      ASSERT_TRUE(SetFaults(std::string(kind) + "@" + std::to_string(cut) + "*1"));
      const int cut_run = Sync(kDevice, cards_, &printed);
      ASSERT_TRUE(SetFaults(""));
      if (cut_run == 0) break;  // past the last message: every boundary was tried
      ASSERT_LT(cut, 12) << "the run never ends";
      ++cuts;

      ASSERT_EQ(Sync(kDevice, cards_, &printed), 0) << printed;
      const std::vector<std::string> raw = ServiceContacts();
      const std::multiset<std::string> held = Normalised(raw);
      EXPECT_EQ(Normalised(FileTexts(cards_)), held);
      EXPECT_TRUE(AllDistinct(held)) << "duplicates";
      for (const std::string& part : {Card("Smith;Ann", "999"), Card("FromOther;New", "7"),
                                      Card("FromFirst;New", "8"), Card("Base;1", "77")}) {
        EXPECT_TRUE(Contains(raw, part)) << part << " lost";
      }
      // This device's edit replaced the old version, also in a slow sync.
      EXPECT_FALSE(Contains(raw, kAnn));
      // The other device's edit did too, unless the run was slow: a slow
      // sync cannot tell whether this device changed the item as well, so
      // the conflict rule keeps both versions.
      if (!Printed(printed, "WSYNC_SLOW_SYNC")) {
        EXPECT_FALSE(Contains(raw, Card("Base;1", "5")));
      }
      ASSERT_EQ(Sync("IMEI:other", other, &printed), 0) << printed;
      EXPECT_EQ(Normalised(FileTexts(other)), held);
    }
  }
  EXPECT_GE(cuts, 4) << "the runs had several messages to cut";
}

TEST_F(FailedRuns, ARestoreIntoAnEmptyFolderBringsBackEveryItem) {
  SyncedThenEdited();
  std::string printed;
  ASSERT_EQ(Sync(kDevice, cards_, &printed), 0) << printed;  // the edit and the deletion
  Write(cards_ / "c.vcf",
        "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Brown;Cy\r\nTEL;CELL:333\r\nEND:VCARD\r\n");
  ASSERT_EQ(Sync(kDevice, cards_, &printed), 0) << printed;

  // The same device, an empty folder and no change files: a slow sync.
  const auto restored = dir_ / "restored";
  std::filesystem::create_directories(restored);
  RunOptions restore;
  restore.mode = "201";
  restore.changes = dir_ / "restored-changes";
  ASSERT_EQ(Sync(kDevice, restored, &printed, restore), 0) << printed;
  EXPECT_TRUE(Printed(printed, "server adds 2,")) << printed;
  EXPECT_EQ(FileTexts(restored), FileTexts(cards_));
  EXPECT_EQ(ServiceContacts().size(), 2u);
}

TEST_F(FailedRuns, AChangeFolderThatIsAFileFailsTheRunAndHarmsNothingElse) {
  std::filesystem::create_directories(cards_);
  Write(cards_ / "a.vcf", kAnn);
  Write(cards_ / "b.vcf", kBob);
  const auto not_a_folder = dir_ / "changes-file";
  Write(not_a_folder, "a file where the change files should go");
  RunOptions blocked;
  blocked.changes = not_a_folder;

  std::string printed;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    EXPECT_EQ(Sync(kDevice, cards_, &printed, blocked), 1) << printed;
    EXPECT_TRUE(Printed(printed, "event WSYNC_ERROR")) << printed;
    EXPECT_TRUE(Printed(printed, "result 0xCC09 Local Sync error")) << printed;
    // The items reached the service once, whatever the number of runs; the
    // folder and the file are as they were.
    EXPECT_TRUE(Printed(printed, "event WSYNC_SLOW_SYNC type 1")) << printed;
    EXPECT_EQ(ServiceContacts(), (std::vector<std::string>{kBob, kAnn}));
    EXPECT_EQ(FileTexts(cards_), (std::vector<std::string>{kBob, kAnn}));
    EXPECT_EQ(Slurp(not_a_folder), "a file where the change files should go");
  }

  // With a folder for its change files the device goes on without
  // duplicates.
  ASSERT_EQ(Sync(kDevice, cards_, &printed), 0) << printed;
  EXPECT_TRUE(Printed(printed, "server adds 0,")) << printed;
  EXPECT_EQ(ServiceContacts().size(), 2u);
  EXPECT_EQ(FileTexts(cards_).size(), 2u);
}

}  // namespace
