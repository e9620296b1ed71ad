#include "change_file_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "registry_fixture.h"
#include "temp_dir.h"

namespace {

using namespace qm::pcsync;
namespace fs = std::filesystem;

class ChangeFilePathTest : public qm::test::CleanProfile {
 protected:
  void SetUp() override {
    CleanProfile::SetUp();
    saved_home_ = std::getenv("HOME");
    setenv("HOME", (dir_ / "home").c_str(), 1);
    fs::create_directories(dir_ / "home");
  }
  void TearDown() override {
    setenv("HOME", saved_home_.c_str(), 1);
    CleanProfile::TearDown();
  }
  std::string home() const { return (dir_ / "home").string(); }

  qm::test::TempDir dir_;
  std::string saved_home_;
};

TEST_F(ChangeFilePathTest, UnderTheInstallationFolderPerUserAndStore) {
  const std::string install = (dir_ / "Qumo_Sync").string();
  fs::create_directories(install);
  qm::test::WriteOption("Path", install);

  change_file_paths paths;
  ASSERT_EQ(build_change_file_paths("12345", &paths), kChangePathOk);
  EXPECT_EQ(paths.contacts, install + "/User/12345/dbconf_cont.tws");
  EXPECT_EQ(paths.calendar, install + "/User/12345/dbconf_cal.tws");
  EXPECT_EQ(paths.tasks, install + "/User/12345/dbconf_task.tws");
  EXPECT_TRUE(fs::is_directory(install + "/User/12345"));
}

TEST_F(ChangeFilePathTest, MissingFoldersAreCreatedLevelByLevel) {
  const std::string install = (dir_ / "a" / "b").string();
  qm::test::WriteOption("Path", install + "/");
  std::string path;
  ASSERT_EQ(change_file_path("bob", kContactsSuffix, &path), kChangePathOk);
  EXPECT_EQ(path, install + "/User/bob/dbconf_cont.tws");
  EXPECT_TRUE(fs::is_directory(install + "/User/bob"));
}

TEST_F(ChangeFilePathTest, HomeFolderStandsForTheDriveRoot) {
  struct Case {
    const char* label;
    const char* path;  // null: no value
  };
  for (const Case& c : {Case{"absent", nullptr}, Case{"empty", ""}, Case{"drive root", "c:"},
                        Case{"drive root with slash", "C:\\"}}) {
    SCOPED_TRACE(c.label);
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Qumo");
    if (c.path != nullptr) qm::test::WriteOption("Path", std::string(c.path));
    std::string path;
    ASSERT_EQ(change_file_path("777", kTasksSuffix, &path), kChangePathOk);
    EXPECT_EQ(path, home() + "/User/777/dbconf_task.tws");
  }
}

TEST_F(ChangeFilePathTest, AFolderThatCannotBeMadeFallsBackToTheRootAlone) {
  // A file where a folder should be.
  const std::string install = (dir_ / "install").string();
  fs::create_directories(install);
  {
    std::FILE* f = std::fopen((install + "/User").c_str(), "w");
    std::fclose(f);
  }
  qm::test::WriteOption("Path", install);

  change_file_paths paths;
  ASSERT_EQ(build_change_file_paths("12345", &paths), kChangePathOk);
  EXPECT_EQ(paths.contacts, home() + "/dbconf_cont.tws");
  EXPECT_EQ(paths.calendar, home() + "/dbconf_cal.tws");
}

TEST_F(ChangeFilePathTest, UserNamesThatAreNotAFolderNameAreRefused) {
  const std::string install = (dir_ / "Qumo_Sync").string();
  qm::test::WriteOption("Path", install);
  for (const char* user :
       {"", ".", "..", "a/b", "../x", "a\\b", "tab\there", "bell\a", "del\x7f"}) {
    SCOPED_TRACE(user);
    change_file_paths paths;
    paths.contacts = "stale";
    EXPECT_EQ(build_change_file_paths(user, &paths), kChangePathFailed);
    EXPECT_TRUE(paths.contacts.empty());
  }
  EXPECT_FALSE(fs::exists(install + "/User"));
  // Dots inside a name and non-ASCII bytes are ordinary characters.
  std::string path;
  EXPECT_EQ(change_file_path("a.b..c", kCalendarSuffix, &path), kChangePathOk);
  EXPECT_EQ(change_file_path("\xd5\xc5\xc8\xfd", kCalendarSuffix, &path), kChangePathOk);
  EXPECT_EQ(path, install + "/User/\xd5\xc5\xc8\xfd/dbconf_cal.tws");
}

}  // namespace
