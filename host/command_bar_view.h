#pragma once

// Draws a window's command bars live: each visible bar as a Qt tool bar and
// each popup as a tool button with a menu. A control added, hidden,
// disabled, renamed or given a face later shows at once.

#include <QObject>
#include <QPointer>
#include <memory>
#include <unordered_map>
#include <vector>

#include "office/command_bar_state.h"

class QAction;
class QIcon;
class QMainWindow;
class QMenu;
class QToolBar;
class QToolButton;

namespace qm::host {

class CommandBarView : public QObject, private qm::office::CommandBarSet::Watcher {
  Q_OBJECT

 public:
  CommandBarView(QMainWindow* window, qm::office::CommandBarSet* bars);
  ~CommandBarView() override;

  // What draws a control: its action (in a tool bar or a menu) and, for a
  // control on a tool bar, its tool button. Null when it is not drawn.
  QAction* ActionFor(const qm::office::ControlState* control) const;
  QToolButton* ButtonFor(const qm::office::ControlState* control) const;
  QMenu* MenuFor(const qm::office::ControlState* popup) const;
  QToolBar* ToolBarFor(const qm::office::BarState* bar) const;

  static QIcon FaceIcon(const qm::office::FaceImage& face);

 private:
  struct Drawn {
    QPointer<QAction> action;
    QPointer<QToolButton> button;
    QPointer<QMenu> menu;
  };

  void StructureChanged() override;
  void BarChanged(const qm::office::BarState& bar) override;
  void ControlChanged(const qm::office::ControlState& control) override;

  void Rebuild();
  void FillToolBar(QToolBar* toolBar, const qm::office::ControlListState& controls);
  void FillMenu(QMenu* menu, const qm::office::ControlListState& controls);
  QAction* MakeAction(const std::shared_ptr<qm::office::ControlState>& control, QObject* parent);
  void Update(const qm::office::ControlState& control, Drawn& drawn);

  QMainWindow* window_;
  qm::office::CommandBarSet* bars_;
  std::vector<QPointer<QToolBar>> toolBars_;
  std::unordered_map<const qm::office::BarState*, QPointer<QToolBar>> barToolBars_;
  std::unordered_map<const qm::office::ControlState*, Drawn> drawn_;
};

}  // namespace qm::host
