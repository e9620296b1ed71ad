#pragma once

// Carries the worker's reports to the progress page: each step is posted to
// the UI thread, and a question is asked there while the worker waits for
// the answer (giving up when the worker is cancelled meanwhile).

#include <QPointer>
#include <atomic>
#include <memory>

#include "deployment.h"

namespace qm::setup {

class TForm1;

class posting_observer : public deployment_observer {
 public:
  explicit posting_observer(TForm1* page) : page_(page) {}
  void step(const std::u16string& text, int position) override;
  int ask(const std::u16string& text, const std::u16string& caption, UINT type) override;
  // Unblocks a question in progress: it answers IDABORT.
  void stop() { stopped_->store(true); }

 private:
  QPointer<TForm1> page_;
  std::shared_ptr<std::atomic<bool>> stopped_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace qm::setup
