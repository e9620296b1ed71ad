// The installer's pages: the first installation from the welcome page to
// the finish page (with the progress paused on the way), the maintenance
// choice of an installed product, removal, and an installation that fails.
// The installer speaks Chinese only, so it is drawn once.

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QProgressBar>
#include <QRadioButton>
#include <QTimer>
#include <QCheckBox>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "deployment.h"
#include "gallery.h"
#include "setup_pages.h"
#include "setup_wizard.h"
#include "win32/message_box.h"

namespace qm::gallery {

namespace {

using setup::setup_wizard;

setup::deployment_options options(std::chrono::milliseconds pause) {
  setup::deployment_options o;
  // The running program (the gallery) stands in for the installer copied as the uninstaller.
  o.setup_program = "/proc/self/exe";
  o.mail_client = "qm-gallery-no-mail-client";
  o.step_pause = pause;
  return o;
}

bool wait_for(gallery& g, const std::function<bool()>& ready, int milliseconds = 20000) {
  for (int waited = 0; waited < milliseconds; waited += 20) {
    if (ready()) return true;
    g.settle(20);
  }
  ++g.failures;
  return false;
}

void render_setup(gallery& g) {
  if (g.language != 0) return;
  // Boxes the worker or the pages raise are answered with their default.
  const auto previous = qm::platform::SetMessageBoxHandler(
      [](const qm::platform::MessageBoxRequest& r) { return qm::platform::DefaultMessageBoxAnswer(r.type); });
  {
    setup_wizard wizard(options(std::chrono::milliseconds(60)));
    wizard.start();
    g.settle(50);
    g.save(wizard.welcome(), "setup", "1_welcome");
    QTest::mouseClick(wizard.welcome()->next, Qt::LeftButton);
    g.settle(50);
    g.save(wizard.agreement(), "setup", "2_agreement");
    QTest::mouseClick(wizard.agreement()->agree, Qt::LeftButton);
    g.settle(50);
    g.save(wizard.path_page(), "setup", "3_path");
    QTest::mouseClick(wizard.path_page()->next, Qt::LeftButton);
    wait_for(g, [&] { return wizard.progress()->bar->value() >= 25; });
    QTest::mouseClick(wizard.progress()->pause, Qt::LeftButton);
    g.settle(300);
    g.save(wizard.progress(), "setup", "4_progress_paused");
    QTest::mouseClick(wizard.progress()->pause, Qt::LeftButton);
    wait_for(g, [&] { return wizard.finish_page()->isVisible(); });
    g.settle(50);
    g.save(wizard.finish_page(), "setup", "5_finish");
    wizard.finish_page()->run_mail_client->setChecked(false);
    wizard.finish_page()->start_page->setChecked(false);
  }
  {
    setup_wizard wizard(options(std::chrono::milliseconds(5)));
    wizard.start();
    QTest::mouseClick(wizard.welcome()->next, Qt::LeftButton);
    QTest::mouseClick(wizard.agreement()->agree, Qt::LeftButton);
    g.settle(50);
    g.save(wizard.mode_page(), "setup", "6_maintenance");
    QTest::mouseClick(wizard.mode_page()->uninstall, Qt::LeftButton, {}, QPoint(8, 11));
    QTest::mouseClick(wizard.mode_page()->next, Qt::LeftButton);
    wait_for(g, [&] { return wizard.worker() && wizard.worker()->done() && !wizard.progress()->timer->isActive(); });
    g.settle(50);
    g.save(wizard.progress(), "setup", "7_uninstall_done");
  }
  {
    const std::filesystem::path blocked = g.documents_dir / "not-a-folder";
    std::ofstream(blocked) << "a file where the installation folder would go\n";
    setup_wizard wizard(options(std::chrono::milliseconds(5)));
    wizard.start();
    QTest::mouseClick(wizard.welcome()->next, Qt::LeftButton);
    QTest::mouseClick(wizard.agreement()->agree, Qt::LeftButton);
    // A folder that can be created but where a product file cannot be
    // written: the library's name is taken by a folder.
    const std::filesystem::path target = g.documents_dir / "Blocked";
    std::filesystem::create_directories(target / "qm_sync_form.so" / "inside");
    wizard.path_page()->folder->setText(QString::fromStdString(target.string()));
    QTest::mouseClick(wizard.path_page()->next, Qt::LeftButton);
    wait_for(g, [&] { return wizard.worker() && wizard.worker()->done() && !wizard.progress()->timer->isActive(); });
    g.settle(50);
    g.save(wizard.progress(), "setup", "8_error");
  }
  qm::platform::SetMessageBoxHandler(previous);
}

}  // namespace

QM_GALLERY_FAMILY("setup", render_setup);

}  // namespace qm::gallery
