#pragma once

// The first-use wizard: eight pages on one window, one shown at a time.
// A new user chooses between registering an account and entering one
// (page 0), accepts the terms (1), registers with the service (2) or types
// the account (3), backs the mail client's data up to the server (4, done
// on 6) and restores it (5, done on 7). Runs go to the add-in through
// start_run and end with run_finished. The registration request travels on
// a non-blocking socket: the wizard is disabled while it is under way, but
// the user-interface thread never waits for it.

#include <QHash>

#include <chrono>
#include <memory>
#include <string>

#include "qm_ui_navigation.h"
#include "qumo_form.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qm::ui {

class registration_client;
class tbar;

class TForm4 : public qumo_form {
 public:
  static constexpr int kPageCount = 8;
  static constexpr int kClosePage = 64;

  TForm4();
  ~TForm4() override;

  // _SetQumoWindow(0, show, record): takes the account from a record whose
  // AutoSave flag is set, then shows the wizard on its first page or closes
  // it.
  void fill(account_settings* record, bool show);
  // _SetBar: the run pages' bar text and position; false on other pages.
  bool set_bar(int percent, const QString& text);
  // The add-in's report of a backup (kind 0) or restore (kind 1) run.
  void run_finished(int kind, int result);

  void show_page(int page);
  int current_page() const { return page_; }

  // Where registration requests go: the service's web host unless a test
  // names another, and how long the reply may take.
  void set_registration_endpoint(const std::string& host, int port);
  void set_reply_limit(std::chrono::milliseconds limit);

  // The validation flags of the registration page.
  bool email_valid() const { return email_valid_; }
  bool password_valid() const { return password_valid_; }
  bool confirmation_valid() const { return confirmation_valid_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build_header_and_steps();
  void build_welcome(QWidget* page);
  void build_terms(QWidget* page);
  void build_registration(QWidget* page);
  void build_account(QWidget* page);
  void build_backup(QWidget* page);
  void build_restore(QWidget* page);
  void build_backup_done(QWidget* page);
  void build_restore_done(QWidget* page);
  void build_focus_rings();

  void open_wizard();
  void close_wizard();
  void mark_step(int step, bool done);
  void clear_steps();
  QString last_sync_line() const;

  void check_email();
  void check_password();
  void check_confirmation();
  void register_account();
  void registration_finished(int outcome, const std::string& reply);
  void store_account();
  void start_backup();
  void start_restore();

  int page_ = 0;
  bool email_valid_ = false;
  bool password_valid_ = false;
  bool confirmation_valid_ = false;
  std::string web_host_;
  int web_port_ = 80;
  std::string host_header_;

  QLabel* image1_;
  QLabel* image2_;
  QLabel* step_[4];
  QLabel* img_[4];
  QLabel* image_run_;
  QLabel* image_succend_;
  QWidget* panel_[kPageCount];

  QPushButton* button3_;
  QPushButton* button4_;
  QPlainTextEdit* memo1_;
  QPushButton* button1_;
  QPushButton* button2_;
  QGroupBox* registration_group_;
  QLineEdit* edit6_;
  QLineEdit* edit1_;
  QLabel* label10_;
  QLineEdit* edit2_;
  QLineEdit* edit3_;
  QComboBox* combo_box1_;
  QPushButton* button5_;
  QLineEdit* edit4_;
  QLineEdit* edit5_;
  QCheckBox* check_box1_;
  QPushButton* button6_;
  QLabel* label16_;
  QLabel* bartext1_;
  QWidget* panel10_;
  QLabel* bar1_;
  QPushButton* bit_btn1_;
  QPushButton* button7_;
  QLabel* label20_;
  QLabel* bartext2_;
  QWidget* panel9_;
  QLabel* bar2_;
  QPushButton* button9_;
  QPushButton* button8_;
  QPushButton* button11_;
  QPushButton* button12_;

  std::unique_ptr<tbar> backup_bar_;
  std::unique_ptr<tbar> restore_bar_;
  registration_client* client1_;
  // The fixed focus rings of the pages: Tab moves to the next control.
  QHash<QObject*, QWidget*> focus_ring_;
};

}  // namespace qm::ui
