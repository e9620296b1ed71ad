// The real add-in, registered with regsvr32 and loaded by the stand-in mail
// client from the registry, with the tests' recording user-interface
// library or the real one.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <fstream>

#include "../host/host_fixture.h"
#include "../platform/child_process.h"
#include "addin_test_support.h"
#include "com/class_factory.h"
#include "item_text.h"
#include "mail_host.h"
#include "qm_service_hosts.h"
#include "mailclient/mailclient.h"
#include "main_window.h"
#include "office/extensibility.h"
#include "ui_recorder/test_ui_library.h"
#include "win32/clipboard.h"
#include "win32/global_memory.h"
#include "win32/module.h"
#include "win32/process.h"
#include "win32/window.h"

namespace {

using qm::host::MailHost;
using qm::office::ControlState;
using qm::test::SetOption;
using qm::test::WideText;

const std::u16string kConfirm = u"你确定要进行同步吗?";

class AddinInHost : public qm::test::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    previous_exit_ = qm::platform::SetExitProcessHandler([this](UINT code) { exits_.push_back(static_cast<int>(code)); });
    ASSERT_EQ(RegisterAddin(), 0);
  }
  void TearDown() override {
    qm::platform::SetExitProcessHandler(previous_exit_);
    HostTest::TearDown();
  }

  static std::string Module() { return (qm::test::BinDir() / "qm_sync_ouladin.so").string(); }
  int RegisterAddin(bool unregister = false) {
    std::vector<std::string> argv{(qm::test::BinDir() / "regsvr32").string(), "/s"};
    if (unregister) argv.push_back("/u");
    argv.push_back(Module());
    return qm::test::RunChild(argv).exitCode;
  }

  // The add-in's bar after the host started.
  static std::shared_ptr<qm::office::BarState> Bar(MailHost& host) { return host.barSet().Find(u"Qumo 2008"); }
  static std::vector<std::shared_ptr<ControlState>> Menu(MailHost& host) {
    return Bar(host)->controls()->controls()[1]->popup_controls()->controls();
  }
  static std::shared_ptr<ControlState> ToolbarButton(MailHost& host) {
    return Bar(host)->controls()->controls()[0];
  }

  std::vector<std::u16string> BoxTexts() const {
    std::vector<std::u16string> texts;
    for (const auto& box : boxes_->Boxes()) texts.push_back(box.text);
    return texts;
  }

  std::vector<int> exits_;
  qm::platform::ExitProcessHandler previous_exit_;
};

TEST_F(AddinInHost, ToolbarAndMenuAreBuiltAsTheTableSays) {
  qm::test::InstallOptions(qm::test::TestUiLibrary().string());
  MailHost host;
  host.Start();
  ASSERT_TRUE(Bar(host));
  ASSERT_EQ(Bar(host)->controls()->controls().size(), 2u);
  const auto toolbar = ToolbarButton(host);
  EXPECT_EQ(toolbar->type(), 1);
  EXPECT_EQ(toolbar->tooltip(), u"quick synchronization");
  EXPECT_EQ(toolbar->tag(), u"quick synchronization");
  EXPECT_TRUE(toolbar->caption().empty());
  EXPECT_FALSE(toolbar->face().empty());
  EXPECT_TRUE(toolbar->temporary());
  const auto popup = Bar(host)->controls()->controls()[1];
  EXPECT_EQ(popup->type(), 10);
  EXPECT_EQ(popup->caption(), u"QUMO");
  EXPECT_FALSE(popup->begin_group());
  const auto menu = Menu(host);
  const std::u16string captions[] = {u"Sync", u"Navigation", u"Configer", u"Log",
                                     u"Reigster", u"Share friends", u"Help", u"About"};
  const int tooltips[] = {30, 31, 32, 33, 35, 38, 36, 37};
  const bool groups[] = {true, false, true, false, false, false, true, false};
  const bool faces[] = {true, true, true, true, false, false, true, false};
  ASSERT_EQ(menu.size(), 8u);
  for (std::size_t i = 0; i < menu.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(menu[i]->caption(), captions[i]);
    EXPECT_EQ(menu[i]->tooltip(), WideText(1, tooltips[i]));
    EXPECT_EQ(menu[i]->tag(), captions[i]);
    EXPECT_EQ(menu[i]->begin_group(), groups[i]);
    EXPECT_EQ(menu[i]->style(), 3);
    EXPECT_TRUE(menu[i]->visible() && menu[i]->enabled() && menu[i]->temporary());
    EXPECT_EQ(!menu[i]->face().empty(), faces[i]);
  }
  // A face's background is transparent, the picture's middle is not.
  const auto& face = menu[0]->face();
  ASSERT_EQ(face.width, 16);
  EXPECT_EQ(face.at(0, 0) >> 24, 0u);
  EXPECT_TRUE(BoxTexts().empty());
}

