#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <fstream>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host_recorders.h"
#include "install_state.h"
#include "registry_value.h"
#include "win32/registry.h"
#include "setup_fixture.h"
#include "setup_pages.h"
#include "setup_texts.h"
#include "setup_wizard.h"

namespace qm::setup::test {
namespace {

const std::string kOptions = "Software\\Qumo\\Office Outlook";

QString q(std::u16string_view text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }

// Counts how often a page is shown.
class show_counter : public QObject {
 public:
  explicit show_counter(QWidget* page) { page->installEventFilter(this); }
  int shown = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) ++shown;
    return false;
  }
};

class WizardTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (qApp) return;
    static int argc = 1;
    static char name[] = "setup_wizard_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setFont(QFont("WenQuanYi Micro Hei", 9));
    QApplication::setQuitOnLastWindowClosed(false);
  }
  void SetUp() override {
    favorites_ = qm::platform::FavoritesFolder();
    fs::create_directories(favorites_);
    setup_program_ = temp_ / "Setup-built";
    std::ofstream(setup_program_, std::ios::binary) << "installer";
    folder_ = temp_ / "a" / "b" / "c";
  }
  deployment_options defaults(std::chrono::milliseconds pause = std::chrono::milliseconds(5)) {
    deployment_options options = test_options(setup_mode::install, {}, setup_program_);
    options.step_pause = pause;
    return options;
  }
  std::unique_ptr<setup_wizard> make(deployment_options options) {
    auto wizard = std::make_unique<setup_wizard>(options);
    wizard->start();
    return wizard;
  }
  void install_first() {
    recording_observer observer;
    bool ok = false;
    deployment_options options = test_options(setup_mode::install, folder_, setup_program_);
    run_worker(options, observer, &ok);
    ASSERT_TRUE(ok);
  }
  // Welcome and agreement, as a user clicks through them.
  void agree(setup_wizard& wizard) {
    QTest::mouseClick(wizard.welcome()->next, Qt::LeftButton);
    ASSERT_TRUE(wizard.agreement()->isVisible());
    QTest::mouseClick(wizard.agreement()->agree, Qt::LeftButton);
  }
  bool wait_done(setup_wizard& wizard) {
    return QTest::qWaitFor([&] { return wizard.worker() && wizard.worker()->done() && !wizard.progress()->timer->isActive(); },
                           20000);
  }

  qm::test::TempDir temp_;
  fs::path favorites_;
  fs::path setup_program_;
  fs::path folder_;
  qm::test::MessageBoxRecorder boxes_;
};

TEST_F(WizardTest, FirstInstallGoesWelcomeAgreementPathProgressFinish) {
  pcsync::registry_key browser;
  ASSERT_TRUE(browser.create(HKEY_CURRENT_USER, kBrowserKey, KEY_ALL_ACCESS));
  browser.close();
  auto wizard = make(defaults());
  show_counter mode_shown(wizard->mode_page());
  QSignalSpy finished(wizard.get(), &setup_wizard::finished);

  // Merely starting leaves the two shortcuts in Favorites.
  EXPECT_EQ(read_file(favorites_ / "Qumo.url"),
            std::string("[InternetShortcut]\r\nURL=") + kHomePage + "\r\nModified=6034BC3466B0C60161");
  EXPECT_TRUE(fs::exists(favorites_ / "Qumo_Mobile.url"));

  ASSERT_TRUE(wizard->welcome()->isVisible());
  EXPECT_EQ(wizard->welcome()->windowTitle(), q(u"Qumo 2008  安装程序"));
  EXPECT_EQ(wizard->welcome()->size(), QSize(488, 319));
  wizard->welcome()->move(123, 77);
  QTest::mouseClick(wizard->welcome()->next, Qt::LeftButton);
  EXPECT_FALSE(wizard->welcome()->isVisible());
  ASSERT_TRUE(wizard->agreement()->isVisible());
  EXPECT_EQ(wizard->agreement()->pos(), QPoint(123, 77));
  EXPECT_TRUE(wizard->agreement()->agreement->toPlainText().startsWith(q(u"就下列相关事宜的发生")));
  QTest::mouseClick(wizard->agreement()->agree, Qt::LeftButton);

  ASSERT_TRUE(wizard->path_page()->isVisible());
  EXPECT_EQ(wizard->path_page()->folder->text(), QString::fromStdString(default_folder()));
  wizard->path_page()->folder->setText(QString::fromStdString(folder_.string()));
  QTest::mouseClick(wizard->path_page()->next, Qt::LeftButton);
  ASSERT_TRUE(wizard->progress()->isVisible());
  ASSERT_TRUE(wait_done(*wizard));
  ASSERT_TRUE(QTest::qWaitFor([&] { return wizard->finish_page()->isVisible(); }, 5000));
  EXPECT_EQ(wizard->progress()->step_text->text(), q(kInstallDone));
  EXPECT_EQ(wizard->progress()->bar->value(), 100);
  EXPECT_EQ(mode_shown.shown, 0);
  for (const std::string& name : kInstalledFiles) EXPECT_TRUE(fs::exists(folder_ / name)) << name;
  EXPECT_EQ(reg_string(HKEY_LOCAL_MACHINE, kUninstallKey, "UninstallString"), (folder_ / "Setup").string());
  EXPECT_TRUE(boxes_.Boxes().empty());

  qm::test::ShellExecuteRecorder shell;
  ASSERT_TRUE(wizard->finish_page()->run_mail_client->isChecked());
  ASSERT_TRUE(wizard->finish_page()->start_page->isChecked());
  QTest::mouseClick(wizard->finish_page()->done, Qt::LeftButton);
  const auto requests = shell.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].file, "mailhost");
  EXPECT_EQ(requests[0].show_command, 0);
  EXPECT_EQ(requests[1].file, kHomePage);
  EXPECT_EQ(reg_string(HKEY_CURRENT_USER, kBrowserKey, "Start Page"), kHomePage);
  ASSERT_EQ(finished.count(), 1);
  EXPECT_EQ(finished[0][0].toInt(), 0);
}

