/*
 * Builds the library's top-level windows: the constructor makes the fixed-size client area, and
 * set_menu_bar may add a bar. finish_construction must run last, once every control exists, to
 * style the controls and fix the size. show_window centres the window on its first show only, and
 * closing only hides it.
 */
#include "qumo_form.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>

namespace qm::ui {

namespace {

constexpr char kFontFamily[] = "WenQuanYi Micro Hei";

// One Fusion style for all windows of the library, so they look the same
// in any host.
QStyle* library_style() {
  // Made once on first use and shared by every window. It stays null when the factory cannot make
  // Fusion, and then no style is set.
  static QStyle* style = QStyleFactory::create("Fusion");
  return style;
}

void apply_style(QWidget* widget) {
  if (QStyle* style = library_style()) {
    widget->setStyle(style);
    for (QWidget* child : widget->findChildren<QWidget*>()) child->setStyle(style);
  }
}

}  // namespace

QFont pixel_font(int pixels, bool bold) {
  QFont font(kFontFamily);
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

qumo_form::qumo_form(const char* name, int width, int height, Qt::WindowFlags flags)
    : QWidget(nullptr, flags), client_(new QWidget(this)) {
  setObjectName(name);
  // Closing only hides these windows, so hiding the last one must not end the host's application.
  setAttribute(Qt::WA_QuitOnClose, false);
  QFont font(kFontFamily);
  font.setPointSize(9);
  setFont(font);
  client_->setObjectName("client");
  client_->setGeometry(0, 0, width, height);
}

void qumo_form::set_menu_bar(QMenuBar* menu_bar) {
  menu_bar_ = menu_bar;
  menu_bar_->setParent(this);
}

void qumo_form::finish_construction() {
  apply_style(this);
  int top = 0;
  if (menu_bar_) {
    // The bar spans the client width at its preferred height: with a 20-pixel bar, a 432 x 326
    // client gives a 432 x 346 window.
    top = menu_bar_->sizeHint().height();
    menu_bar_->setGeometry(0, 0, client_->width(), top);
  }
  client_->move(0, top);
  setFixedSize(client_->width(), top + client_->height());
}

void qumo_form::show_window() {
  // Centring happens once, so later shows keep wherever the window was moved.
  if (!placed_) {
    placed_ = true;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect area = screen->availableGeometry();
      move(area.center() - QPoint(width() / 2, height() / 2));
    }
  }
  show();
  raise();
}

void qumo_form::closeEvent(QCloseEvent* event) {
  event->ignore();
  hide();
}

}  // namespace qm::ui
