#pragma once

// The progress window that follows a two-way run: title and logo, a tip
// that scrolls through a white strip, the running bar, headings for the
// network indicator and the local and server counts, the two count lines
// and a status bar. It has no buttons; the add-in starts it when a run
// begins and finishes it when the run ends, and it hides itself half a
// second (50 ticks of 10 ms) later.

#include <memory>

#include "bar_animation.h"
#include "qumo_form.h"

class QLabel;
class QTimer;

namespace qm::ui {

class status_panels;

class TSyncForm : public qumo_form {
 public:
  TSyncForm();
  ~TSyncForm() override;

  // _SetQumoWindow(2, nonzero): countdown off, bar running, lines and
  // status cleared, window shown.
  void start_run();
  // _SetQumoWindow(2, 0): bar full and stopping, countdown on.
  void finish_run();
  // _SetSyncBar: the second status panel.
  void set_status(const QString& text);
  // _SetSyncContent: a non-null text replaces its line.
  void set_content(const char* local, const char* server);
  // _SetSyncNetwork: nonzero shows netimg1 (receiving), zero netimg2.
  void set_network(int state);

  static constexpr int kCloseDelay = 500;  // milliseconds, in 10 ms ticks

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void apply_texts();
  void tip_tick();
  void close_tick();

  QLabel* title_;
  QLabel* logo_;
  QWidget* tip_panel_;
  QLabel* tip_;
  QWidget* bar_panel_;
  QLabel* bar_image_;
  QLabel* heading_network_;
  QLabel* heading_local_;
  QLabel* heading_server_;
  QLabel* receiving_;
  QLabel* sending_;
  QLabel* local_line_;
  QLabel* server_line_;
  status_panels* status_;
  QTimer* close_timer_;
  QTimer* tip_timer_;
  int countdown_ = 0;
  std::unique_ptr<bar_animation> bar_;
};

}  // namespace qm::ui