TEST_F(WizardTest, FinishWithBothBoxesClearedStartsNothing) {
  auto wizard = make(defaults());
  agree(*wizard);
  wizard->path_page()->folder->setText(QString::fromStdString(folder_.string()));
  QTest::mouseClick(wizard->path_page()->next, Qt::LeftButton);
  ASSERT_TRUE(wait_done(*wizard));
  ASSERT_TRUE(QTest::qWaitFor([&] { return wizard->finish_page()->isVisible(); }, 5000));
  qm::test::ShellExecuteRecorder shell;
  QTest::mouseClick(wizard->finish_page()->run_mail_client, Qt::LeftButton);
  QTest::mouseClick(wizard->finish_page()->start_page, Qt::LeftButton);
  wizard->finish_page()->close();  // closing is the same as "完成"
  EXPECT_TRUE(shell.Requests().empty());
  EXPECT_TRUE(wizard->ended());
  // No browser key: none is created.
  EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, kBrowserKey));
}

TEST_F(WizardTest, InstalledProductOffersRepairWhichUsesThePathFolder) {
  install_first();
  std::ofstream(folder_ / "qm_sync_form.so", std::ios::trunc) << "damaged";
  auto wizard = make(defaults());
  show_counter path_shown(wizard->path_page());
  agree(*wizard);
  ASSERT_TRUE(wizard->mode_page()->isVisible());
  EXPECT_TRUE(wizard->mode_page()->repair->isChecked());
  // What this installer writes is not the short build form: an upgrade.
  EXPECT_EQ(wizard->mode_page()->repair->text(), q(u"升级版本至 Qumo 2008 正式版"));
  QTest::mouseClick(wizard->mode_page()->next, Qt::LeftButton);
  ASSERT_TRUE(wait_done(*wizard));
  ASSERT_TRUE(QTest::qWaitFor([&] { return wizard->finish_page()->isVisible(); }, 5000));
  EXPECT_EQ(path_shown.shown, 0);
  EXPECT_NE(read_file(folder_ / "qm_sync_form.so"), "damaged");
}

TEST_F(WizardTest, RepairCaptionFollowsTheInstalledBuild) {
  const struct {
    const char* version;
    std::u16string_view caption;
  } cases[] = {
      {"build 2008-03-14", u"重新修复"},
      {"build 2007-11-09", u"升级版本至 Qumo 2008 正式版"},
      {"build 2009-01-01", u"检测到原来的版本比现在的版本更高,要覆盖吗？"},
  };
  install_first();
  for (const auto& c : cases) {
    set_string(HKEY_CURRENT_USER, kOptions, "Version", c.version);
    auto wizard = make(defaults());
    agree(*wizard);
    EXPECT_EQ(wizard->mode_page()->repair->text(), q(c.caption)) << c.version;
  }
}

