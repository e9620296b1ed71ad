#pragma once

// The settings dialog: account, synchronisation address, database names
// and sync mode on four tabs. It edits the add-in's settings record in
// place: "Save and Exit" stores the account through the add-in (or forgets
// it when AutoSave is cleared) and hides the dialog; "begin" starts a
// two-way run with the values on screen and leaves the dialog as it is.
// Both reach the add-in through the callbacks of _SetNavigation.

#include "qm_ui_navigation.h"
#include "qumo_form.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace qm::ui {

class TForm2 : public qumo_form {
 public:
  TForm2();

  // _SetQumoWindow(1, 1, record): shows the dialog and, when the record is
  // not null, remembers it as the current settings record and fills the
  // controls from it.
  void fill(account_settings* record);

  // The registration page the "Register" link opens.
  static QByteArray registration_url();

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build_header();
  void build_user_tab(QWidget* page);
  void build_network_tab(QWidget* page);
  void build_database_tab(QWidget* page);
  void build_mode_tab(QWidget* page);
  void apply_texts();
  void place_link();
  void save_and_exit();
  void begin();
  void open_registration();
  std::uint32_t mode_on_screen(std::uint32_t otherwise) const;

  QLabel* image1_;
  QLabel* label8_;
  QLabel* image2_;
  QLabel* static_text23_;
  QTabWidget* page_control1_;
  QWidget* tab_sheet_[4];
  QPushButton* button1_;
  QPushButton* button2_;

  QLabel* label1_;
  QLabel* static_text2_;
  QLabel* static_text3_;
  QLabel* static_text4_;
  QLineEdit* edit1_;
  QLabel* static_text5_;
  QLineEdit* edit2_;
  QCheckBox* check_box1_;

  QLabel* label2_;
  QLabel* static_text8_;
  QLabel* static_text1_;
  QLineEdit* edit3_;
  QLabel* label5_;
  QLabel* label6_;

  QLabel* label3_;
  QLabel* static_text12_;
  QLabel* static_text16_;
  QLabel* static_text17_;
  QLabel* static_text18_;
  QLineEdit* edit5_;
  QLineEdit* edit6_;
  QLineEdit* edit7_;
  QCheckBox* check_box2_;
  QCheckBox* check_box3_;
  QCheckBox* check_box4_;

  QLabel* label4_;
  QLabel* static_text20_;
  QLabel* static_text19_;
  QRadioButton* radio_button1_;
  QRadioButton* radio_button2_;
};

}  // namespace qm::ui
