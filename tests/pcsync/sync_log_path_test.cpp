#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "registry_fixture.h"
#include "sync_log_path.h"
#include "temp_dir.h"

namespace {

constexpr char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// Moves "Personal" and the environment aside for one test.
class SyncLogPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    personal_ = qm::test::ReadValue(HKEY_CURRENT_USER, kShellFolders, "Personal");
    documents_ = std::getenv("XDG_DOCUMENTS_DIR");
    home_ = std::getenv("HOME");
  }
  void TearDown() override {
    if (personal_)
      qm::test::WriteValue(HKEY_CURRENT_USER, kShellFolders, "Personal", personal_->type, personal_->bytes);
    else
      RemovePersonal();
    Restore("XDG_DOCUMENTS_DIR", documents_);
    Restore("HOME", home_);
  }
  static void Restore(const char* name, const std::optional<std::string>& value) {
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  static void RemovePersonal() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kShellFolders, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
      RegDeleteValueA(key, "Personal");
      RegCloseKey(key);
    }
  }
  static std::optional<std::string> Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  }

  qm::test::TempDir dir_;

 private:
  std::optional<qm::test::StoredValue> personal_;
  std::optional<std::string> documents_;
  std::optional<std::string> home_;
};

TEST_F(SyncLogPathTest, LogLiesInQumoSyncOfTheDocumentsFolder) {
  qm::test::WriteValue(HKEY_CURRENT_USER, kShellFolders, "Personal", REG_SZ, dir_.path().string());
  EXPECT_EQ(sync_log_path(), (dir_ / "Qumo_Sync" / "sync.log").string());
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "Qumo_Sync"));
  EXPECT_EQ(sync_log_path(), (dir_ / "Qumo_Sync" / "sync.log").string());  // existing folder
}

TEST_F(SyncLogPathTest, WithoutPersonalTheXdgDocumentsFolderThenHome) {
  RemovePersonal();
  const auto documents = dir_ / "Documents";
  const auto home = dir_ / "home";
  std::filesystem::create_directories(home);
  setenv("XDG_DOCUMENTS_DIR", documents.c_str(), 1);
  setenv("HOME", home.c_str(), 1);
  EXPECT_EQ(sync_log_folder(), (home / "Qumo_Sync").string());  // no documents folder yet
  std::filesystem::create_directories(documents);
  EXPECT_EQ(sync_log_path(), (documents / "Qumo_Sync" / "sync.log").string());
  EXPECT_TRUE(std::filesystem::is_directory(documents / "Qumo_Sync"));
}

}  // namespace