TEST_F(WizardTest, ReinstallAsksForTheFolderAndBackReturnsToTheModes) {
  install_first();
  auto wizard = make(defaults());
  agree(*wizard);
  QTest::mouseClick(wizard->mode_page()->reinstall, Qt::LeftButton, {}, QPoint(8, 11));
  ASSERT_TRUE(wizard->mode_page()->reinstall->isChecked());
  QTest::mouseClick(wizard->mode_page()->next, Qt::LeftButton);
  ASSERT_TRUE(wizard->path_page()->isVisible());
  QTest::mouseClick(wizard->path_page()->back, Qt::LeftButton);
  ASSERT_TRUE(wizard->mode_page()->isVisible());
  QTest::mouseClick(wizard->mode_page()->next, Qt::LeftButton);
  const fs::path other = temp_ / "elsewhere";
  wizard->path_page()->folder->setText(QString::fromStdString(other.string()));
  QTest::mouseClick(wizard->path_page()->next, Qt::LeftButton);
  ASSERT_TRUE(wait_done(*wizard));
  EXPECT_TRUE(fs::exists(other / "qm_sync_ouladin.so"));
  EXPECT_EQ(reg_string(HKEY_CURRENT_USER, kOptions, "Path"), other.string());
}

TEST_F(WizardTest, UninstallFromTheModePage) {
  install_first();
  auto wizard = make(defaults());
  agree(*wizard);
  QTest::mouseClick(wizard->mode_page()->uninstall, Qt::LeftButton, {}, QPoint(8, 11));
  ASSERT_TRUE(wizard->mode_page()->uninstall->isChecked());
  QTest::mouseClick(wizard->mode_page()->next, Qt::LeftButton);
  ASSERT_TRUE(wizard->progress()->isVisible());
  EXPECT_EQ(wizard->mode(), setup_mode::uninstall);
  ASSERT_TRUE(wait_done(*wizard));
  QTest::qWait(50);
  EXPECT_EQ(wizard->progress()->step_text->text(), q(kUninstallDone));
  EXPECT_EQ(wizard->progress()->exit->text(), q(u"完成"));
  EXPECT_TRUE(wizard->progress()->pause->isHidden());
  EXPECT_FALSE(wizard->finish_page()->isVisible());
  EXPECT_FALSE(fs::exists(folder_));
  QTest::mouseClick(wizard->progress()->exit, Qt::LeftButton);
  EXPECT_TRUE(wizard->ended());
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(WizardTest, InvalidFolderIsRefusedAndTheDefaultPutBack) {
  std::ofstream(temp_ / "file") << "x";
  for (const std::string& bad : {std::string("relative/dir"), (temp_ / "file" / "sub").string(), std::string()}) {
    SCOPED_TRACE(bad);
    qm::test::MessageBoxRecorder recorder;
    auto wizard = make(defaults());
    agree(*wizard);
    wizard->path_page()->folder->setText(QString::fromStdString(bad));
    QTest::mouseClick(wizard->path_page()->next, Qt::LeftButton);
    const auto boxes = recorder.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kInvalidPath);
    EXPECT_EQ(boxes[0].caption, kErrorCaption);
    EXPECT_EQ(boxes[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
    EXPECT_TRUE(wizard->path_page()->isVisible());
    EXPECT_EQ(wizard->path_page()->folder->text(), QString::fromStdString(default_folder()));
    EXPECT_EQ(wizard->worker(), nullptr);
  }
}

TEST_F(WizardTest, BrowseCreatesTheTypedFolderAndTakesTheChoice) {
  auto wizard = make(defaults());
  agree(*wizard);
  const fs::path typed = temp_ / "typed" / "deeper";
  QString offered;
  wizard->choose_folder = [&](const QString& start) {
    offered = start;
    return QString::fromStdString((temp_ / "typed").string());
  };
  wizard->path_page()->folder->setText(QString::fromStdString(typed.string()));
  QTest::mouseClick(wizard->path_page()->browse, Qt::LeftButton);
  EXPECT_TRUE(fs::is_directory(typed));
  EXPECT_EQ(offered, QString::fromStdString(typed.string()));
  EXPECT_EQ(wizard->path_page()->folder->text(), QString::fromStdString((temp_ / "typed").string()));
}

TEST_F(WizardTest, CancelAsksAndOnlyYesEnds) {
  auto wizard = make(defaults());
  QSignalSpy finished(wizard.get(), &setup_wizard::finished);
  boxes_.Answer(IDNO);
  QTest::mouseClick(wizard->welcome()->cancel, Qt::LeftButton);
  EXPECT_TRUE(wizard->welcome()->isVisible());
  EXPECT_EQ(finished.count(), 0);
  QTest::mouseClick(wizard->welcome()->next, Qt::LeftButton);
  boxes_.Answer(IDYES);
  QTest::mouseClick(wizard->agreement()->cancel, Qt::LeftButton);
  const auto boxes = boxes_.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, u"确定要退出安装程序吗？按\"是\"确定退出。");
  EXPECT_EQ(boxes[1].caption, u"Qumo 2008  安装程序");
  EXPECT_EQ(boxes[1].type & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
  ASSERT_EQ(finished.count(), 1);
  EXPECT_EQ(finished[0][0].toInt(), 0);
  EXPECT_FALSE(wizard->agreement()->isVisible());
}

TEST_F(WizardTest, PauseHoldsTheBarUntilPressedAgain) {
  auto wizard = make(defaults(std::chrono::milliseconds(100)));
  agree(*wizard);
  wizard->path_page()->folder->setText(QString::fromStdString(folder_.string()));
  QTest::mouseClick(wizard->path_page()->next, Qt::LeftButton);
  QTest::mouseClick(wizard->progress()->pause, Qt::LeftButton);
  EXPECT_EQ(wizard->progress()->pause->text(), q(u"取消/暂停"));
  QTest::qWait(400);  // the step under way ends and its report arrives
  const int held = wizard->progress()->bar->value();
  QTest::qWait(800);
  EXPECT_EQ(wizard->progress()->bar->value(), held);
  EXPECT_FALSE(wizard->worker()->done());
  QTest::mouseClick(wizard->progress()->pause, Qt::LeftButton);
  EXPECT_EQ(wizard->progress()->pause->text(), q(u"暂停"));
  ASSERT_TRUE(wait_done(*wizard));
  EXPECT_TRUE(wizard->worker()->succeeded());
}

TEST_F(WizardTest, ExitWhileWorkingAsksFirst) {
  auto wizard = make(defaults(std::chrono::milliseconds(100)));
  QSignalSpy finished(wizard.get(), &setup_wizard::finished);
  agree(*wizard);
  wizard->path_page()->folder->setText(QString::fromStdString(folder_.string()));
  QTest::mouseClick(wizard->path_page()->next, Qt::LeftButton);
  boxes_.Answer(IDNO);
  QTest::mouseClick(wizard->progress()->exit, Qt::LeftButton);
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].text, u"安装程序未完成,确定要退出安装程序吗？按\"是\"确定退出。");
  EXPECT_EQ(wizard->progress()->pause->text(), q(u"暂停"));
  EXPECT_FALSE(wizard->worker()->paused());
  EXPECT_EQ(finished.count(), 0);
  boxes_.Answer(IDYES);
  wizard->progress()->close();  // closing the window is the same as "退出"
  ASSERT_EQ(finished.count(), 1);
  EXPECT_EQ(boxes_.Boxes().size(), 2u);
  EXPECT_FALSE(wizard->worker()->succeeded());
}

