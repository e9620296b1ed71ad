#pragma once

// The installer's six pages: fixed 488 x 319 client pixels, single border.
// TForm2 welcome, TForm3 agreement, TForm4 mode, TForm5 path, TForm1
// progress, TForm6 finish. Each page only shows its controls and tells the
// wizard when the user closes it; the wizard decides what follows.

#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTextEdit;
class QTimer;

namespace qm::setup {

class setup_page : public QWidget {
 public:
  // `banner`: paint the header strip and the white band (every page but
  // the welcome page).
  setup_page(const char* object_name, bool banner);
  // Called instead of closing; the wizard sets it.
  std::function<void()> on_close;
  // The button that gets the focus when the page becomes active.
  QPushButton* forward = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  QLabel* add_title(const QString& title, const QString& subtitle);
  QPushButton* add_button(const char* object_name, const QString& caption, int x);

 private:
  bool banner_;
};

class TForm2 : public setup_page {  // welcome
 public:
  TForm2();
  QPushButton* next;
  QPushButton* cancel;
  QTextEdit* text;
};

class TForm3 : public setup_page {  // agreement
 public:
  TForm3();
  QPushButton* agree;
  QPushButton* cancel;
  QTextEdit* agreement;
};

class TForm4 : public setup_page {  // mode
 public:
  TForm4();
  QRadioButton* repair;
  QRadioButton* reinstall;
  QRadioButton* uninstall;
  QPushButton* back;
  QPushButton* next;
  QPushButton* cancel;
};

class TForm5 : public setup_page {  // path
 public:
  TForm5();
  QLineEdit* folder;
  QPushButton* browse;
  QPushButton* back;
  QPushButton* next;
  QPushButton* cancel;
};

class TForm1 : public setup_page {  // progress
 public:
  TForm1();
  QLabel* step_text;
  QProgressBar* bar;
  QPushButton* pause;
  QPushButton* exit;
  QTimer* timer;
};

class TForm6 : public setup_page {  // finish
 public:
  TForm6();
  QCheckBox* run_mail_client;
  QCheckBox* start_page;
  QPushButton* done;
};

// Texts of the pages.
extern const QString kPageCaption;
extern const QString kPauseCaption;    // "暂停"
extern const QString kPausedCaption;   // "取消/暂停"
extern const QString kDoneCaption;     // "完成"

}  // namespace qm::setup
