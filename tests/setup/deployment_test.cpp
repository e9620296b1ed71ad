#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "embedded_files.h"
#include "install_state.h"
#include "qm_service_defaults.h"
#include "setup_fixture.h"
#include "setup_texts.h"
#include "win32/message_box.h"
#include "win32/registry.h"

namespace qm::setup::test {
namespace {

const std::string kOptions = "Software\\Qumo\\Office Outlook";
const std::string kClsidKey = std::string("CLSID\\") + kClassId;

class DeploymentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    favorites_ = qm::platform::FavoritesFolder();
    fs::create_directories(favorites_);
    setup_program_ = temp_ / "Setup-built";
    std::ofstream(setup_program_, std::ios::binary) << "the installer's own bytes\n";
    folder_ = temp_ / "Programs" / "Qumo_Sync";
  }
  bool install(recording_observer& observer) {
    bool ok = false;
    run_worker(test_options(setup_mode::install, folder_, setup_program_), observer, &ok);
    return ok;
  }
  bool uninstall(recording_observer& observer, const fs::path& folder) {
    bool ok = false;
    run_worker(test_options(setup_mode::uninstall, folder, setup_program_), observer, &ok);
    return ok;
  }

  qm::test::TempDir temp_;
  fs::path favorites_;
  fs::path setup_program_;
  fs::path folder_;
};

TEST_F(DeploymentTest, FreshInstallWritesEveryCarriedFileByteForByte) {
  recording_observer observer;
  ASSERT_TRUE(install(observer));
  const std::pair<const char*, int> carried[] = {{"qm_sync_ouladin.so", kAddinResource},
                                                 {"qm_sync_form.so", kFormResource},
                                                 {"qm_sync_language.so", kLanguageResource},
                                                 {"qm_sync_help.html", kHelpResource}};
  for (const auto& [name, id] : carried) {
    SCOPED_TRACE(name);
    const std::optional<std::string_view> bytes = find_resource(id);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(read_file(folder_ / name), std::string(*bytes));
    EXPECT_EQ(read_file(qm::test::BinDir() / name), std::string(*bytes)) << "carried copy differs from the build";
  }
  EXPECT_EQ(read_file(folder_ / "Setup"), read_file(setup_program_));
  EXPECT_EQ(::access((folder_ / "Setup").c_str(), X_OK), 0);
  EXPECT_EQ(read_file(favorites_ / "qm_sync.url"), std::string(*find_resource(kShortcutResource)));
  EXPECT_EQ(read_file(favorites_ / "qm_sync.url"),
            std::string("[DEFAULT]\r\nBASEURL=") + kHomePage + "\r\n[InternetShortcut]\r\nURL=" + kHomePage +
                "\r\nModified=6034BC3466B0C60161\r\n");
  const std::string note = read_file(folder_ / "qm_sync_log.txt");
  ASSERT_FALSE(note.empty());
  EXPECT_EQ(note[0], '#');
  EXPECT_NE(note.find(to_ansi(kInstallNote)), std::string::npos);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = kInstalledFiles;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  EXPECT_TRUE(observer.boxes.empty());
}