class AddinLanguage : public AddinInHost, public testing::WithParamInterface<int> {};

TEST_P(AddinLanguage, CaptionsFollowLanguageCode) {
  qm::test::InstallOptions(qm::test::TestUiLibrary().string());
  const int code = GetParam();
  if (code >= 0) SetOption("LanguageCode", static_cast<std::uint32_t>(code));
  const int language = code == 1033 ? 0 : 1;
  MailHost host;
  host.Start();
  ASSERT_TRUE(Bar(host));
  const auto menu = Menu(host);
  ASSERT_EQ(menu.size(), 8u);
  const int captions[] = {22, 23, 24, 25, 26, 29, 27, 28};
  for (std::size_t i = 0; i < menu.size(); ++i) EXPECT_EQ(menu[i]->caption(), WideText(language, captions[i]));
  EXPECT_EQ(ToolbarButton(host)->tooltip(), WideText(language, 34));
  EXPECT_NE(WideText(0, 22), WideText(1, 22));
}

INSTANTIATE_TEST_SUITE_P(Codes, AddinLanguage, testing::Values(-1, 1033, 2052));

TEST_F(AddinInHost, FirstUseOpensTheWizardOnceBeforeTheToolbar) {
  qm::test::InstallOptions(qm::test::TestUiLibrary().string());
  SetOption("FirstUse", 1u);
  qm::test::TestUi ui;
  ui.Clear();
  MailHost host;
  host.Start();
  const auto calls = ui.Calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0], "SetNavigation");
  EXPECT_EQ(calls[1], "SetQumoWindow 0 1 data");
  EXPECT_EQ(qm::test::OptionDword("FirstUse"), 0);
  EXPECT_TRUE(Bar(host));
}

TEST_F(AddinInHost, WithoutFirstUseNoWizardOpens) {
  qm::test::InstallOptions(qm::test::TestUiLibrary().string());
  SetOption("FirstUse", 0u);
  qm::test::TestUi ui;
  ui.Clear();
  MailHost host;
  host.Start();
  EXPECT_EQ(ui.Calls(), std::vector<std::string>{"SetNavigation"});
  EXPECT_TRUE(Bar(host));
}

TEST_F(AddinInHost, WithoutItsLibrariesTheAddinStaysLoadedWithoutToolbar) {
  MailHost host;
  const auto reports = host.Start();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].failure, qm::host::AddinFailure::None);
  EXPECT_FALSE(Bar(host));
  EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{u"dll file 'language.dll' load failure!"});
}

