#pragma once

// The library's own pictures, drawn from SVG at the size each control
// shows them (and at the screen's pixel ratio, so they stay crisp).

#include <QPixmap>

namespace qm::ui::artwork {

// The product logo: a blue tile with two white arrows chasing each other.
QPixmap logo(int width, int height);
// The bar image: 520 x 13, its left half empty and its right half a full
// bar, so that moving it through a 260-pixel panel fills the panel.
QPixmap bar(int width, int height);
// The network indicator: data coming in (a green arrow pointing down) and
// data going out (a blue arrow pointing up), 20 x 20.
QPixmap receiving(int size);
QPixmap sending(int size);
// Any picture of ours drawn from its SVG text at width x height.
QPixmap from_svg(const QByteArray& svg, int width, int height);

}  // namespace qm::ui::artwork
