// mailhost: the mail client that the product's add-in lives in. It shows the
// contacts, calendar, tasks and outbox of the mail profile, loads the
// registered add-ins and draws their command bars.
//
//   mailhost [--profile FILE] [--offscreen]
//
// --profile FILE  the mail profile to open (else $QM_MAILSTORE, else the
//                 user's default profile)
// --offscreen     run without a screen (also chosen when there is no display)
//
// Once started it prints "mailhost: ready" on standard output. SIGTERM and
// SIGINT close the main window as the user would (so an add-in that took
// over the close decides what happens).

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QFont>
#include <QSocketNotifier>
#include <QStyleFactory>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <cstring>
#include <string>

#include "com/com_error.h"
#include "host_texts.h"
#include "mail_host.h"
#include "main_window.h"
#include "qt_message_box.h"

namespace {

constexpr const char* kUsage =
    "Usage: mailhost [--profile FILE] [--offscreen]\n"
    "  --profile FILE  open the mail profile FILE (default: $QM_MAILSTORE, else the user's profile)\n"
    "  --offscreen     run without a screen (chosen by itself when there is no display)\n";

int signalPipe[2] = {-1, -1};

void OnSignal(int) {
  char byte = 1;
  [[maybe_unused]] ssize_t written = write(signalPipe[1], &byte, 1);
}

bool HasDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

}  // namespace

int main(int argc, char** argv) {
  bool offscreen = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--profile" && i + 1 < argc) {
      setenv("QM_MAILSTORE", argv[++i], 1);
    } else if (arg == "--offscreen") {
      offscreen = true;
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      std::fprintf(stderr, "mailhost: unknown argument \"%s\"\n%s", arg.c_str(), kUsage);
      return 2;
    }
  }
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (offscreen || (!HasDisplay() && !(platform && *platform))) setenv("QT_QPA_PLATFORM", "offscreen", 1);

  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  QApplication::setFont(QFont("WenQuanYi Micro Hei", 9));
  QApplication::setQuitOnLastWindowClosed(false);
  // Without a screen nobody could answer a box: each one is written to
  // standard error and answered with its default button.
  if (std::string_view(std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "") != "offscreen") {
    qm::host::InstallQtMessageBoxes();
  }

  std::unique_ptr<qm::host::MailHost> host;
  try {
    host = std::make_unique<qm::host::MailHost>();
  } catch (const std::exception& e) {
    const char* path = std::getenv("QM_MAILSTORE");
    qm::host::Ask(qm::host::Text(qm::host::TextId::ProfileFailed).arg(QString::fromLocal8Bit(path ? path : ""),
                                                                     QString::fromLocal8Bit(e.what())),
                  qm::host::Text(qm::host::TextId::AppTitle), MB_OK | MB_ICONERROR);
    return 1;
  }

  if (socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&host] {
      char byte = 0;
      [[maybe_unused]] ssize_t got = read(signalPipe[0], &byte, 1);
      HWND handle = host->window()->handle();
      if (handle) {
        SendMessageW(handle, WM_CLOSE, 0, 0);
      } else {
        QCoreApplication::exit(0);
      }
    });
  }

  host->Start();
  std::printf("mailhost: ready\n");
  std::fflush(stdout);
  int code = QApplication::exec();
  host->Shutdown();
  host.reset();
  return code;
}