TEST_F(AddinInHost, TheToolbarButtonAndTheFirstMenuEntryDoTheSame) {
  qm::test::InstallOptions(qm::test::TestUiLibrary().string());
  MailHost host;
  host.Start();
  ASSERT_TRUE(Bar(host));
  // Cancelled: only the question. Confirmed with no account: the run is
  // refused with "Account Illegal".
  boxes_->Answer(IDCANCEL);
  ASSERT_TRUE(ToolbarButton(host)->Click());
  boxes_->Answer(IDCANCEL);
  ASSERT_TRUE(Menu(host)[0]->Click());
  boxes_->Answer(IDOK);
  ASSERT_TRUE(ToolbarButton(host)->Click());
  boxes_->Answer(IDOK);
  ASSERT_TRUE(Menu(host)[0]->Click());
  const auto boxes = boxes_->Boxes();
  const std::vector<std::u16string> expected = {kConfirm, kConfirm, kConfirm, u"Account Illegal", kConfirm,
                                                u"Account Illegal"};
  EXPECT_EQ(BoxTexts(), expected);
  ASSERT_EQ(boxes.size(), expected.size());
  EXPECT_EQ(boxes[0].caption, u"提示");
  EXPECT_EQ(boxes[0].type & MB_TYPEMASK, MB_OKCANCEL);
}

TEST_F(AddinInHost, MenuEntriesOpenTheirWindowsAndPages) {
  qm::test::InstallOptions(qm::test::TestUiLibrary().string());
  const std::string help = (dir_.path() / "qm_sync_help.html").string();
  MailHost host;
  host.Start();
  ASSERT_TRUE(Bar(host));
  qm::test::TestUi ui;
  qm::test::ShellExecuteRecorder shell;
  ui.Clear();
  const auto menu = Menu(host);
  for (std::size_t i : {1, 2, 3, 7}) ASSERT_TRUE(menu[i]->Click());
  EXPECT_EQ(ui.Calls(), (std::vector<std::string>{"SetQumoWindow 0 1 data", "SetQumoWindow 1 1 data",
                                                   "SetQumoWindow 3 1", "SetQumoWindow 4 1"}));
  ASSERT_TRUE(menu[4]->Click());  // registration page
  ASSERT_TRUE(menu[6]->Click());  // help: no "HelpPath"
  EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{u"找不到帮助文件"});
  SetOption("HelpPath", help);
  ASSERT_TRUE(menu[6]->Click());  // the file is missing: nothing
  std::ofstream(help) << "<html></html>";
  ASSERT_TRUE(menu[6]->Click());
  const auto requests = shell.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].file, "http://" QM_WEB_HOST "/register.htm");
  EXPECT_EQ(requests[0].show_command, 5);
  EXPECT_EQ(requests[1].file, help);
  EXPECT_EQ(requests[1].show_command, 1);
  EXPECT_EQ(boxes_->Boxes().size(), 1u);
}

TEST_F(AddinInHost, RecommendingFiveContactsOfWhichTwoLackAnAddressOffersThree) {
  qm::test::InstallOptions(qm::test::TestUiLibrary().string());
  {
    CComPtr<_Application> app = qm::mailclient::CreateApplication();
    const char16_t* addresses[] = {u"a@example.org", u"", u"c@example.org", u"", u"e@example.org"};
    for (const char16_t* address : addresses) {
      CComQIPtr<_ContactItem> contact(app->CreateItem(olContactItem).p);
      contact->PutFullName(CComBSTR(std::u16string(u"Friend ") + address));
      contact->PutEmail1Address(CComBSTR(address));
      contact->Save();
    }
  }
  MailHost host;
  host.Start();
  ASSERT_TRUE(Bar(host));
  qm::test::TestUi ui;
  ui.Clear();
  ASSERT_TRUE(Menu(host)[5]->Click());
  EXPECT_EQ(ui.Contacts(),
            "3/5: a@example.org Friend a@example.org; c@example.org Friend c@example.org; e@example.org Friend "
            "e@example.org;");
}

TEST_F(AddinInHost, ClosingWithoutShutDownRunEndsTheProcessAtOnce) {
  qm::test::InstallOptions(qm::test::TestUiLibrary().string());
  SetOption("AtShutDown", 0u);
  MailHost host;
  host.Start();
  ASSERT_TRUE(Bar(host));
  HWND window = host.window()->handle();
  ASSERT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(SendMessageW(window, WM_CLOSE, 0, 0), 0);
  EXPECT_EQ(exits_, std::vector<int>{0});
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_TRUE(IsWindow(window));  // the close never reached the mail client
}