TEST_F(WizardTest, GivingUpWhileTheMailClientRunsEndsTheProgram) {
  const fs::path program = temp_ / "qm-fake-mail-client";
  fs::copy_file("/bin/sleep", program);
  fs::permissions(program, fs::perms::owner_all);
  const pid_t pid = fork();
  if (pid == 0) {
    execl(program.c_str(), program.c_str(), "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_TRUE(QTest::qWaitFor([] { return is_program_running("qm-fake-mail-client"); }, 5000));
  deployment_options options = defaults();
  options.mail_client = "qm-fake-mail-client";
  auto wizard = make(options);
  QSignalSpy finished(wizard.get(), &setup_wizard::finished);
  agree(*wizard);
  wizard->path_page()->folder->setText(QString::fromStdString(folder_.string()));
  boxes_.Answer(IDRETRY);
  boxes_.Answer(IDABORT);
  QTest::mouseClick(wizard->path_page()->next, Qt::LeftButton);
  const bool ended = QTest::qWaitFor([&] { return finished.count() == 1; }, 10000);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  ASSERT_TRUE(ended);
  const auto boxes = boxes_.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, kMailClientRunning);
  EXPECT_TRUE(wizard->worker()->aborted());
  EXPECT_FALSE(fs::exists(folder_ / "Setup"));
}

}  // namespace
}  // namespace qm::setup::test
