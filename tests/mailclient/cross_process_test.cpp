// Two processes on one profile: the test and qm_profile_helper.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <memory>
#include <set>

#include "child_process.h"
#include "profile_fixture.h"
#include "text_util.h"

namespace {

class CrossProcess : public qm::test::Profile {
 protected:
  static std::string Helper() { return (qm::test::BinDir() / "testlib" / "qm_profile_helper").string(); }

  qm::test::ChildResult Run(std::vector<std::string> args, std::vector<std::string> env = {}) {
    args.insert(args.begin(), Helper());
    return qm::test::RunChild(args, env);
  }

  static std::string Line(const std::string& out) { return out.substr(0, out.find('\n')); }

  std::uint64_t Changes() {
    std::uint64_t count = 0;
    EXPECT_EQ(qm::mailclient::ProfileChangeCount(&count), S_OK);
    return count;
  }
};

TEST_F(CrossProcess, EachProcessSeesTheOthersSaves) {
  CComPtr<_ContactItem> mine = Add<_ContactItem>(olFolderContacts);
  mine->PutLastName(u"Li");
  mine->Save();
  const std::string myId = qm::test::Utf8(mine->GetEntryID().view());

  auto listed = Run({"list"});
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_EQ(listed.out, myId + " Li\n");

  const std::uint64_t before = Changes();
  auto added = Run({"add", "Wang"});
  ASSERT_EQ(added.exitCode, 0) << added.err;
  const std::string theirId = Line(added.out);
  EXPECT_GT(Changes(), before) << "the change count shows the other process's save";
  // The collection this process already holds sees the new item.
  CComPtr<_Items> items = Items(olFolderContacts);
  EXPECT_EQ(items->GetCount(), 2);
  EXPECT_EQ(EntryIds(olFolderContacts),
            (std::vector<std::u16string>{qm::test::Wide(myId), qm::test::Wide(theirId)}));

  ASSERT_EQ(Run({"rename", myId, "Zhao"}).exitCode, 0);
  EXPECT_EQ(Find<_ContactItem>(qm::test::Wide(myId))->GetLastName().view(), u"Zhao");
  EXPECT_EQ(mine->GetLastName().view(), u"Li") << "an object keeps what it read";

  ASSERT_EQ(Run({"delete", theirId}).exitCode, 0);
  EXPECT_EQ(items->GetCount(), 1);
  CComPtr<IDispatch> gone;
  EXPECT_EQ(ns_->raw_GetItemFromID(CComBSTR(qm::test::Wide(theirId)), CComVariant::Omitted(), &gone),
            MAPI_E_NOT_FOUND);
}

TEST_F(CrossProcess, ChangeCountMovesWithEverySaveAndDeleteOnly) {
  const std::uint64_t start = Changes();
  CComPtr<_TaskItem> task = Add<_TaskItem>(olFolderTasks);
  EXPECT_EQ(Changes(), start) << "an unsaved item changes nothing";
  task->Save();
  EXPECT_EQ(Changes(), start + 1);
  task->GetSubject();
  EntryIds(olFolderTasks);
  EXPECT_EQ(Changes(), start + 1) << "reading changes nothing";
  task->Save();
  task->Delete();
  EXPECT_EQ(Changes(), start + 3);
  auto other = Run({"changes"});
  ASSERT_EQ(other.exitCode, 0) << other.err;
  EXPECT_EQ(other.out, std::to_string(start + 3) + "\n") << "one counter for every process";
}

TEST_F(CrossProcess, FaultsCanBeScriptedThroughTheEnvironment) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  auto withFaults = [&](const std::string& faults) {
    std::vector<std::string> copy = env;
    copy.push_back("QM_MAILSTORE_FAULTS=" + faults);
    return copy;
  };
  auto failed = Run({"add", "Li"}, withFaults("ContactItem.Save=1@80004005"));
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_EQ(failed.err, "failed: 80004005\n");
  auto noId = Run({"add", "Li"}, withFaults("ContactItem.Save=noid:1"));
  EXPECT_EQ(noId.exitCode, 0) << noId.err;
  EXPECT_EQ(noId.out, "\n") << "saved with an empty EntryID";
  auto list = Run({"list"}, withFaults("Items.GetNext=1;ContactItem.Save=noid:1"));
  EXPECT_EQ(list.exitCode, 1) << list.out;
  EXPECT_EQ(list.err, "failed: 80070005\n");
  EXPECT_EQ(Items(olFolderContacts)->GetCount(), 1) << "the refused Save stored nothing";
}

