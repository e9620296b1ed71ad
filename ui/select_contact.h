#pragma once

// The rows of the contact selection window: per offered contact a name, an
// e-mail address and a tick box, 22 pixels apart on the list panel, which
// grows with them and moves under the scroll bar. The texts of each row are
// kept exactly as the add-in handed them over, so the selection hands back
// the same bytes.

#include <string>
#include <vector>

#include "qm_ui_navigation.h"

class QCheckBox;
class QLabel;
class QScrollBar;
class QWidget;

namespace qm::ui {

class SelectContact {
 public:
  static constexpr int kFirstRowTop = 25;
  static constexpr int kRowStep = 22;
  static constexpr int kColumnWidths[3] = {110, 150, 65};
  static constexpr int kListHeight = 321;

  SelectContact(QWidget* list_panel, QScrollBar* scroll_bar) : panel_(list_panel), scroll_bar_(scroll_bar) {}
  ~SelectContact();
  SelectContact(const SelectContact&) = delete;
  SelectContact& operator=(const SelectContact&) = delete;

  // Replaces the rows by one per entry of the list (none for a null list),
  // all ticked, and sizes the panel and the scroll range to them.
  void fill(const contact_list* list);
  // Ticks or unticks every row.
  void tick_all(bool ticked);
  // Moves the list panel's top to -position (when there are rows).
  void scroll_to(int position);
  // Hands the ticked rows, in row order, to send_invitations as fresh
  // copies, and frees the copies after the call. Nothing before the add-in
  // handed its callback over.
  void send_selection();
  void remove_rows();
  int row_count() const { return static_cast<int>(rows_.size()); }

 private:
  struct Row {
    QLabel* name;
    QLabel* email;
    QCheckBox* tick;
    std::string name_text;
    std::string email_text;
  };

  QWidget* panel_;
  QScrollBar* scroll_bar_;
  int row_top_ = kFirstRowTop;
  std::vector<Row> rows_;
};

}  // namespace qm::ui
