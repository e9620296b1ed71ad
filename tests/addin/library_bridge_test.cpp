/*
 * Tests how the add-in binds its language library and its user-interface library from the options,
 * and how calls and run events then reach the bound library. Each test resets the bindings,
 * installs options naming the libraries and binds, and where needed hands over the navigation
 * block. The test UI library records the calls it receives, and MessageBoxRecorder captures every
 * box shown. Runs are built with a store factory that creates no store, so their event handlers
 * can be driven directly without a mail client or database.
 */
#include <gtest/gtest.h>

#include <memory>

#include "addin_state.h"
#include "addin_test_support.h"
#include "host_recorders.h"
#include "library_bridge.h"
#include "pc_sync_kinds.h"
#include "temp_dir.h"
#include "ui_recorder/test_ui_library.h"
#include "wsync_counters.h"
#include "wsync_events.h"
#include "wsync_handle.h"

namespace {

using qm::test::InstallOptions;
using qm::test::SetOption;
using qm::test::TestUiLibrary;
using qm::test::Text;

class LibraryBridgeTest : public testing::Test {
 protected:
  // Bindings are process-wide, so each test starts from none.
  void SetUp() override { reset_bindings(); }

  std::vector<std::u16string> BoxTexts() const {
    std::vector<std::u16string> texts;
    for (const auto& box : boxes_.Boxes()) texts.push_back(box.text);
    return texts;
  }

  qm::test::MessageBoxRecorder boxes_;
};

std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

TEST_F(LibraryBridgeTest, EachMissingPieceStopsTheBindingWithItsMessage) {
  struct Case {
    const char* name;
    std::function<void()> install;
    std::u16string message;
  };
  // The cases follow binding's order of checks: the language path, its string function, the UI
  // library path, then loading that library. Each case installs only enough options to reach the
  // step it tests.
  const Case cases[] = {
      {"no language path", [] {}, u"dll file 'language.dll' load failure!"},
      {"language library without GetString",
       [] { SetOption("LanguagePath", TestUiLibrary().string()); },
       u"function GetLanguageString() load failure!"},
      {"no UI library path", [] { SetOption("LanguagePath", qm::test::LanguageLibrary()); },
       qm::test::WideText(1, 48)},
      {"UI library that does not load",
       [] { InstallOptions((qm::test::BinDir() / "no_such_library.so").string()); },
       qm::test::WideText(1, 49)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes every option, so a case sees only what its install step writes.
    RegDeleteTreeA(HKEY_CURRENT_USER, qm::test::kOptions);
    reset_bindings();
    qm::test::MessageBoxRecorder boxes;
    c.install();
    EXPECT_FALSE(bind_libraries());
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, c.message);
    // Binding failures are shown without a caption, unlike the missing entry point errors in the
    // next test.
    EXPECT_FALSE(boxes.Boxes()[0].caption_given);
  }
  // Language 1, row 48 is the English text shown when the UI library path is absent.
  EXPECT_EQ(Wide("file not exists"), qm::test::WideText(1, 48));
}

TEST_F(LibraryBridgeTest, AMissingEntryPointIsReportedOnceThenAtEveryUseWhileTheOthersWork) {
  // TestUiLibrary(true) is built without SetSyncBar. Binding still succeeds, reports the missing
  // function once, and leaves that slot null.
  InstallOptions(TestUiLibrary(true).string());
  qm::test::TestUi ui(true);
  ASSERT_TRUE(bind_libraries());
  ASSERT_EQ(BoxTexts(), std::vector<std::u16string>{u"DLL文件已损坏\r\nSetSyncBar"});
  EXPECT_EQ(bound().set_sync_bar, nullptr);
  ASSERT_NE(bound().set_sync_network, nullptr);

  // Each call through the missing slot shows its own error box, with caption Error and an error
  // icon, making three boxes with the binding's. The set_sync_network call still reaches the
  // library and is the only call it records.
  addin_run_ui().set_sync_bar(0, "abc");
  addin_run_ui().set_sync_network(1);
  addin_run_ui().set_sync_bar(10, "def");
  const auto boxes = boxes_.Boxes();
  ASSERT_EQ(boxes.size(), 3u);
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(boxes[i].text, u"function \"SetSyncBar()\" load failure!");
    EXPECT_EQ(boxes[i].caption, u"Error");
    EXPECT_EQ(boxes[i].type & MB_ICONMASK, MB_ICONERROR);
  }
  EXPECT_EQ(ui.Calls(), std::vector<std::string>{"SetSyncNetwork 1"});
}

