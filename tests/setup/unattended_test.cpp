// The installer without pages, end to end: install into a folder, the mail
// client loads the installed add-in and synchronises at start-up with the
// service, then removal leaves nothing behind.

#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "../platform/child_process.h"
#include "../service/service_process.h"
#include "qm_text_field.h"
#include "settings.h"
#include "registry_value.h"
#include "setup_fixture.h"
#include "setup_texts.h"
#include "unattended.h"
#include "win32/registry.h"

namespace qm::setup::test {
namespace {


const std::string kOptions = "Software\\Qumo\\Office Outlook";

std::string bin(const char* name) { return (qm::test::BinDir() / name).string(); }

TEST(UnattendedArguments, Table) {
  const struct {
    std::vector<std::string> args;
    bool valid, unattended, uninstall;
    std::string target;
  } cases[] = {
      {{}, true, false, false, ""},
      {{"--unattended"}, true, true, false, ""},
      {{"--unattended", "--target", "/opt/q"}, true, true, false, "/opt/q"},
      {{"--unattended", "--uninstall"}, true, true, true, ""},
      {{"--uninstall"}, false, false, true, ""},
      {{"--unattended", "--target"}, false, true, false, ""},
      {{"--unattended", "--uninstall", "--target", "/x"}, false, true, true, "/x"},
      {{"--bogus"}, false, false, false, ""},
  };
  for (const auto& c : cases) {
    const unattended_request r = parse_arguments(c.args);
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(r.valid, c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(r.unattended, c.unattended);
    EXPECT_EQ(r.uninstall, c.uninstall);
    EXPECT_EQ(r.target, c.target);
  }
}

TEST(Unattended, UninstallWithoutInstallationFails) {
  const qm::test::ChildResult result = qm::test::RunChild({bin("Setup"), "--unattended", "--uninstall"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("not installed"), std::string::npos);
}

TEST(Unattended, InstallIntoAFileFailsWithNonZeroStatus) {
  qm::test::TempDir temp;
  std::ofstream(temp / "file") << "x";
  const qm::test::ChildResult result =
      qm::test::RunChild({bin("Setup"), "--unattended", "--target", (temp / "file" / "Qumo").string()});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out.find(to_ansi(kInstallDone)), std::string::npos);
  EXPECT_EQ(result.out.find("程序安装完成!"), std::string::npos);
  EXPECT_FALSE(reg_dword(HKEY_CURRENT_USER, kOptions, "Used"));
}

TEST(Unattended, InstalledAddinSynchronisesAtStartUpInTheMailClientThenUninstallLeavesNothing) {
  qm::test::TempDir temp;
  const fs::path target = temp / "Programs" / "Qumo_Sync";
  const std::string user = "10000001";
  const std::string password = "secret1";
  fs::create_directories(temp / "service");
  ASSERT_EQ(qm::service::test::run_service_command(temp / "service", {"account", "create", user, password}), 0);
  qm::service::test::ServiceProcess service(temp / "service");
  ASSERT_TRUE(service.started());

  setenv("QM_MAILSTORE", (temp / "profile.db").c_str(), 1);
  std::ofstream(temp / "contact.vcf", std::ios::binary)
      << "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Installed;Ada\r\nTEL;CELL:13800000001\r\nEND:VCARD\r\n";
  ASSERT_EQ(qm::test::RunChild({bin("qm_mailstore"), "import", "contacts", (temp / "contact.vcf").string()}).exitCode, 0);

  const qm::test::ChildResult install =
      qm::test::RunChild({bin("Setup"), "--unattended", "--target", target.string()});
  ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
  EXPECT_NE(install.out.find("[ 50%]"), std::string::npos);
  EXPECT_NE(install.out.find("[100%] 程序安装完成!"), std::string::npos);
  for (const std::string& name : kInstalledFiles) EXPECT_TRUE(fs::exists(target / name)) << name;
  EXPECT_EQ(read_file(target / "qm_sync_ouladin.so"), read_file(qm::test::BinDir() / "qm_sync_ouladin.so"));

  // The user's account, remembered, and a synchronisation at start-up.
  set_dword(HKEY_CURRENT_USER, kOptions, "FirstUse", 0);
  set_dword(HKEY_CURRENT_USER, kOptions, "AtStartUp", 1);
  account_settings account{};
  load_settings(account);
  account.auto_save = 1;
  copy_text_field(account.user, user.c_str());
  copy_text_field(account.password, password.c_str());
  copy_text_field(account.address, (service.base_url() + "/sync").c_str());
  account.port = service.port();
  ASSERT_TRUE(store_settings(account));
  {
    qm::test::ChildProcess host({bin("mailhost"), "--offscreen"});
    std::string seen;
    std::string line;
    for (line = host.ReadLine(); !line.empty() && line != "mailhost: ready"; line = host.ReadLine()) seen += line + "\n";
    ASSERT_EQ(line, "mailhost: ready") << seen;
    // The start-up run of the installed add-in reaches the service.
    for (line = host.ReadLine(); !line.empty() && line != "WSYNC_FINISH" && line != "WSYNC_ERROR";
         line = host.ReadLine())
      seen += line + "\n";
    EXPECT_EQ(line, "WSYNC_FINISH") << seen;
    std::string items;
    EXPECT_EQ(qm::service::test::run_service_command(temp / "service", {"items", "list", user, "cont"}, &items), 0);
    EXPECT_NE(items.find("Installed;Ada"), std::string::npos) << items;
    // The add-in and its libraries came from the installation folder.
    const std::string maps = read_file("/proc/" + std::to_string(host.pid()) + "/maps");
    EXPECT_NE(maps.find((target / "qm_sync_ouladin.so").string()), std::string::npos);
    EXPECT_NE(maps.find((target / "qm_sync_form.so").string()), std::string::npos);
    EXPECT_NE(maps.find((target / "qm_sync_language.so").string()), std::string::npos);
    host.Kill(SIGTERM);
    const qm::test::ChildResult ended = host.Finish();
    EXPECT_EQ(ended.exitCode, 0) << ended.err;
  }

  const qm::test::ChildResult removal = qm::test::RunChild({bin("Setup"), "--unattended", "--uninstall"});
  ASSERT_EQ(removal.exitCode, 0) << removal.out << removal.err;
  EXPECT_NE(removal.out.find("程序御载完成!"), std::string::npos);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(fs::exists(target.parent_path()));
  EXPECT_EQ(reg_dword(HKEY_CURRENT_USER, kOptions, "Used"), 0u);
  EXPECT_FALSE(key_exists(HKEY_LOCAL_MACHINE, kUninstallKey));
  EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, kAddinKey));
  EXPECT_FALSE(key_exists(HKEY_CLASSES_ROOT, std::string("CLSID\\") + kClassId));
  EXPECT_FALSE(key_exists(HKEY_CLASSES_ROOT, "Tarsel.Addin"));
}

}  // namespace
}  // namespace qm::setup::test