TEST_F(AddinInHost, DisconnectingEndsTheProcessAndTextOnTheClipboardSurvives) {
  qm::test::InstallOptions(qm::test::TestUiLibrary().string());
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, 6);
  std::memcpy(GlobalLock(text), "hello", 6);
  GlobalUnlock(text);
  SetClipboardData(CF_TEXT, text);
  CloseClipboard();
  MailHost host;
  host.Start();
  ASSERT_TRUE(Bar(host));
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE kept = GetClipboardData(CF_TEXT);
  ASSERT_NE(kept, nullptr);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(kept)), "hello");
  GlobalUnlock(kept);
  CloseClipboard();
  EXPECT_TRUE(exits_.empty());
  host.Shutdown();
  EXPECT_EQ(exits_, std::vector<int>{0});
}

// Calls on the add-in object itself, on an application with no explorer.
TEST_F(AddinInHost, WithoutAnExplorerNoToolbarAndTheOtherEventsAreNotImplemented) {
  qm::test::InstallOptions(qm::test::TestUiLibrary().string());
  HMODULE module = LoadLibraryA(Module().c_str());
  ASSERT_NE(module, nullptr);
  auto get_class = reinterpret_cast<DllGetClassObjectFunction>(GetProcAddress(module, "DllGetClassObject"));
  ASSERT_NE(get_class, nullptr);
  const CLSID addin_class = {0xC704648D, 0x6030, 0x47E9, {0xAD, 0xBA, 0x1E, 0x13, 0xB6, 0xA7, 0x84, 0xAE}};
  CComPtr<IClassFactory> factory;
  ASSERT_EQ(get_class(addin_class, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  CComPtr<_IDTExtensibility2> addin;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID__IDTExtensibility2, reinterpret_cast<void**>(&addin)), S_OK);
  CComPtr<_Application> app = qm::mailclient::CreateApplication();
  EXPECT_EQ(addin->OnConnection(app, ext_cm_Startup, nullptr, nullptr), S_OK);
  EXPECT_EQ(addin->OnStartupComplete(nullptr), static_cast<HRESULT>(0x80004001u));
  EXPECT_EQ(addin->OnAddInsUpdate(nullptr), E_NOTIMPL);
  EXPECT_EQ(addin->OnBeginShutdown(nullptr), E_NOTIMPL);
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_EQ(addin->OnDisconnection(ext_dm_UserClosed, nullptr), S_OK);
  EXPECT_EQ(exits_, std::vector<int>{0});
}

// The real user-interface library, offscreen: the menu opens its windows.
TEST_F(AddinInHost, WithTheRealLibraryTheLogEntryShowsTheLogViewer) {
  qm::test::InstallOptions(qm::test::FormLibrary());
  MailHost host;
  host.Start();
  ASSERT_TRUE(Bar(host));
  EXPECT_TRUE(BoxTexts().empty());
  ASSERT_TRUE(Menu(host)[3]->Click());
  bool shown = false;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    shown = shown || (widget->objectName() == "SyncLog" && widget->isVisible());
  }
  EXPECT_TRUE(shown);
}

// First use with the real library: the wizard is up when the mail client is.
TEST_F(AddinInHost, FirstUseWithTheRealLibraryShowsTheWizard) {
  qm::test::InstallOptions(qm::test::FormLibrary());
  SetOption("FirstUse", 1u);
  MailHost host;
  host.Start();
  ASSERT_TRUE(Bar(host));
  bool shown = false;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    shown = shown || (widget->objectName() == "Form4" && widget->isVisible());
  }
  EXPECT_TRUE(shown);
  EXPECT_EQ(qm::test::OptionDword("FirstUse"), 0);
  EXPECT_TRUE(BoxTexts().empty());
}

}  // namespace
