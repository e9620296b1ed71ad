/*
 * Mirrors a CommandBarSet on a QMainWindow. Each visible bar becomes a QToolBar, each control a
 * QAction shown through a QToolButton on a tool bar or directly in a menu, and each popup a QMenu
 * filled recursively. The view registers as the set's watcher when built and unregisters in its
 * destructor, so the set must outlive it. Structure and bar changes tear everything down and
 * redraw it, while a control change updates that control's widgets in place unless its group flag
 * changed. drawn_ and barToolBars_ reach widgets through QPointer, so a widget Qt deleted reads as
 * null.
 */
#include "command_bar_view.h"

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>

namespace qm::host {
namespace {

using qm::office::BarState;
using qm::office::ControlListState;
using qm::office::ControlState;

QString Text(const std::u16string& text) { return QString::fromStdU16String(text); }

// Positions other than left, right and bottom, including unknown values, dock at the top.
Qt::ToolBarArea AreaOf(int position) {
  switch (position) {
    case qm::office::kBarLeft:
      return Qt::LeftToolBarArea;
    case qm::office::kBarRight:
      return Qt::RightToolBarArea;
    case qm::office::kBarBottom:
      return Qt::BottomToolBarArea;
    default:
      return Qt::TopToolBarArea;
  }
}

// Popups always show their caption. With the icon-and-caption style, a control with no face falls
// back to caption only, so no empty icon slot is drawn.
Qt::ToolButtonStyle ButtonStyleOf(const ControlState& control) {
  if (control.type() == qm::office::kControlPopup) return Qt::ToolButtonTextOnly;
  bool hasFace = !control.face().empty();
  switch (control.style()) {
    case qm::office::kButtonIcon:
      return Qt::ToolButtonIconOnly;
    case qm::office::kButtonCaption:
      return Qt::ToolButtonTextOnly;
    case qm::office::kButtonIconAndCaption:
      return hasFace ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextOnly;
    default:
      // Automatic: the face when there is one, else the caption.
      return hasFace ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextOnly;
  }
}

}  // namespace

CommandBarView::CommandBarView(QMainWindow* window, qm::office::CommandBarSet* bars)
    : QObject(window), window_(window), bars_(bars) {
  bars_->SetWatcher(this);
  Rebuild();
}

CommandBarView::~CommandBarView() { bars_->SetWatcher(nullptr); }

// An empty face gives a null icon. Otherwise each pixel value from face.at is copied into an
// ARGB32 image of the face's size.
QIcon CommandBarView::FaceIcon(const qm::office::FaceImage& face) {
  if (face.empty()) return {};
  QImage image(face.width, face.height, QImage::Format_ARGB32);
  for (int y = 0; y < face.height; ++y) {
    for (int x = 0; x < face.width; ++x) image.setPixel(x, y, face.at(x, y));
  }
  return QIcon(QPixmap::fromImage(image));
}

// Lookups go by control pointer. Controls on invisible bars are never drawn, and a QPointer reads
// null once Qt has deleted its widget, so all four lookups can answer null.
QAction* CommandBarView::ActionFor(const ControlState* control) const {
  auto it = drawn_.find(control);
  return it == drawn_.end() ? nullptr : it->second.action.data();
}

QToolButton* CommandBarView::ButtonFor(const ControlState* control) const {
  auto it = drawn_.find(control);
  return it == drawn_.end() ? nullptr : it->second.button.data();
}

QMenu* CommandBarView::MenuFor(const ControlState* popup) const {
  auto it = drawn_.find(popup);
  return it == drawn_.end() ? nullptr : it->second.menu.data();
}

QToolBar* CommandBarView::ToolBarFor(const BarState* bar) const {
  auto it = barToolBars_.find(bar);
  return it == barToolBars_.end() ? nullptr : it->second.data();
}

// Any change to the bar list, or to a bar's own state below, redraws every bar.
void CommandBarView::StructureChanged() { Rebuild(); }

void CommandBarView::BarChanged(const BarState&) { Rebuild(); }

// Controls that are not drawn, such as those on hidden bars, are ignored.
void CommandBarView::ControlChanged(const ControlState& control) {
  auto it = drawn_.find(&control);
  if (it == drawn_.end()) return;
  // A new group line is a new separator: draw the bar again.
  bool hadGroup = it->second.action && it->second.action->property("qmBeginGroup").toBool();
  if (hadGroup != control.begin_group()) {
    Rebuild();
    return;
  }
  // Otherwise the existing action, button and menu are updated in place.
  Update(control, it->second);
}

void CommandBarView::Rebuild() {
  // Old tool bars go once control returns to the event loop: this may run
  // inside the Click of one of their buttons.
  for (auto& toolBar : toolBars_) {
    // The pointer is null when Qt has already deleted the tool bar.
    if (!toolBar) continue;
    window_->removeToolBar(toolBar);
    toolBar->hide();
    toolBar->deleteLater();
  }
  // All maps are cleared before drawing, so no entry points at an old tool bar or control.
  toolBars_.clear();
  barToolBars_.clear();
  drawn_.clear();
  for (const auto& bar : bars_->bars()) {
    if (!bar->visible()) continue;
    // Bars are drawn in the set's order, each in its own tool bar named after the bar.
    auto* toolBar = new QToolBar(Text(bar->name()), window_);
    toolBar->setObjectName(Text(bar->name()));
    toolBar->setEnabled(bar->enabled());
    toolBar->setIconSize(QSize(16, 16));
    window_->addToolBar(AreaOf(bar->position()), toolBar);
    FillToolBar(toolBar, *bar->controls());
    toolBars_.emplace_back(toolBar);
    // Keyed by the bar object, which is what ToolBarFor looks up.
    barToolBars_[bar.get()] = toolBar;
  }
}

QAction* CommandBarView::MakeAction(const std::shared_ptr<ControlState>& control, QObject* parent) {
  auto* action = new QAction(parent);
  action->setProperty("qmBeginGroup", control->begin_group());
  // The action holds only a weak pointer, so it does not keep the control alive, and a click after
  // the control is gone does nothing.
  std::weak_ptr<ControlState> weak = control;
  // Only plain buttons forward clicks; a popup's action only opens its menu.
  if (control->type() == qm::office::kControlButton) {
    connect(action, &QAction::triggered, this, [weak] {
      if (auto alive = weak.lock()) alive->Click();
    });
  }
  return action;
}

void CommandBarView::FillToolBar(QToolBar* toolBar, const ControlListState& controls) {
  for (const auto& control : controls.controls()) {
    // A control that starts a group gets a separator in front of it.
    if (control->begin_group()) toolBar->addSeparator();
    Drawn drawn;
    drawn.action = MakeAction(control, toolBar);
    // Each control gets its own tool button whose default action is the control's action, so text,
    // icon, enabled state and trigger all come from that action.
    auto* button = new QToolButton(toolBar);
    button->setAutoRaise(true);
    button->setDefaultAction(drawn.action);
    if (control->popup_controls()) {
      // The menu is owned by the button and filled by FillMenu, so nested popups become submenus.
      auto* menu = new QMenu(button);
      menu->setObjectName(Text(control->caption()));
      FillMenu(menu, *control->popup_controls());
      drawn.action->setMenu(menu);
      // InstantPopup opens the menu on any press of the button.
      button->setPopupMode(QToolButton::InstantPopup);
      // The arrow beside the caption, not over it.
      button->setStyleSheet("QToolButton { padding-right: 14px; }"
                            "QToolButton::menu-indicator { subcontrol-origin: padding;"
                            " subcontrol-position: center right; right: 3px; }");
      drawn.menu = menu;
    }
    drawn.button = button;
    // addWidget returns the action that stands for the button inside the tool bar. Qt shows or
    // hides the widget through that action.
    QAction* holder = toolBar->addWidget(button);
    holder->setProperty("qmHolder", true);
    // The tool bar hides a control through the action that holds its button.
    drawn.action->setProperty("qmHolderAction", QVariant::fromValue(static_cast<QObject*>(holder)));
    // Update applies the control's state to the fresh widgets before the entry is stored.
    Update(*control, drawn);
    drawn_[control.get()] = drawn;
  }
}

// Works like FillToolBar without buttons: actions go straight into the menu, and a nested popup
// becomes a submenu owned by this menu.
void CommandBarView::FillMenu(QMenu* menu, const ControlListState& controls) {
  for (const auto& control : controls.controls()) {
    if (control->begin_group()) menu->addSeparator();
    Drawn drawn;
    drawn.action = MakeAction(control, menu);
    if (control->popup_controls()) {
      auto* submenu = new QMenu(menu);
      FillMenu(submenu, *control->popup_controls());
      drawn.action->setMenu(submenu);
      drawn.menu = submenu;
    }
    menu->addAction(drawn.action);
    Update(*control, drawn);
    drawn_[control.get()] = drawn;
  }
}

void CommandBarView::Update(const ControlState& control, Drawn& drawn) {
  QAction* action = drawn.action;
  if (!action) return;
  action->setText(Text(control.caption()));
  // An empty tool tip falls back to the caption.
  action->setToolTip(Text(control.tooltip().empty() ? control.caption() : control.tooltip()));
  action->setIcon(FaceIcon(control.face()));
  action->setEnabled(control.enabled());
  action->setVisible(control.visible());
  action->setObjectName(Text(control.tag()));
  if (drawn.menu) drawn.menu->setTitle(Text(control.caption()));
  if (drawn.button) {
    drawn.button->setObjectName(Text(control.tag()));
    drawn.button->setToolButtonStyle(ButtonStyleOf(control));
    // Only tool-bar controls carry qmHolderAction. Menu actions fail the cast and skip this step,
    // while a button's visibility is mirrored on its holder action.
    auto* holder = qobject_cast<QAction*>(action->property("qmHolderAction").value<QObject*>());
    if (holder) holder->setVisible(control.visible());
  }
}

}  // namespace qm::host
