// qm_ui_gallery OUT_DIR
//
// Renders every window of qm_sync_form.so in Chinese and in English to PNG
// files in OUT_DIR, offscreen. Each language runs in a process of its own
// (the library takes its language when it creates its windows), with a
// private registry and documents folder, so the user's own settings and
// sync log are never touched.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "gallery.h"

extern char** environ;

namespace qm::gallery {

namespace {

std::map<std::string, family_renderer>& families() {
  static std::map<std::string, family_renderer> registered;
  return registered;
}

constexpr int kCaptionHeight = 24;

// The window as a reviewer would see it: a plain caption bar with the
// window's title above the grabbed window.
QImage framed(QWidget* window) {
  const QPixmap content = window->grab();
  const qreal ratio = content.devicePixelRatio();
  const QSize size(window->width() + 2, window->height() + kCaptionHeight + 1);
  QImage image(size * ratio, QImage::Format_ARGB32);
  image.setDevicePixelRatio(ratio);
  image.fill(QColor(0x6E, 0x7B, 0x8B));
  QPainter painter(&image);
  painter.fillRect(QRect(1, 1, size.width() - 2, kCaptionHeight - 1), QColor(0xDD, 0xE6, 0xF0));
  QFont caption = window->font();
  painter.setFont(caption);
  painter.setPen(QColor(0x20, 0x20, 0x20));
  painter.drawText(QRect(8, 1, size.width() - 16, kCaptionHeight - 1), Qt::AlignVCenter | Qt::AlignLeft,
                   window->windowTitle());
  painter.drawPixmap(1, kCaptionHeight, content);
  return image;
}

int run_language(int language, const std::filesystem::path& out_dir) {
  char scratch_pattern[] = "/tmp/qm_ui_gallery_XXXXXX";
  if (!mkdtemp(scratch_pattern)) return 2;
  const std::filesystem::path scratch = scratch_pattern;
  const std::filesystem::path documents = scratch / "Documents";
  std::filesystem::create_directories(documents);
  setenv("QM_REGISTRY", (scratch / "registry.db").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);
  setenv("XDG_DOCUMENTS_DIR", documents.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);

  const std::filesystem::path bin_dir = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  tools::form_harness library(bin_dir);
  if (!library.error().empty()) {
    std::fprintf(stderr, "qm_ui_gallery: %s\n", library.error().c_str());
    return 2;
  }
  // The library makes the application: the gallery is a host without Qt
  // of its own until the windows exist.
  library.navigate(language);
  gallery g{library, language, language == 0 ? "zh" : "en", out_dir, documents};
  for (const auto& [name, renderer] : families()) renderer(g);
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  return g.failures == 0 ? 0 : 1;
}

int spawn_language(const char* self, int language, const char* out_dir) {
  const std::string language_arg = std::to_string(language);
  char* argv[] = {const_cast<char*>(self), const_cast<char*>("--language"), const_cast<char*>(language_arg.c_str()),
                  const_cast<char*>(out_dir), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, environ) != 0) return 2;
  int status = 0;
  if (waitpid(child, &status, 0) != child) return 2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}

}  // namespace

family_registration::family_registration(const char* name, family_renderer renderer) { families()[name] = renderer; }

void gallery::save(QWidget* shown, const std::string& family, const std::string& state) {
  if (!shown) {
    ++failures;
    return;
  }
  const std::filesystem::path file = out_dir / (language_tag + "_" + family + "_" + state + ".png");
  if (!framed(shown).save(QString::fromStdString(file.string()), "PNG")) {
    std::fprintf(stderr, "qm_ui_gallery: cannot write %s\n", file.c_str());
    ++failures;
    return;
  }
  std::printf("%s\n", file.c_str());
}

void gallery::settle(int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  do {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  } while (timer.elapsed() < milliseconds);
}

QWidget* gallery::window(const char* object_name) {
  QWidget* found = tools::find_window(object_name);
  if (!found) {
    std::fprintf(stderr, "qm_ui_gallery: no window %s\n", object_name);
    ++failures;
  }
  return found;
}

}  // namespace qm::gallery

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--language") {
    std::filesystem::create_directories(argv[3]);
    return qm::gallery::run_language(std::atoi(argv[2]), argv[3]);
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: qm_ui_gallery OUT_DIR\n");
    return 2;
  }
  std::error_code error;
  std::filesystem::create_directories(argv[1], error);
  if (error) {
    std::fprintf(stderr, "qm_ui_gallery: cannot create %s\n", argv[1]);
    return 2;
  }
  int result = 0;
  for (int language : {0, 1}) result = std::max(result, qm::gallery::spawn_language(argv[0], language, argv[1]));
  return result;
}

// Under LeakSanitizer: fontconfig's font patterns, which Qt keeps until the
// process ends, are not leaks of the gallery.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so.1\n"; }