TEST_F(DeploymentTest, FreshInstallWritesTheRegistryAsListed) {
  recording_observer observer;
  ASSERT_TRUE(install(observer));
  const std::string f = folder_.string();
  const std::pair<const char*, unsigned> dwords[] = {{"SendContact", 1}, {"LanguageCode", 1033}, {"Used", 1},
                                                     {"SyncContact", 1}, {"SyncCalendar", 1},   {"SyncTask", 1},
                                                     {"Port", kQmDefaultSyncPort}, {"FirstUse", 1}};
  for (const auto& [name, value] : dwords) EXPECT_EQ(reg_dword(HKEY_CURRENT_USER, kOptions, name), value) << name;
  const std::pair<const char*, std::string> strings[] = {
      {"Address", kSyncAddress},  {"Contact", "cont"}, {"Calendar", "cal"}, {"Task", "task"},
      {"DllPath", f + "/qm_sync_form.so"}, {"HelpPath", f + "/qm_sync_help.html"},
      {"LanguagePath", f + "/qm_sync_language.so"}, {"Path", f},
      {"Version", to_ansi(u"Qumo 2008 正式版 build 2008-03-14")}};
  for (const auto& [name, value] : strings) EXPECT_EQ(reg_string(HKEY_CURRENT_USER, kOptions, name), value) << name;

  const std::pair<const char*, std::string> uninstall[] = {
      {"HelpLink", kHomePage}, {"Inno Setup: App Path", f}, {"Inno Setup: Setup Version", "build 2008-03-14"},
      {"UninstallString", f + "/Setup"}, {"URLInfoAbout", kHomePage}, {"URLUpdateInfo", kHomePage}};
  for (const auto& [name, value] : uninstall) EXPECT_EQ(reg_string(HKEY_LOCAL_MACHINE, kUninstallKey, name), value) << name;
  const std::optional<std::string> display = reg_string(HKEY_LOCAL_MACHINE, kUninstallKey, "DisplayName");
  ASSERT_TRUE(display);
  EXPECT_NE(display->find("Qumo 2008"), std::string::npos);
  EXPECT_NE(display->find(to_ansi(kInstalledVersion)), std::string::npos);

  EXPECT_EQ(reg_dword(HKEY_CURRENT_USER, kAddinKey, "CommandLineSafe"), 0u);
  EXPECT_EQ(reg_dword(HKEY_CURRENT_USER, kAddinKey, "LoadBehavior"), 3u);
  EXPECT_EQ(reg_string(HKEY_CURRENT_USER, kAddinKey, "Description"), "ATLCOM Outlook Addin");
  EXPECT_EQ(reg_string(HKEY_CURRENT_USER, kAddinKey, "FriendlyName"), "Qumo 2007 beta4 for Office Outlook build 2007-11-9");

  struct row {
    std::string key;
    const char* name;
    std::string data;
  };
  const row classes[] = {
      {"Tarsel.Addin.1", "CLSID", kClassId},
      {"Tarsel.Addin.1", nullptr, "Addin Class"},
      {"Tarsel.Addin", "CLSID", kClassId},
      {"Tarsel.Addin", "CurVer", "Tarsel.Addin.1"},
      {"Tarsel.Addin", nullptr, "Addin Class"},
      {"Tarsel.Addin.1\\CLSID", nullptr, kClassId},
      {"Tarsel.Addin\\CLSID", nullptr, kClassId},
      {"Tarsel.Addin\\CurVer", nullptr, "Tarsel.Addin.1"},
      {kClsidKey, nullptr, "Addin Class"},
      {kClsidKey + "\\ProgID", nullptr, "Tarsel.Addin.1"},
      {kClsidKey + "\\VersionIndependentProgID", nullptr, "Tarsel.Addin"},
      {kClsidKey + "\\TypeLib", nullptr, kTypeLibId},
      {kClsidKey + "\\InprocServer32", nullptr, f + "/qm_sync_ouladin.so"},
      {kClsidKey + "\\InprocServer32", "ThreadingModel", "Apartment"},
  };
  for (const row& r : classes)
    EXPECT_EQ(reg_string(HKEY_CLASSES_ROOT, r.key, r.name), r.data) << r.key << " " << (r.name ? r.name : "(default)");
}

TEST_F(DeploymentTest, StepsMoveTheBarByFiveAndNeverPast95) {
  recording_observer observer;
  ASSERT_TRUE(install(observer));
  ASSERT_GE(observer.positions.size(), 12u);
  EXPECT_EQ(observer.steps.front(), kStepPrepare);
  EXPECT_EQ(observer.steps[1], kStepCopySetup);
  EXPECT_EQ(observer.steps.back(), kStepCleanUp);
  // The eleventh step shows 50.
  EXPECT_EQ(observer.positions[10], 50);
  for (size_t i = 0; i < observer.positions.size(); ++i) EXPECT_EQ(observer.positions[i], std::min<int>(5 * i, 95));
}