TEST_F(LibraryBridgeTest, TheCallbackBlockCarriesTheAddinsFunctionsAndGetsTheLibrarysRunFinished) {
  InstallOptions(TestUiLibrary().string());
  qm::test::TestUi ui;
  ASSERT_TRUE(bind_libraries());
  ASSERT_TRUE(hand_over_navigation());
  ui_navigation* block = ui.Navigation();
  // The library receives the add-in's own block, holding the add-in's callbacks, the bound string
  // function and a pointer to the shared language index, so the library sees any later change of
  // language_index.
  ASSERT_EQ(block, &navigation_block());
  EXPECT_NE(block->start_run, nullptr);
  EXPECT_NE(block->registration_done, nullptr);
  EXPECT_NE(block->save_settings, nullptr);
  EXPECT_NE(block->send_invitations, nullptr);
  EXPECT_EQ(block->get_string, bound().get_string);
  EXPECT_EQ(block->language, &addin().language_index);
  // Reserved slots are expected zeroed.
  for (void* reserved : block->reserved) EXPECT_EQ(reserved, nullptr);
  ASSERT_NE(block->run_finished, nullptr);

  ui.Clear();
  // run_finished called from the add-in's side goes to the function the library put in the block.
  addin_run_ui().run_finished(1, 0);
  EXPECT_EQ(ui.Calls(), std::vector<std::string>{"run_finished 1 0"});

  // A library that refuses the block makes hand_over_navigation report false; the flag is reset so
  // the recorder is left accepting.
  ui.RefuseNavigation(true);
  EXPECT_FALSE(hand_over_navigation());
  ui.RefuseNavigation(false);
}

TEST_F(LibraryBridgeTest, LanguageTextsFollowTheLanguageIndexAndAreEmptyWithoutTheLibrary) {
  // Before any binding, every row is empty.
  EXPECT_EQ(language_text(22), "");
  InstallOptions(TestUiLibrary().string());
  ASSERT_TRUE(bind_libraries());
  addin().language_index = 1;
  EXPECT_EQ(language_text(22), "Sync");
  addin().language_index = 0;
  EXPECT_EQ(language_text(22), Text(0, 22));
  EXPECT_NE(Text(0, 22), "Sync");
  // A row past the table's end gives an empty text, not a failure.
  EXPECT_EQ(language_text(100000), "");
  // Restored because addin() state is shared with the tests that follow.
  addin().language_index = 1;
}

// A general run's events as its status handler passes them on, through the
// bound library.
TEST_F(LibraryBridgeTest, AGeneralRunsEventsReachTheLibraryAsProgressTexts) {
  InstallOptions(TestUiLibrary().string());
  qm::test::TestUi ui;
  ASSERT_TRUE(bind_libraries());
  ASSERT_TRUE(hand_over_navigation());
  ui.Clear();
  // A factory that creates no store, so the run never touches a database and only its event
  // handling is exercised.
  class no_stores : public pc_sync_store_factory {
    std::unique_ptr<ws_db_adapter> create(pc_sync_store_kind, void*) override { return nullptr; }
    std::string client_version(const ws_db_adapter&) override { return {}; }
  } stores;
  pc_sync_general run(nullptr, nullptr, addin_run_ui(), stores);
  run.set_trace(nullptr);
  wsync_counter_block local;
  local.adds = 3;
  local.replaces = 1;
  wsync_counter_block server;
  server.deletes = 2;
  run.on_event(WSYNC_INIT, 0);
  run.on_event(WSYNC_CREDED, 0);
  run.on_event(WSYNC_SEND, 0);
  run.on_event(WSYNC_RECV, 0);
  // Local counts of 3 adds plus 1 replace show as updata: 4 in the first half of the content text,
  // and server counts of 2 deletes as updata: 2 in the second; the other half prints (null).
  run.on_event(WSYNC_LOCAL_COUNTS, reinterpret_cast<LPARAM>(&local));
  run.on_event(WSYNC_SERVER_COUNTS, reinterpret_cast<LPARAM>(&server));
  const std::vector<std::string> expected = {
      "SetQumoWindow 2 1",
      "SetSyncNetwork 0",
      "SetSyncBar 10 " + Text(1, 42),
      "SetSyncBar 0 " + Text(1, 43),
      "SetSyncBar 0 " + Text(1, 44),
      "SetSyncNetwork 0",
      "SetSyncBar 0 " + Text(1, 45),
      "SetSyncNetwork 1",
      "SetSyncContent updata: 4 | (null)",
      "SetSyncContent (null) | updata: 2",
  };
  EXPECT_EQ(ui.Calls(), expected);
  EXPECT_TRUE(boxes_.Boxes().empty());
}

