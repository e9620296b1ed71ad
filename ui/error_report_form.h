#pragma once

// The error report dialog: tells the user the failed run's error code and
// what a report holds, takes a note of up to 512 characters and on "Send"
// posts the report with the note to the service's web host. It hides after
// Send or Close whatever happens; a report that could not be sent is gone
// with the next report.

#include <memory>
#include <string>
#include <vector>

#include "qm_ui_navigation.h"
#include "qumo_form.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class socket_http;

namespace qm::ui {

class TForm5 : public qumo_form {
 public:
  static constexpr int kNoteLimit = 512;  // characters

  TForm5();
  ~TForm5() override;

  // _SetQumoWindow(5, ...): empties the note and, for a report with a user
  // id and data, keeps copies of both and shows the code. False (and the
  // dialog hidden, the previous copies kept) for anything else.
  bool prepare(const error_report* report);

  // "http://host[:port]" the reports go to: the service's web host unless
  // changed.
  void set_web_host(std::string host) { web_host_ = std::move(host); }
  // The outcome of the last Send: 0 when every byte went out, else the HTTP
  // client's error code (-1 before any send).
  int last_send_result() const { return last_send_result_; }
  // The HTTP client still has a receiver thread (never after Send returned).
  bool receiver_running() const;

 private:
  void apply_texts();
  void limit_note();
  void send();

  QLabel* label1_;
  QLabel* label2_;
  QPlainTextEdit* memo1_;
  QPushButton* button2_;
  QPushButton* button1_;

  std::vector<char> data_;
  std::string user_;
  bool have_user_ = false;
  std::unique_ptr<socket_http> client_;
  std::string web_host_;
  int last_send_result_ = -1;
};

}  // namespace qm::ui