TEST_F(DeploymentTest, ReinstallKeepsSendContactAndOverwritesTheRest) {
  set_dword(HKEY_CURRENT_USER, kOptions, "SendContact", 0);
  set_dword(HKEY_CURRENT_USER, kOptions, "Port", 8080);
  set_string(HKEY_CURRENT_USER, kOptions, "Contact", "mine");
  set_string(HKEY_CURRENT_USER, kOptions, "User", "13800000000");
  recording_observer first;
  ASSERT_TRUE(install(first));
  std::ofstream(folder_ / "qm_sync_form.so", std::ios::trunc) << "damaged";
  recording_observer again;
  ASSERT_TRUE(install(again));
  EXPECT_EQ(reg_dword(HKEY_CURRENT_USER, kOptions, "SendContact"), 0u);
  EXPECT_EQ(reg_dword(HKEY_CURRENT_USER, kOptions, "Port"), kQmDefaultSyncPort);
  EXPECT_EQ(reg_string(HKEY_CURRENT_USER, kOptions, "Contact"), "cont");
  EXPECT_EQ(reg_string(HKEY_CURRENT_USER, kOptions, "User"), "13800000000");
  EXPECT_EQ(read_file(folder_ / "qm_sync_form.so"), std::string(*find_resource(kFormResource)));
}

TEST_F(DeploymentTest, UninstallRemovesWhatItWroteAndKeepsTheUsersFiles) {
  recording_observer observer;
  ASSERT_TRUE(install(observer));
  set_string(HKEY_CURRENT_USER, kOptions, "User", "13800000000");
  fs::create_directories(folder_ / "User" / "13800000000");
  std::ofstream(folder_ / "User" / "13800000000" / "dbconf_cont.tws") << "change file";
  std::ofstream(folder_ / "notes.txt") << "the user's own";

  recording_observer removal;
  ASSERT_TRUE(uninstall(removal, folder_));
  for (const std::string& name : kInstalledFiles) EXPECT_FALSE(fs::exists(folder_ / name)) << name;
  EXPECT_FALSE(fs::exists(folder_ / "User"));
  EXPECT_EQ(read_file(folder_ / "notes.txt"), "the user's own");
  EXPECT_EQ(reg_dword(HKEY_CURRENT_USER, kOptions, "Used"), 0u);
  EXPECT_EQ(reg_string(HKEY_CURRENT_USER, kOptions, "User"), "13800000000");
  EXPECT_EQ(reg_string(HKEY_CURRENT_USER, kOptions, "Path"), folder_.string());
  for (const std::string& key : {std::string(kUninstallKey), std::string(kEarlierUninstallKey)})
    EXPECT_FALSE(key_exists(HKEY_LOCAL_MACHINE, key)) << key;
  EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, kAddinKey));
  for (const std::string& key : {std::string("Tarsel.Addin"), std::string("Tarsel.Addin.1"), kClsidKey})
    EXPECT_FALSE(key_exists(HKEY_CLASSES_ROOT, key)) << key;
  EXPECT_EQ(removal.steps.front(), kStepPrepare);
  EXPECT_EQ(removal.steps[1], kStepUnregister);
  EXPECT_FALSE(is_installed());

  // With the user's file gone too, a second removal takes the folder.
  fs::remove(folder_ / "notes.txt");
  set_dword(HKEY_CURRENT_USER, kOptions, "Used", 1);
  recording_observer second;
  ASSERT_TRUE(uninstall(second, folder_));
  EXPECT_FALSE(fs::exists(folder_));
  EXPECT_TRUE(fs::exists(folder_.parent_path()));
}

TEST_F(DeploymentTest, UninstallOfAnEmptyFolderRemovesIt) {
  recording_observer observer;
  ASSERT_TRUE(install(observer));
  recording_observer removal;
  ASSERT_TRUE(uninstall(removal, folder_));
  EXPECT_FALSE(fs::exists(folder_));
}

TEST_F(DeploymentTest, RemovalRefusesEmptyRelativeRootAndLinkedFolders) {
  recording_observer observer;
  ASSERT_TRUE(install(observer));
  const fs::path link = temp_ / "link";
  fs::create_directory_symlink(folder_, link);
  for (const std::string& path : {std::string(), std::string("Qumo_Sync"), std::string("/"), std::string("/../"),
                                  link.string(), (temp_ / "missing").string()}) {
    SCOPED_TRACE("Path \"" + path + "\"");
    recording_observer removal;
    EXPECT_FALSE(uninstall(removal, path));
    ASSERT_EQ(removal.boxes.size(), 1u);
    EXPECT_EQ(removal.boxes[0].text, kInvalidPath);
    for (const std::string& name : kInstalledFiles) EXPECT_TRUE(fs::exists(folder_ / name)) << name;
    EXPECT_EQ(reg_dword(HKEY_CURRENT_USER, kOptions, "Used"), 1u);
    EXPECT_TRUE(key_exists(HKEY_LOCAL_MACHINE, kUninstallKey));
    EXPECT_TRUE(key_exists(HKEY_CURRENT_USER, kAddinKey));
  }
}

