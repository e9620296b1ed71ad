#include <QAction>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <functional>

#include "../platform/child_process.h"
#include "addin_loader.h"
#include "command_bar_view.h"
#include "host_fixture.h"
#include "mail_host.h"
#include "main_window.h"
#include "win32/registry.h"

namespace {

using qm::host::AddinFailure;
using qm::host::MailHost;
using qm::office::ControlState;

constexpr char kClassKey[] = "CLSID\\{6B1F4C1E-2D3A-4E5F-9A7B-1C2D3E4F5A6B}";

class AddinLoading : public qm::test::HostTest {
 protected:
  std::shared_ptr<ControlState> Control(MailHost& host, std::u16string_view tag) {
    auto found = host.barSet().FindControls(tag);
    return found.empty() ? nullptr : found.front();
  }
};

TEST_F(AddinLoading, RegisteredAddinConnectsBuildsItsBarAndIsDisconnectedAtExit) {
  ASSERT_EQ(RegisterTestAddin(), 0);
  EXPECT_EQ(LoadBehavior("QmTest.Addin"), 3);
  // A broken neighbour does not keep the good one from loading.
  SetDword(HKEY_CURRENT_USER, "Software\\Microsoft\\Office\\Outlook\\Addins\\Broken.Addin", "LoadBehavior", 3);
  // Not set to load at start-up: never touched.
  SetDword(HKEY_CURRENT_USER, "Software\\Microsoft\\Office\\Outlook\\Addins\\Idle.Addin", "LoadBehavior", 2);

  MailHost host;
  auto reports = host.Start();
  ASSERT_EQ(reports.size(), 2u);
  for (const auto& report : reports) {
    EXPECT_EQ(report.failure, report.prog_id == "QmTest.Addin" ? AddinFailure::None : AddinFailure::NoProgId)
        << report.prog_id;
  }
  EXPECT_EQ(host.loader()->ConnectedCount(), 1u);
  EXPECT_EQ(AddinEvents(), "connect:startup;startup;");
  EXPECT_EQ(LoadBehavior("QmTest.Addin"), 3);
  EXPECT_EQ(LoadBehavior("Broken.Addin"), 2);
  EXPECT_EQ(LoadBehavior("Idle.Addin"), 2);
  ASSERT_EQ(boxes_->Boxes().size(), 1u);
  EXPECT_NE(boxes_->Boxes()[0].text.find(u"Broken.Addin"), std::u16string::npos);

  // The bar is drawn as a tool bar; its button is clicked as a user would.
  auto* view = host.window()->commandBars();
  auto sync = Control(host, u"qmtest.sync");
  ASSERT_TRUE(sync);
  QToolButton* button = view->ButtonFor(sync.get());
  ASSERT_TRUE(button);
  EXPECT_EQ(button->text(), "Sync");
  EXPECT_FALSE(button->icon().isNull());
  EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
  QToolBar* toolBar = view->ToolBarFor(host.barSet().bars().front().get());
  ASSERT_TRUE(toolBar);
  EXPECT_EQ(toolBar->windowTitle(), "QmTest Bar");
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(AddinEvents(), "connect:startup;startup;click:qmtest.sync;");

  // The popup is a menu with the add-in's entries and group lines.
  auto popups = host.barSet().FindControls(u"", qm::office::kControlPopup);
  ASSERT_EQ(popups.size(), 1u);
  QMenu* menu = view->MenuFor(popups[0].get());
  ASSERT_TRUE(menu);
  QStringList entries;
  for (QAction* action : menu->actions()) entries << (action->isSeparator() ? "-" : action->text());
  EXPECT_EQ(entries, (QStringList{"-", "Sync now", "Settings", "Rename the button", "-", "About"}));

  // A menu entry renames the tool bar button: the change shows at once.
  auto rename = Control(host, u"qmtest.rename");
  ASSERT_TRUE(rename);
  view->ActionFor(rename.get())->trigger();
  EXPECT_EQ(view->ButtonFor(sync.get())->text(), "Renamed");
  // Hidden and disabled later, the drawing follows too.
  sync->SetEnabled(false);
  EXPECT_FALSE(view->ActionFor(sync.get())->isEnabled());
  QTest::mouseClick(view->ButtonFor(sync.get()), Qt::LeftButton);
  EXPECT_EQ(AddinEvents(), "connect:startup;startup;click:qmtest.sync;click:qmtest.rename;");

  host.Shutdown();
  EXPECT_EQ(AddinEvents(), "connect:startup;startup;click:qmtest.sync;click:qmtest.rename;beginshutdown;disconnect;");
  EXPECT_TRUE(host.barSet().bars().empty()) << "temporary bars go with the session";
}

struct FailureCase {
  const char* name;
  std::function<void(AddinLoading&)> breakIt;
  AddinFailure failure;
  const char16_t* says;  // a part of the box's text
};

TEST_F(AddinLoading, EveryFailureOnTheWayIsReportedTheAddinDisabledAndTheHostGoesOn) {
  const FailureCase cases[] = {
      {"ProgID without class id", [](AddinLoading&) { RegDeleteTreeA(HKEY_CLASSES_ROOT, "QmTest.Addin\\CLSID"); },
       AddinFailure::NoProgId, u"not registered"},
      {"class id not a class id",
       [](AddinLoading& t) { t.SetString(HKEY_CLASSES_ROOT, "QmTest.Addin\\CLSID", nullptr, "{nonsense}"); },
       AddinFailure::NoClass, u"{nonsense}"},
      {"class key missing", [](AddinLoading&) { RegDeleteTreeA(HKEY_CLASSES_ROOT, kClassKey); }, AddinFailure::NoClass,
       u"is not registered"},
      {"no module path",
       [](AddinLoading&) { RegDeleteTreeA(HKEY_CLASSES_ROOT, (std::string(kClassKey) + "\\InprocServer32").c_str()); },
       AddinFailure::NoModule, u"names no module"},
      {"module missing",
       [](AddinLoading& t) {
         t.SetString(HKEY_CLASSES_ROOT, std::string(kClassKey) + "\\InprocServer32", nullptr,
                     (t.dir_.path() / "gone.so").string());
       },
       AddinFailure::ModuleNotLoaded, u"does not exist"},
      {"module without DllGetClassObject",
       [](AddinLoading& t) {
         t.SetString(HKEY_CLASSES_ROOT, std::string(kClassKey) + "\\InprocServer32", nullptr,
                     (qm::test::BinDir() / "testlib" / "qm_test_plugin.so").string());
       },
       AddinFailure::NoExport, u"DllGetClassObject"},
      {"no class factory", [](AddinLoading& t) { t.SetAddinSetting("Fail", "factory"); }, AddinFailure::NoFactory,
       u"0x80040111"},
      {"CreateInstance fails", [](AddinLoading& t) { t.SetAddinSetting("Fail", "create"); },
       AddinFailure::CreateFailed, u"0x8007000E"},
      {"OnConnection fails", [](AddinLoading& t) { t.SetAddinSetting("Fail", "connect"); },
       AddinFailure::ConnectFailed, u"0x80004005"},
      {"OnConnection throws", [](AddinLoading& t) { t.SetAddinSetting("Fail", "throw"); },
       AddinFailure::ConnectThrew, u"refused to connect"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    ASSERT_EQ(RegisterTestAddin(), 0);
    c.breakIt(*this);
    {
      MailHost host;
      auto reports = host.Start();
      ASSERT_EQ(reports.size(), 1u);
      EXPECT_EQ(reports[0].failure, c.failure);
      auto boxes = boxes_->Boxes();
      ASSERT_EQ(boxes.size(), 1u);
      const auto& box = boxes[0];
      EXPECT_EQ(box.caption, u"Add-ins");
      EXPECT_NE(box.text.find(u"QmTest.Addin"), std::u16string::npos);
      EXPECT_NE(box.text.find(c.says), std::u16string::npos) << QString::fromStdU16String(box.text).toStdString();
      EXPECT_EQ(host.loader()->ConnectedCount(), 0u);
      EXPECT_TRUE(host.barSet().bars().empty());
      EXPECT_TRUE(host.window()->isVisible()) << "the host goes on";
      EXPECT_EQ(LoadBehavior("QmTest.Addin"), 2);
      EXPECT_EQ(AddinEvents().find("connect:"), std::string::npos);
    }
    // The next start leaves the disabled add-in alone.
    MailHost again;
    EXPECT_TRUE(again.Start().empty());
    EXPECT_EQ(boxes_->Boxes().size(), 1u);
    again.Shutdown();
    TearDown();
  }
}

TEST_F(AddinLoading, RegsvrRegistersUnregistersAndReportsFailures) {
  ASSERT_EQ(RegisterTestAddin(), 0);
  EXPECT_EQ(LoadBehavior("QmTest.Addin"), 3);
  char path[1024] = {};
  DWORD size = sizeof path;
  ASSERT_EQ(RegGetValueA(HKEY_CLASSES_ROOT, (std::string(kClassKey) + "\\InprocServer32").c_str(), nullptr,
                         RRF_RT_REG_SZ, nullptr, path, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::string(path), AddinModule());
  ASSERT_EQ(RegisterTestAddin(true), 0);
  EXPECT_EQ(LoadBehavior("QmTest.Addin"), -1);
  HKEY key = nullptr;
  EXPECT_NE(RegOpenKeyExA(HKEY_CLASSES_ROOT, kClassKey, 0, KEY_READ, &key), ERROR_SUCCESS);

  const std::string regsvr = (qm::test::BinDir() / "regsvr32").string();
  struct Case {
    std::vector<std::string> args;
    int exit;
    const char* says;
  } cases[] = {
      {{}, 1, "Usage"},
      {{"/x", AddinModule()}, 1, "Usage"},
      {{(dir_.path() / "none.so").string()}, 3, "LoadLibrary"},
      {{(qm::test::BinDir() / "testlib" / "qm_test_plugin.so").string()}, 4, "DllRegisterServer was not found"},
      {{"/u", AddinModule()}, 0, "DllUnregisterServer in"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv{regsvr};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto result = qm::test::RunChild(argv);
    EXPECT_EQ(result.exitCode, c.exit) << c.says;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    argv.insert(argv.begin() + 1, "/s");
    auto silent = qm::test::RunChild(argv);
    EXPECT_EQ(silent.exitCode, c.exit) << c.says;
    EXPECT_TRUE(silent.err.empty()) << silent.err;
  }
}

}  // namespace
