#pragma once

// The contact selection window: the contacts the add-in offers for an
// invitation mail, each with a tick box (all ticked at first), "Send" to
// hand the ticked ones back to the add-in, and buttons and a pop-up menu to
// tick or untick them all.

#include <memory>

#include "qm_ui_navigation.h"
#include "qumo_form.h"

class QAction;
class QFrame;
class QHeaderView;
class QMenu;
class QPushButton;
class QScrollBar;

namespace qm::ui {

class SelectContact;

class TForm9 : public qumo_form {
 public:
  TForm9();
  ~TForm9() override;

  // _SetQumoWindow(6, ...): the rows of the list, then the window shown.
  void fill(const contact_list* list);
  SelectContact& select_contact() { return *select_contact_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void apply_texts();
  void send();

  QFrame* panel1_;
  QFrame* panel2_;
  QHeaderView* header_control1_;
  QScrollBar* scroll_bar1_;
  QPushButton* button3_;
  QPushButton* button1_;
  QPushButton* button2_;
  QMenu* popup_;
  QAction* n1_;
  QAction* n2_;
  QAction* n3_;
  std::unique_ptr<SelectContact> select_contact_;
};

}  // namespace qm::ui