TEST_F(DeploymentTest, RemovalDeletesALinkNotWhatItPointsAt) {
  recording_observer observer;
  ASSERT_TRUE(install(observer));
  const fs::path outside = temp_ / "outside";
  fs::create_directories(outside);
  std::ofstream(outside / "keep.txt") << "keep";
  fs::remove_all(folder_ / "User");
  fs::create_directory_symlink(outside, folder_ / "User");
  fs::remove(folder_ / "qm_sync_help.html");
  fs::create_symlink(outside / "keep.txt", folder_ / "qm_sync_help.html");
  recording_observer removal;
  ASSERT_TRUE(uninstall(removal, folder_));
  EXPECT_EQ(read_file(outside / "keep.txt"), "keep");
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder_ / "User")));
  EXPECT_FALSE(fs::exists(folder_));
}

TEST_F(DeploymentTest, AFolderThatCannotBeWrittenEndsWithAnErrorAndClaimsNothing) {
  std::ofstream(temp_ / "a-file") << "x";
  folder_ = temp_ / "a-file" / "Qumo_Sync";
  recording_observer observer;
  EXPECT_FALSE(install(observer));
  ASSERT_EQ(observer.boxes.size(), 1u);
  EXPECT_EQ(observer.boxes[0].caption, kErrorCaption);
  EXPECT_EQ(observer.boxes[0].text.rfind(kFileWriteError, 0), 0u);
  EXPECT_EQ(observer.boxes[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
  EXPECT_FALSE(reg_dword(HKEY_CURRENT_USER, kOptions, "Used"));
  EXPECT_FALSE(key_exists(HKEY_LOCAL_MACHINE, kUninstallKey));
}

TEST_F(DeploymentTest, AProductFileThatCannotBeWrittenStopsTheInstallation) {
  fs::create_directories(folder_ / "qm_sync_form.so");  // a folder where the library goes
  std::ofstream(folder_ / "qm_sync_form.so" / "inside") << "x";
  recording_observer observer;
  EXPECT_FALSE(install(observer));
  ASSERT_EQ(observer.boxes.size(), 1u);
  EXPECT_NE(observer.boxes[0].text.find(from_utf8((folder_ / "qm_sync_form.so").string())), std::u16string::npos);
  EXPECT_TRUE(fs::exists(folder_ / "qm_sync_ouladin.so"));
  EXPECT_FALSE(fs::exists(folder_ / "qm_sync_language.so"));
  EXPECT_FALSE(reg_dword(HKEY_CURRENT_USER, kOptions, "Used"));
}

TEST_F(DeploymentTest, RegistrationToolRunsOnFullPathsAndItsHangIsBounded) {
  recording_observer observer;
  ASSERT_TRUE(install(observer));
  const fs::path log = temp_ / "regsvr32.log";
  const fs::path tool = temp_ / "regsvr32";
  std::ofstream(tool) << "#!/bin/sh\necho \"$@\" >> '" << log.string() << "'\nexec sleep 30\n";
  fs::permissions(tool, fs::perms::owner_all);
  deployment_options options = test_options(setup_mode::uninstall, folder_, setup_program_);
  options.regsvr32 = tool.string();
  options.registration_bound = std::chrono::milliseconds(300);
  recording_observer removal;
  const auto start = std::chrono::steady_clock::now();
  bool ok = false;
  run_worker(options, removal, &ok);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(ok);
  EXPECT_LT(took, std::chrono::seconds(20));
  EXPECT_EQ(read_file(log), "/s /u " + (folder_ / "qm_sync_ouladin.so").string() + "\n");
  EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, kAddinKey));
  EXPECT_FALSE(key_exists(HKEY_CLASSES_ROOT, kClsidKey));
  EXPECT_FALSE(fs::exists(folder_));
}

TEST_F(DeploymentTest, RemovalWithoutOptionsKeyRemovesNothing) {
  fs::create_directories(folder_);
  std::ofstream(folder_ / "qm_sync_form.so") << "x";
  recording_observer removal;
  EXPECT_TRUE(uninstall(removal, folder_));
  EXPECT_TRUE(fs::exists(folder_ / "qm_sync_form.so"));
}

