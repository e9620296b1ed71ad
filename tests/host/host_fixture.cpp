/*
 * Implements the shared host fixture. One QApplication is made for the whole process and never
 * deleted. Before each test, the mail store is pointed at a file in the test's own directory, and
 * the registry trees the tests write are removed. The message box recorder is also replaced. After
 * each test, pending events are flushed before the recorder and profile go. The helpers write and
 * read registry values under the test add-in's settings key and run regsvr32 as a child process.
 */
#include "host_fixture.h"

#include <QFont>
#include <QStyleFactory>
#include <cstdlib>

#include "../platform/child_process.h"
#include "host_texts.h"
#include "mailclient/mailclient.h"
#include "win32/registry.h"

namespace qm::test {
namespace {

// Written by SetAddinSetting and SetAddinFlag, read by AddinEvents, and removed in SetUp so
// settings never carry over between tests.
constexpr char kSettingsKey[] = "Software\\QmTestAddin";

}  // namespace

void HostTest::SetUpTestSuite() {
  // Only the first suite creates the application. argc and argv are static because QApplication
  // keeps using them for its whole lifetime.
  if (qApp) return;
  static int argc = 1;
  static char name[] = "host_tests";
  static char* argv[] = {name, nullptr};
  auto* app = new QApplication(argc, argv);
  // A fixed style and font keep drawing the same from machine to machine. Not quitting on the last
  // closed window keeps one test's closed window from ending the event loop for later tests.
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  QApplication::setFont(QFont("WenQuanYi Micro Hei", 9));
  QApplication::setQuitOnLastWindowClosed(false);
  (void)app;
}

void HostTest::SetUp() {
  qm::host::SetLanguage(qm::host::Language::English);
  // Each test gets its own profile file under dir_, overwriting any earlier value, and whatever
  // profile is still open is closed so none carries over.
  setenv("QM_MAILSTORE", (dir_.path() / "profile.db").c_str(), 1);
  qm::mailclient::CloseProfile();
  // Clears the add-in registrations, the test add-in's settings and its class registration, so
  // each test registers only what it needs.
  RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Microsoft\\Office\\Outlook\\Addins");
  RegDeleteTreeA(HKEY_CURRENT_USER, kSettingsKey);
  RegDeleteTreeA(HKEY_CLASSES_ROOT, "QmTest.Addin");
  RegDeleteTreeA(HKEY_CLASSES_ROOT, "CLSID\\{6B1F4C1E-2D3A-4E5F-9A7B-1C2D3E4F5A6B}");
  boxes_.reset();  // the old recorder puts back its handler before the new one installs itself
  boxes_ = std::make_unique<MessageBoxRecorder>();
}

void HostTest::TearDown() {
  // Pending events and deferred deletes run while the recorder still exists, so any box they raise
  // is still recorded.
  ProcessEvents();
  boxes_.reset();
  qm::mailclient::CloseProfile();
}

std::string HostTest::AddinModule() { return (BinDir() / "testlib" / "qm_test_addin.so").string(); }

int HostTest::RegisterTestAddin(bool unregister) {
  // regsvr32 is taken from the build's binary directory and run silently; "/u" is added before the
  // module path to unregister. Its exit code is the result.
  std::vector<std::string> argv{(BinDir() / "regsvr32").string(), "/s"};
  if (unregister) argv.push_back("/u");
  argv.push_back(AddinModule());
  return RunChild(argv).exitCode;
}

void HostTest::SetString(HKEY root, const std::string& key, const char* name, const std::string& value) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr), ERROR_SUCCESS);
  // The length includes the terminating NUL of the string.
  ASSERT_EQ(RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>(value.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(handle);
}

void HostTest::SetDword(HKEY root, const std::string& key, const char* name, DWORD value) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(handle, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
            ERROR_SUCCESS);
  RegCloseKey(handle);
}

void HostTest::SetAddinSetting(const char* name, const std::string& value) {
  SetString(HKEY_CURRENT_USER, kSettingsKey, name, value);
}

void HostTest::SetAddinFlag(const char* name, DWORD value) { SetDword(HKEY_CURRENT_USER, kSettingsKey, name, value); }

std::string HostTest::AddinEvents() {
  char value[4096] = {};
  DWORD size = sizeof value;
  // Reads at most 4096 bytes; a missing value or any failure gives an empty string.
  if (RegGetValueA(HKEY_CURRENT_USER, kSettingsKey, "Events", RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) {
    return {};
  }
  return value;
}

long HostTest::LoadBehavior(const std::string& progId) {
  DWORD value = 0;
  DWORD size = sizeof value;
  std::string key = "Software\\Microsoft\\Office\\Outlook\\Addins\\" + progId;
  if (RegGetValueA(HKEY_CURRENT_USER, key.c_str(), "LoadBehavior", RRF_RT_REG_DWORD, nullptr, &value, &size) !=
      ERROR_SUCCESS) {
    return -1;
  }
  return static_cast<long>(value);
}

void HostTest::ProcessEvents() {
  // Three rounds, each handling queued events and then deferred deletes. Work posted by an object
  // being deleted in one round is handled in a later round.
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace qm::test
