/*
 * Lays out one sunken, left-aligned label per width in a row; panels are reached by index through
 * panel(), whose at() throws on an index out of range, and they get their geometry only in
 * resizeEvent.
 */
#include "status_panels.h"

#include <QLabel>

namespace qm::ui {

status_panels::status_panels(QWidget* parent, const char* name, std::vector<int> widths)
    : QWidget(parent), widths_(std::move(widths)) {
  setObjectName(name);
  for (std::size_t i = 0; i < widths_.size(); ++i) {
    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("%1Panel%2").arg(QString::fromLatin1(name)).arg(i));
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setIndent(3);
    panels_.push_back(label);
  }
}

void status_panels::set_text(int panel, const QString& text) { this->panel(panel)->setText(text); }

QString status_panels::text(int panel) const { return this->panel(panel)->text(); }

void status_panels::set_alignment(int panel, Qt::Alignment alignment) { this->panel(panel)->setAlignment(alignment); }

void status_panels::resizeEvent(QResizeEvent*) {
  int x = 0;
  for (std::size_t i = 0; i < panels_.size(); ++i) {
    const bool last = i + 1 == panels_.size();
    // Only the last panel stretches: with widths {55, 50} and a bar 359 wide, panel 0 gets 55 and
    // panel 1 gets max(50, 359 - 55) = 304.
    const int w = last ? std::max(widths_[i], width() - x) : widths_[i];
    // Each panel is one pixel narrower and shorter than its slot, leaving a gap line between
    // neighbours and along the top.
    panels_[i]->setGeometry(x, 1, w - 1, height() - 1);
    x += w;
  }
}

}  // namespace qm::ui
