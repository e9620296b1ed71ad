#pragma once

// A status bar of text panels side by side, each with a sunken edge; the
// last panel takes the rest of the bar's width.

#include <QWidget>
#include <vector>

class QLabel;

namespace qm::ui {

class status_panels : public QWidget {
 public:
  // One panel per width; the last width is a minimum.
  status_panels(QWidget* parent, const char* name, std::vector<int> widths);

  void set_text(int panel, const QString& text);
  QString text(int panel) const;
  void set_alignment(int panel, Qt::Alignment alignment);
  QLabel* panel(int index) const { return panels_.at(static_cast<std::size_t>(index)); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::vector<int> widths_;
  std::vector<QLabel*> panels_;
};

}  // namespace qm::ui