TEST_F(CrossProcess, ProcessesCreatingTheProfileAtOnceAllSucceed) {
  qm::mailclient::CloseProfile();
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("QM_MAILSTORE=", 0) != 0) env.emplace_back(*e);
  env.push_back("QM_MAILSTORE=" + (dir_ / "fresh" / "profile.db").string());
  constexpr int kWriters = 4;
  std::vector<std::unique_ptr<qm::test::ChildProcess>> writers;
  for (int i = 0; i < kWriters; ++i)
    writers.push_back(std::make_unique<qm::test::ChildProcess>(
        std::vector<std::string>{Helper(), "add", "w" + std::to_string(i)}, env));
  std::set<std::string> ids;
  for (auto& writer : writers) {
    auto result = writer->Finish();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    ids.insert(Line(result.out));
  }
  EXPECT_EQ(ids.size(), static_cast<size_t>(kWriters)) << "every writer got its own EntryID";
  auto listed = Run({"list"}, env);
  EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), kWriters);
}

// A process killed inside Save leaves the old or the new item, never a mix.
TEST_F(CrossProcess, AProcessKilledInsideSaveLeavesAWholeItem) {
  CComPtr<_ContactItem> contact = Add<_ContactItem>(olFolderContacts);
#define PUT_START(type, Name) PUT_START_##type(Name)
#define PUT_START_TEXT(Name) contact->Put##Name(u"start");
#define PUT_START_DATE(Name)
#define PUT_START_LONG(Name)
#define PUT_START_BOOL(Name)
  QM_CONTACT_PROPERTIES(PUT_START)
  contact->Save();
  const std::string id = qm::test::Utf8(contact->GetEntryID().view());

  for (int round = 0; round < 3; ++round) {
    qm::test::ChildProcess writer({Helper(), "save-loop", id});
    // Let it commit a few saves, then kill it while it waits inside the next.
    const int killAt = 2 + round;
    std::string line;
    for (int n = 0; n <= killAt; ++n) {
      line = writer.ReadLine();
      ASSERT_EQ(line, "saving " + std::to_string(n));
      if (n < killAt) {
        ASSERT_TRUE(writer.Write("\n"));  // let this save commit
      }
    }
    writer.Kill(SIGKILL);
    writer.Wait();
    EXPECT_EQ(writer.signal(), SIGKILL);

    qm::mailclient::CloseProfile();
    CComPtr<_ContactItem> back = Find<_ContactItem>(qm::test::Wide(id));
    // The last committed save wrote "A" for even and "B" for odd numbers;
    // the killed one (killAt) never committed.
    const std::u16string expected = (killAt - 1) % 2 ? u"B" : u"A";
#define CHECK_WHOLE(type, Name) CHECK_WHOLE_##type(Name)
#define CHECK_WHOLE_TEXT(Name) EXPECT_EQ(back->Get##Name().str(), expected) << #Name << " round " << round;
#define CHECK_WHOLE_DATE(Name)
#define CHECK_WHOLE_LONG(Name)
#define CHECK_WHOLE_BOOL(Name)
    QM_CONTACT_PROPERTIES(CHECK_WHOLE)
  }
  // The profile is still writable after the kills.
  contact->PutLastName(u"after");
  EXPECT_NO_THROW(contact->Save());
}

}  // namespace
