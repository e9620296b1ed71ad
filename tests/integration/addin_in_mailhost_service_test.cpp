// The product as the mail client runs it: mailhost offscreen with the real
// add-in registered through regsvr32 and its real libraries, against
// qm_sync_service on loopback. The add-in synchronises when the mail client
// starts and again when its window is closed, then the process ends with
// status 0.

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../platform/child_process.h"
#include "addin_test_support.h"
#include "mailclient/mailclient.h"
#include "qm_text_field.h"
#include "service_process.h"
#include "settings.h"
#include "sync_log_path.h"
#include "temp_dir.h"
#include "win32/registry.h"

namespace {

namespace fs = std::filesystem;
using qm::test::kOptions;
using qm::test::SetOption;
using qm::service::test::run_service_command;
using qm::service::test::ServiceProcess;

constexpr char kUser[] = "10000007";
constexpr char kPassword[] = "secret7";

void AddContact(const char16_t* first, const char16_t* last, const char16_t* phone) {
  CComPtr<_Application> app = qm::mailclient::CreateApplication();
  CComQIPtr<_ContactItem> contact(app->CreateItem(olContactItem).p);
  contact->PutFirstName(CComBSTR(first));
  contact->PutLastName(CComBSTR(last));
  contact->PutMobileTelephoneNumber(CComBSTR(phone));
  contact->Save();
}

// The service's items of a database, one line each.
std::vector<std::string> ServiceItems(const fs::path& data, const char* database) {
  std::string out;
  EXPECT_EQ(run_service_command(data, {"items", "list", kUser, database}, &out), 0);
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// Reads the host's output until a run ended; the event's name, or "" when
// the output ended first.
std::string NextRunEnd(qm::test::ChildProcess& host, std::string& seen) {
  for (std::string line = host.ReadLine(); !line.empty(); line = host.ReadLine()) {
    seen += line + "\n";
    if (line == "WSYNC_FINISH" || line == "WSYNC_ERROR") return line;
  }
  return {};
}

TEST(AddinInMailhost, StartUpAndShutDownRunsSynchroniseBothWaysAndTheMailClientEndsWithStatusZero) {
  qm::test::TempDir dir;
  const fs::path data = dir / "service";
  fs::create_directories(data);
  ASSERT_EQ(run_service_command(data, {"account", "create", kUser, kPassword}), 0);
  ServiceProcess service(data);
  ASSERT_TRUE(service.started()) << service.log();

  // Registered and configured as an installation leaves it, with an
  // account whose password is remembered.
  const fs::path bin = qm::test::BinDir();
  ASSERT_EQ(qm::test::RunChild({(bin / "regsvr32").string(), "/s", (bin / "qm_sync_ouladin.so").string()}).exitCode,
            0);
  SetOption("LanguagePath", (bin / "qm_sync_language.so").string());
  SetOption("DllPath", (bin / "qm_sync_form.so").string());
  SetOption("Path", (dir / "install").string());
  SetOption("FirstUse", 0u);
  SetOption("AtStartUp", 1u);
  SetOption("AtShutDown", 1u);
  account_settings account{};
  load_settings(account);
  account.auto_save = 1;
  copy_text_field(account.user, kUser);
  copy_text_field(account.password, kPassword);
  copy_text_field(account.address, service.base_url() + "/sync");
  account.port = service.port();
  ASSERT_TRUE(store_settings(account));

  AddContact(u"Lei", u"Li", u"13800000001");
  AddContact(u"Meimei", u"Han", u"13800000002");
  qm::mailclient::CloseProfile();

  qm::test::ChildProcess host({(bin / "mailhost").string(), "--offscreen"});
  std::string seen;
  ASSERT_EQ(NextRunEnd(host, seen), "WSYNC_FINISH") << seen;
  EXPECT_EQ(ServiceItems(data, "cont").size(), 2u);

  // A change on each side before the mail client closes.
  AddContact(u"Fang", u"Wang", u"13800000003");
  qm::mailclient::CloseProfile();
  const fs::path card = dir / "zhao.vcf";
  std::ofstream(card) << "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Zhao;Lei\r\nTEL;CELL:13800000004\r\nEND:VCARD\r\n";
  ASSERT_EQ(run_service_command(data, {"items", "import", kUser, "cont", card.string()}), 0);

  host.Kill(SIGTERM);  // the user closes the main window
  const auto rest = host.Finish();
  seen += rest.out;
  EXPECT_EQ(rest.exitCode, 0) << seen << rest.err;
  EXPECT_NE(rest.out.find("WSYNC_FINISH"), std::string::npos) << seen;
  EXPECT_EQ(rest.out.find("WSYNC_ERROR"), std::string::npos) << seen;

  EXPECT_EQ(ServiceItems(data, "cont").size(), 4u);
  CComPtr<_Application> app = qm::mailclient::CreateApplication();
  EXPECT_EQ(app->GetNamespace(CComBSTR(u"MAPI"))->GetDefaultFolder(olFolderContacts)->GetItems()->GetCount(), 4);
  app.Release();
  qm::mailclient::CloseProfile();

  // Two log records, both finished, and the time of the last run.
  std::ifstream log(sync_log_path(), std::ios::binary);
  std::string records((std::istreambuf_iterator<char>(log)), {});
  ASSERT_EQ(records.size(), 2u * 148u);
  for (int i = 0; i < 2; ++i) {
    std::int32_t result = -1;
    std::memcpy(&result, records.data() + i * 148 + 8, 4);
    EXPECT_EQ(result, 0);
  }
  char last[64] = {};
  DWORD size = sizeof last;
  EXPECT_EQ(RegGetValueA(HKEY_CURRENT_USER, kOptions, "LastSyncTime", RRF_RT_REG_SZ, nullptr, last, &size),
            ERROR_SUCCESS);
}

}  // namespace
