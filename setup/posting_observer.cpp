/*
 * Connects a worker thread to the progress page. step queues a label and bar update onto the
 * page's thread, and ask queues a message box there, then polls for the answer. The worker only
 * posts and never touches widgets. The shared stop flag lets stop() end a wait, and it also stops
 * a message box that runs late from opening.
 */
#include "posting_observer.h"

#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <chrono>
#include <future>

#include "setup_pages.h"
#include "win32/message_box.h"

namespace qm::setup {

void posting_observer::step(const std::u16string& text, int position) {
  TForm1* page = page_.data();
  if (!page) return;
  // The guard is checked again when the queued call runs, because the page can be deleted between
  // posting and running.
  QPointer<TForm1> guard(page);
  const QString caption = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
  QMetaObject::invokeMethod(
      page,
      [guard, caption, position] {
        if (!guard) return;
        guard->step_text->setText(caption);
        guard->bar->setValue(position);
      },
      Qt::QueuedConnection);
}

int posting_observer::ask(const std::u16string& text, const std::u16string& caption, UINT type) {
  TForm1* page = page_.data();
  if (!page) return IDABORT;
  auto answer = std::make_shared<std::promise<int>>();
  std::future<int> result = answer->get_future();
  auto stopped = stopped_;
  QMetaObject::invokeMethod(
      page,
      [answer, stopped, text, caption, type] {
        answer->set_value(stopped->load() ? IDABORT : MessageBoxW(nullptr, text.c_str(), caption.c_str(), type));
      },
      Qt::QueuedConnection);
  // Polls every 50 ms, so a stop() from another thread ends the wait with IDABORT. The queued call
  // still fulfils its own shared promise later.
  while (result.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
    if (stopped_->load()) return IDABORT;
  return result.get();
}

}  // namespace qm::setup
