// The error report dialog for a failed run, as it opens and with a note
// typed by the user.

#include <QPlainTextEdit>
#include <QWidget>
#include <string>

#include "gallery.h"

namespace qm::gallery {

namespace {

void render_error_report(gallery& g) {
  std::string payload("13800138000\0" "8f3b2a6c\0http://localhost:8080/sync\0" "200\0", 48);
  char user[] = "13800138000";
  error_report report{user, payload.data(), static_cast<std::int32_t>(payload.size()), static_cast<std::int32_t>(0xB01A)};
  g.library.set_qumo_window(WINDOW_ERROR_REPORT, 1, &report);
  QWidget* window = g.window("Form5");
  if (!window) return;
  g.settle(50);
  g.save(window, "error_report", "1_code");

  auto* memo = window->findChild<QPlainTextEdit*>("Memo1");
  if (!memo) {
    ++g.failures;
    return;
  }
  memo->setPlainText(g.language == 0 ? QStringLiteral("同步联系人时在第 3 条停止，已重试两次。")
                                     : QStringLiteral("The run stopped at the third contact; tried twice."));
  g.settle(50);
  g.save(window, "error_report", "2_with_note");
  window->close();
}

}  // namespace

QM_GALLERY_FAMILY("error_report", render_error_report);

}  // namespace qm::gallery