// A copy of a program under the mail client's name, so the process list
// shows it running.
class MailClientRunning : public DeploymentTest {
 protected:
  void SetUp() override {
    DeploymentTest::SetUp();
    const fs::path program = temp_ / "qm-fake-mail-client";
    fs::copy_file("/bin/sleep", program);
    fs::permissions(program, fs::perms::owner_all);
    pid_ = fork();
    if (pid_ == 0) {
      execl(program.c_str(), program.c_str(), "30", static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 200 && !is_program_running("qm-fake-mail-client"); ++i) usleep(10000);
    ASSERT_TRUE(is_program_running("QM-Fake-Mail-Client"));
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  deployment_options options() {
    deployment_options o = test_options(setup_mode::install, folder_, setup_program_);
    o.mail_client = "qm-fake-mail-client";
    return o;
  }
  pid_t pid_ = -1;
};

TEST_F(MailClientRunning, RetryAsksAgainAndAbortGivesUpWithNothingWritten) {
  recording_observer observer;
  observer.answers = {IDRETRY, IDRETRY, IDABORT};
  deployment worker(options(), observer);
  worker.run();
  EXPECT_TRUE(worker.done());
  EXPECT_TRUE(worker.aborted());
  EXPECT_FALSE(worker.succeeded());
  ASSERT_EQ(observer.boxes.size(), 3u);
  EXPECT_EQ(observer.boxes[0].text, kMailClientRunning);
  EXPECT_EQ(observer.boxes[0].caption, kErrorCaption);
  EXPECT_EQ(observer.boxes[0].type & MB_TYPEMASK, static_cast<UINT>(MB_ABORTRETRYIGNORE));
  EXPECT_FALSE(fs::exists(folder_));
  EXPECT_FALSE(reg_dword(HKEY_CURRENT_USER, kOptions, "Used"));
}

TEST_F(MailClientRunning, IgnoreInstallsAndRetryGoesOnOnceItEnds) {
  recording_observer observer;
  observer.answers = {IDIGNORE};
  deployment worker(options(), observer);
  worker.run();
  EXPECT_TRUE(worker.succeeded());
  EXPECT_EQ(observer.boxes.size(), 1u);
  EXPECT_TRUE(fs::exists(folder_ / "qm_sync_ouladin.so"));

  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  recording_observer after;
  deployment again(options(), after);
  again.run();
  EXPECT_TRUE(again.succeeded());
  EXPECT_TRUE(after.boxes.empty());
}

TEST(InstallState, VersionDifferenceAndRepairCaption) {
  const struct {
    std::optional<std::string> version;
    long difference;
  } cases[] = {
      {"build 2008-03-14", 0},
      {"build 2007-11-09", 20071109 - 20080314},
      {"build 2009-01-01", 20090101 - 20080314},
      {to_ansi(kInstalledVersion), -1},
      {std::nullopt, -1},
      {"", -1},
      {"build 2008-3-14", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(version_difference(c.version), c.difference) << c.version.value_or("(none)");
}

TEST(InstallState, DefaultFolderIsUnderProgramFilesDir) {
  EXPECT_EQ(default_folder(), qm::platform::ProgramFilesFolder() + "/Qumo_Sync");
  set_string(HKEY_LOCAL_MACHINE, kWindowsKey, "ProgramFilesDir", "/opt/programs/");
  EXPECT_EQ(default_folder(), "/opt/programs/Qumo_Sync");
}

TEST(InstallState, InstalledNeedsUsedAndAnExistingPath) {
  qm::test::TempDir temp;
  EXPECT_FALSE(is_installed());
  set_dword(HKEY_CURRENT_USER, kOptions, "Used", 1);
  set_string(HKEY_CURRENT_USER, kOptions, "Path", (temp / "gone").string());
  EXPECT_FALSE(is_installed());
  set_string(HKEY_CURRENT_USER, kOptions, "Path", temp.path().string());
  EXPECT_TRUE(is_installed());
  set_dword(HKEY_CURRENT_USER, kOptions, "Used", 0);
  EXPECT_FALSE(is_installed());
}

}  // namespace
}  // namespace qm::setup::test
