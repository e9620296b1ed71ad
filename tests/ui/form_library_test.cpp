/*
 * Tests qm_sync_form.so through the one form_harness that FormLibraryTest keeps for the whole
 * process. Its first navigation builds the SyncForm, SyncLog and AboutBox windows, and they
 * persist from test to test. Tests find windows and controls by object name and check the
 * library's exported data cells, captions drawn from the language table, calls that must change
 * nothing, hide-on-close, and pixel geometry. SetUp sets the language int back to 1 before each
 * test, but visibility and texts left by one test carry into the next.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QStyle>
#include <QThread>

#include "library_fixture.h"
#include "ui_test_support.h"
#include "win32/module.h"

namespace {

using qm::test::FormLibraryTest;
using qm::test::LanguageRow;

// The object names of the three top-level windows. Tests that visit every window loop over this
// list.
constexpr const char* kWindows[] = {"SyncForm", "SyncLog", "AboutBox"};

TEST_F(FormLibraryTest, WindowsExistOnTheCallersThreadAndInTheDataCells) {
  // Exports are looked up on this handle. Each "_Name" export is a cell that holds a QWidget*, so
  // the test reads through the pointer and compares the result with the window found by name.
  HMODULE library = LoadLibraryA((qm::test::BinDir() / "qm_sync_form.so").c_str());
  ASSERT_NE(library, nullptr);
  struct Cell {
    const char* export_name;
    const char* window;
  };
  for (const Cell& cell : {Cell{"_SyncForm", "SyncForm"}, Cell{"_SyncLog", "SyncLog"}, Cell{"_AboutBox", "AboutBox"}}) {
    QWidget* window = Window(cell.window);
    ASSERT_NE(window, nullptr) << cell.window;
    EXPECT_EQ(window->thread(), QThread::currentThread()) << cell.window;
    auto* exported = reinterpret_cast<QWidget**>(GetProcAddress(library, cell.export_name));
    ASSERT_NE(exported, nullptr) << cell.export_name;
    EXPECT_EQ(*exported, window) << cell.export_name;
  }
  // __LanguageIndex must hold the address of the harness's own language int, so writing
  // Library().language() changes the language the library uses. __GetLanguageString must hold the
  // harness's get_string.
  auto* language_cell = reinterpret_cast<int**>(GetProcAddress(library, "__LanguageIndex"));
  ASSERT_NE(language_cell, nullptr);
  EXPECT_EQ(*language_cell, &Library().language());
  auto* string_cell = reinterpret_cast<GetStringFunction*>(GetProcAddress(library, "__GetLanguageString"));
  ASSERT_NE(string_cell, nullptr);
  EXPECT_EQ(*string_cell, Library().get_string);
  EXPECT_EQ(qApp->topLevelWidgets().size() >= 3, true);
}

TEST_F(FormLibraryTest, NavigationWritesRunFinishedAndTheHostsApplicationIsUsed) {
  // run_finished must be filled in after navigation. Equal object names for the QApplication and
  // QCoreApplication instances show the library uses the host's single application object. Each
  // window is also checked for the fusion style.
  EXPECT_NE(Library().block().run_finished, nullptr);
  Library().block().run_finished(RUN_BACKUP, 0);  // without a wizard it changes nothing
  EXPECT_EQ(QApplication::instance()->objectName(), QCoreApplication::instance()->objectName());
  for (const char* name : kWindows) EXPECT_EQ(Window(name)->style()->name(), QStringLiteral("fusion")) << name;
}

TEST_F(FormLibraryTest, CaptionsComeFromTheLanguageTable) {
  struct Caption {
    const char* window;
    const char* control;  // null: the window's caption
    int row;
  };
  // A null control means the window title. Each expected text is row `row` of language 1, with
  // CRLF turned into LF before comparing, because the shown text has bare newlines.
  const Caption captions[] = {
      {"SyncForm", nullptr, 122},     {"SyncForm", "Label3", 148},    {"SyncForm", "StaticText2", 123},
      {"SyncForm", "StaticText3", 124}, {"SyncForm", "StaticText4", 125}, {"SyncForm", "StatusBar1Panel0", 126},
      {"SyncLog", nullptr, 127},      {"AboutBox", "StaticText1", 98},
  };
  for (const Caption& c : captions) {
    QString shown = c.control ? LabelText(c.window, c.control) : Window(c.window)->windowTitle();
    QString expected = LanguageRow(1, c.row);
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(shown, expected) << c.window << "." << (c.control ? c.control : "caption");
  }
  // These texts are checked against literal strings, not language-table rows.
  EXPECT_EQ(ButtonText("SyncLog", "Button1"), "next");
  EXPECT_EQ(ButtonText("SyncLog", "Button2"), "pre");
  struct MenuText {
    const char* name;
    const char* text;
  };
  for (const MenuText& m : {MenuText{"N2", "Export text"}, MenuText{"N4", "Exit"}, MenuText{"N5", "Clear"},
                            MenuText{"N6", "Refurbish"}}) {
    QAction* action = Window("SyncLog")->findChild<QAction*>(m.name);
    ASSERT_NE(action, nullptr) << m.name;
    EXPECT_EQ(action->text(), m.text);
  }
  EXPECT_EQ(Window("AboutBox")->windowTitle(), "Qumo 2008");
  EXPECT_EQ(LabelText("AboutBox", "ProductName"), QString::fromUtf8("Qumo 2008 正式版"));
  EXPECT_EQ(LabelText("AboutBox", "Version"), "build 2008-03-14");
}

TEST_F(FormLibraryTest, ASecondNavigationKeepsTheCaptionsButTakesTheNewLanguage) {
  const QString title = Window("SyncLog")->windowTitle();
  // navigate(0) returns 1 but does not rebuild the windows, so the SyncLog title stays as it was
  // while Label3 takes its language-0 text.
  ASSERT_EQ(Library().navigate(0), 1);
  EXPECT_EQ(Window("SyncLog")->windowTitle(), title) << "windows are not made again";
  EXPECT_EQ(LabelText("SyncForm", "Label3"), "REVova service");
  // Texts built after the call come in the new language.
  std::filesystem::remove(qm::test::TestLogPath());
  Control<QAction>("SyncLog", "N6")->trigger();
  Library().set_qumo_window(WINDOW_LOG, 1, nullptr);
  auto* memo = Control<QPlainTextEdit>("SyncLog", "Memo1");
  ASSERT_NE(memo, nullptr);
  EXPECT_EQ(memo->toPlainText(), QString::fromUtf8("没有同步记录"));
  ASSERT_EQ(Library().navigate(1), 1);
  Window("SyncLog")->close();
}

TEST_F(FormLibraryTest, UnknownWindowKindsShowNothing) {
  // Every window is hidden first, so any window visible at the end was shown by the calls below.
  // Each unknown kind, up to 0xFFFFFFFF, returns 1 for both show and hide.
  for (QWidget* window : QApplication::topLevelWidgets()) window->hide();
  for (unsigned kind : {7u, 9u, 100u, 0xFFFFFFFFu}) {
    EXPECT_EQ(Library().set_qumo_window(kind, 1, nullptr), 1) << kind;
    EXPECT_EQ(Library().set_qumo_window(kind, 0, nullptr), 1) << kind;
  }
  for (QWidget* window : QApplication::topLevelWidgets())
    EXPECT_FALSE(window->isVisible()) << window->objectName().toStdString();
}

TEST_F(FormLibraryTest, SetBarOffTheWizardsRunPagesChangesNothing) {
  const QString status = Control<QLabel>("SyncForm", "StatusBar1Panel1")->text();
  // Away from the wizard's run pages, set_bar returns 0 and leaves the status panel text alone,
  // with a null text as well.
  EXPECT_EQ(Library().set_bar(50, "x"), 0);
  EXPECT_EQ(Library().set_bar(100, nullptr), 0);
  EXPECT_EQ(Control<QLabel>("SyncForm", "StatusBar1Panel1")->text(), status);
}

TEST_F(FormLibraryTest, EveryWindowHidesOnCloseAndKeepsItsState) {
  // set_sync_content fills Label7 and Label9. After every window is closed, those texts are still
  // there and Window(name) still returns the same pointer, so closing only hides.
  Library().set_qumo_window(WINDOW_PROGRESS, 1, nullptr);
  Library().set_sync_content("7", "8");
  Library().set_qumo_window(WINDOW_LOG, 1, nullptr);
  Library().set_qumo_window(WINDOW_ABOUT, 1, nullptr);
  for (const char* name : kWindows) {
    QWidget* window = Window(name);
    ASSERT_TRUE(window->isVisible()) << name;
    window->close();
    EXPECT_FALSE(window->isVisible()) << name;
    EXPECT_EQ(Window(name), window) << name << " still exists";
  }
  EXPECT_EQ(LabelText("SyncForm", "Label7"), "7");
  EXPECT_EQ(LabelText("SyncForm", "Label9"), "8");
}

TEST_F(FormLibraryTest, ControlsSitOnTheirPixelGeometry) {
  struct Place {
    const char* window;
    const char* control;
    QRect geometry;
  };
  // Each geometry is relative to the control's parent. netimg1 and netimg2 share one rect. Image1,
  // the SyncLog client, the buttons and two About labels are checked only for size or position.
  const Place places[] = {
      {"SyncForm", "client", {0, 0, 359, 169}},     {"SyncForm", "Label3", {16, 16, 257, 25}},
      {"SyncForm", "Image3", {280, 16, 65, 56}},    {"SyncForm", "Panel1", {24, 40, 241, 22}},
      {"SyncForm", "Panel2", {8, 64, 260, 17}},     {"SyncForm", "ToolBar1", {0, 88, 361, 21}},
      {"SyncForm", "netimg1", {24, 120, 20, 20}},   {"SyncForm", "netimg2", {24, 120, 20, 20}},
      {"SyncForm", "Label7", {88, 124, 129, 13}},   {"SyncForm", "Label9", {216, 124, 145, 13}},
      {"SyncForm", "StatusBar1", {0, 150, 359, 19}}, {"SyncLog", "Memo1", {0, 0, 425, 321}},
      {"AboutBox", "client", {0, 0, 298, 213}},     {"AboutBox", "ProgramIcon", {8, 16, 64, 64}},
  };
  for (const Place& p : places) {
    QWidget* control = Control(p.window, p.control);
    ASSERT_NE(control, nullptr) << p.window << "." << p.control;
    EXPECT_EQ(control->geometry(), p.geometry) << p.window << "." << p.control;
  }
  EXPECT_EQ(Control("SyncForm", "Image1")->size(), QSize(520, 13));
  EXPECT_EQ(Control("SyncLog", "client")->size(), QSize(425, 357));
  EXPECT_EQ(Control("SyncLog", "Button2")->pos(), QPoint(288, 328));
  EXPECT_EQ(Control("SyncLog", "Button1")->pos(), QPoint(360, 328));
  EXPECT_EQ(Control("AboutBox", "ProductName")->pos(), QPoint(80, 16));
  EXPECT_EQ(Control("AboutBox", "Version")->pos(), QPoint(80, 40));
}

}  // namespace

namespace {

TEST_F(FormLibraryTest, EnglishTextsFitTheirControls) {
  // SetUp leaves language 1 in place, so this checks the English texts against each label's and
  // button's width.
  for (const char* name : kWindows) qm::test::ExpectTextsFit(Window(name));
}

}  // namespace
