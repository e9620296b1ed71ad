#pragma once

// The installer's pictures, painted in code.

#include <QPixmap>

namespace qm::setup {

// The welcome page's picture on the left.
QPixmap welcome_picture(int width, int height);
// The small emblem in the header strip of the other pages.
QPixmap header_logo(int size);
// The mode choices' icons: 0 repair, 1 reinstall, 2 uninstall.
QPixmap mode_icon(int choice, int size);
// The add-in's menu as the mail client shows it.
QPixmap addin_menu_picture(int width, int height);

}  // namespace qm::setup
