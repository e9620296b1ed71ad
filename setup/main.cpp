// Setup: installs, repairs, reinstalls or removes Qumo Sync.

#include <QApplication>
#include <QFont>
#include <QStyleFactory>
#include <cstdio>

#include "qt_message_box.h"
#include "setup_wizard.h"
#include "unattended.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const qm::setup::unattended_request request = qm::setup::parse_arguments(args);
  if (!request.valid) {
    std::fprintf(stderr, "Usage: Setup [--unattended [--target DIR | --uninstall]]\n");
    return 2;
  }
  if (request.unattended) return qm::setup::run_unattended(request);

  QApplication application(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QFont font(QStringLiteral("WenQuanYi Micro Hei"));
  font.setPointSize(9);
  QApplication::setFont(font);
  qm::host::InstallQtMessageBoxes();
  qm::setup::setup_wizard wizard;
  QObject::connect(&wizard, &qm::setup::setup_wizard::finished, &application, [](int code) { QApplication::exit(code); });
  wizard.start();
  return QApplication::exec();
}
