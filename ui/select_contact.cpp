/*
 * fill builds one row of two labels and a tick box per entry on the list panel, and sets the
 * scroll range. scroll_to follows the scroll bar. send_selection copies the ticked rows' stored
 * bytes into a malloc'd selection for the add-in's callback. The rows own their widgets, which
 * remove_rows and the destructor delete.
 */
#include "select_contact.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QScrollBar>
#include <QWidget>

#include <cstdlib>
#include <cstring>

#include "form_library.h"
#include "language_text.h"

namespace qm::ui {

namespace {

constexpr int kLabelHeight = 17;
constexpr int kTickSize = 15;

// A centred label that shows as much of its text as fits, the whole text
// as its tool tip when it does not.
QLabel* make_cell(QWidget* parent, const QString& text, int left, int top, int width) {
  auto* label = new QLabel(parent);
  label->setGeometry(left, top, width, kLabelHeight);
  label->setAlignment(Qt::AlignCenter);
  // Elided to the cell width in the label's own font; the tool tip is set only when something was
  // cut.
  const QString shown = QFontMetrics(label->font()).elidedText(text, Qt::ElideRight, width);
  label->setText(shown);
  if (shown != text) label->setToolTip(text);
  label->show();
  return label;
}

// Returns null when malloc fails; send_selection treats that as the end of the selection.
char* copy_of(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

}  // namespace

SelectContact::~SelectContact() { remove_rows(); }

void SelectContact::fill(const contact_list* list) {
  remove_rows();
  // A null list or a null entry array gives no rows.
  const int count = list && list->entries ? list->count : 0;
  int y = row_top_;
  for (int i = 0; i < count; ++i) {
    const contact_entry& entry = list->entries[i];
    Row row;
    row.name_text = entry.name ? entry.name : "";
    row.email_text = entry.email ? entry.email : "";
    // The labels show the bytes converted from GBK, while the row keeps the bytes themselves for
    // send_selection.
    row.name = make_cell(panel_, from_gbk(row.name_text.c_str()), 4, y, kColumnWidths[0] - 8);
    row.email = make_cell(panel_, from_gbk(row.email_text.c_str()), kColumnWidths[0] + 4, y, kColumnWidths[1] - 8);
    row.tick = new QCheckBox(QString::number(i), panel_);
    // Centred in the third column: 110 + 150 + (65 - 15) / 2 = 285.
    row.tick->setGeometry(kColumnWidths[0] + kColumnWidths[1] + (kColumnWidths[2] - kTickSize) / 2, y, kTickSize,
                          kTickSize);
    row.tick->setChecked(true);
    row.tick->show();
    rows_.push_back(row);
    y += kRowStep;
  }
  panel_->resize(panel_->width(), kListHeight);
  panel_->move(panel_->x(), 0);
  scroll_bar_->setMaximum(0);
  scroll_bar_->setValue(0);
  // y ends at the top of the first free row: 20 rows from 25 give 465, so the scroll range becomes
  // 0..144 and the panel 465 high. Up to 13 rows fit without scrolling.
  if (y > kListHeight) {
    scroll_bar_->setMaximum(y - kListHeight);
    panel_->resize(panel_->width(), y);
  }
  row_top_ = kFirstRowTop;
}

void SelectContact::tick_all(bool ticked) {
  for (Row& row : rows_) row.tick->setChecked(ticked);
}

void SelectContact::scroll_to(int position) {
  if (!rows_.empty()) panel_->move(panel_->x(), -position);
}

void SelectContact::send_selection() {
  void (*send_invitations)(contact_selection*) = callbacks().send_invitations;
  if (!send_invitations) return;
  const int offered = row_count();
  contact_selection selection{};
  selection.offered = offered;
  // calloc zeroes every entry, so unfilled entries hold null pointers, for which free does
  // nothing. At least one entry is allocated, so an empty list still gets an array.
  selection.entries = static_cast<contact_entry*>(std::calloc(offered > 0 ? offered : 1, sizeof(contact_entry)));
  if (!selection.entries) return;
  for (const Row& row : rows_) {
    if (!row.tick->isChecked()) continue;
    contact_entry& entry = selection.entries[selection.selected];
    entry.email = copy_of(row.email_text);
    entry.name = copy_of(row.name_text);
    // When a copy fails the selection stops there; any copy already made for that entry is still
    // freed after the call, since the loop below frees all offered entries.
    if (!entry.email || !entry.name) break;
    ++selection.selected;
  }
  send_invitations(&selection);
  for (int i = 0; i < offered; ++i) {
    std::free(selection.entries[i].email);
    std::free(selection.entries[i].name);
  }
  std::free(selection.entries);
}

void SelectContact::remove_rows() {
  for (Row& row : rows_) {
    delete row.name;
    delete row.email;
    delete row.tick;
  }
  rows_.clear();
}

}  // namespace qm::ui