// The wizard's runs and the background run through the bound library: the
// counters, the library's run-finished callback, the background run's box.
TEST_F(LibraryBridgeTest, WizardAndBackgroundRunsReportThroughTheLibrary) {
  InstallOptions(TestUiLibrary().string());
  qm::test::TestUi ui;
  ASSERT_TRUE(bind_libraries());
  ASSERT_TRUE(hand_over_navigation());
  class no_stores : public pc_sync_store_factory {
    std::unique_ptr<ws_db_adapter> create(pc_sync_store_kind, void*) override { return nullptr; }
    std::string client_version(const ws_db_adapter&) override { return {}; }
  } stores;
  // Builds a heap handle whose last error is the given code, passed as the error event's
  // parameter.
  auto failed_handle = [](std::uint32_t code) {
    auto* handle = new wsync_handle();
    handle->set_last_error(code);
    return reinterpret_cast<LPARAM>(handle);
  };
  wsync_counter_block counts;
  counts.adds = 2;
  struct Case {
    const char* name;
    std::unique_ptr<pc_sync> run;
    std::vector<std::string> finished;
    std::vector<std::string> failed;
  };
  Case cases[] = {
      {"backup", std::make_unique<pc_sync_backup>(nullptr, nullptr, addin_run_ui(), stores),
       {"SetSyncContent updata: 2 | (null)", "run_finished 0 0"},
       {"run_finished 0 1"}},
      {"restore", std::make_unique<pc_sync_comeback>(nullptr, nullptr, addin_run_ui(), stores),
       {"SetSyncContent updata: 2 | (null)", "run_finished 1 0"},
       {"run_finished 1 1"}},
      {"background", std::make_unique<pc_sync_background>(nullptr, nullptr, addin_run_ui(), stores), {}, {}},
  };
  // For each kind, a finish after local counts of 2 adds, then an error with code 0xF3010000.
  // Backup and restore pass the counts on and report run_finished with their kind (0 and 1) and 0,
  // then 1 on failure. The background run makes no library call at all.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.run->set_trace(nullptr);
    ui.Clear();
    c.run->on_event(WSYNC_LOCAL_COUNTS, reinterpret_cast<LPARAM>(&counts));
    c.run->on_event(WSYNC_FINISH, reinterpret_cast<LPARAM>(new wsync_handle()));
    EXPECT_EQ(ui.Calls(), c.finished);
    ui.Clear();
    const std::size_t boxes_before = boxes_.Boxes().size();
    c.run->on_event(WSYNC_ERROR, failed_handle(0xF3010000));
    EXPECT_EQ(ui.Calls(), c.failed);
    ASSERT_EQ(boxes_.Boxes().size(), boxes_before + 1);
    const auto box = boxes_.Boxes().back();
    // Only the background run shows its own captioned box, with the code in lowercase hex; the
    // wizard runs show the same uncaptioned text that error_text_for gives.
    if (std::string(c.name) == "background") {
      EXPECT_EQ(box.caption, u"Qumo-Sync OfficeOutlook");
      EXPECT_NE(box.text.find(u"f3010000"), std::u16string::npos);
    } else {
      EXPECT_EQ(box.text, u"Account Illegal");
    }
  }
}

}  // namespace
