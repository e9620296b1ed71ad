#pragma once

// The first-use wizard's own pictures, drawn in code at the size each
// control shows them (and at the screen's pixel ratio).

#include <QPixmap>
#include <QString>

namespace qm::ui::wizard_artwork {

// The header's left picture: the product tile and its name in white on the
// header's blue band, width x height.
QPixmap header_logo(int width, int height);
// The header's right picture: the wizard's title in white, right-aligned.
QPixmap header_title(int width, int height, const QString& title);
// A step button on the left: its number in a circle and its caption, 76 x 25.
QPixmap step(int number, const QString& caption);
// The status icons beside the steps, 25 x 25: a step under way (a blue disc
// with an arrow) and a step done (a green disc with a tick).
QPixmap step_running(int size);
QPixmap step_done(int size);

}  // namespace qm::ui::wizard_artwork
