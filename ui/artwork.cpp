/*
 * Draws the library's pictures from SVG text kept in the code. Every public function ends in
 * render, which makes a transparent pixmap scaled by the application's device pixel ratio and
 * paints the SVG over width x height logical pixels. The logo adds a second pass that centres its
 * square tile in the requested size. The bar's SVG is built at call time, stripes included.
 */
#include "artwork.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

namespace qm::ui::artwork {

namespace {

constexpr char kLogo[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64">
<defs>
 <linearGradient id="tile" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#5DB2F8"/><stop offset="1" stop-color="#1862C4"/>
 </linearGradient>
 <linearGradient id="gloss" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#FFFFFF" stop-opacity="0.35"/><stop offset="1" stop-color="#FFFFFF" stop-opacity="0"/>
 </linearGradient>
</defs>
<rect x="2" y="2" width="60" height="60" rx="13" fill="url(#tile)"/>
<rect x="4" y="4" width="56" height="28" rx="11" fill="url(#gloss)"/>
<g fill="none" stroke="#FFFFFF" stroke-width="5" stroke-linecap="round">
 <path d="M 17.2 29.4 A 15 15 0 0 1 42.6 21.4"/>
 <path d="M 46.8 34.6 A 15 15 0 0 1 21.4 42.6"/>
</g>
<g fill="#FFFFFF">
 <polygon points="46.8,25.6 46.1,16.4 37.7,24.9"/>
 <polygon points="17.2,38.4 17.9,47.6 26.3,39.1"/>
</g>
</svg>)svg";

// The filled right half of the bar, with light diagonal stripes.
QByteArray bar_svg() {
  // Everything is drawn in x 260 to 520 of a 520-wide viewBox, which leaves the left half
  // transparent.
  QByteArray svg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 520 13">
<defs>
 <linearGradient id="fill" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#8CCBFA"/><stop offset="0.45" stop-color="#3D98EC"/><stop offset="1" stop-color="#1C6FCB"/>
 </linearGradient>
 <clipPath id="half"><rect x="260" y="0" width="260" height="13"/></clipPath>
</defs>
<rect x="260" y="0" width="260" height="13" fill="url(#fill)"/>
<g clip-path="url(#half)" fill="#FFFFFF" fill-opacity="0.16">
)svg";
  // Stripes start at 254, left of the clip, so the first slanted stripe enters the half without a
  // gap. Each is a parallelogram repeated every 12 units; x=254 gives points 254,13 260,0 266,0
  // 260,13, and the last one starts at 518.
  for (int x = 254; x < 520; x += 12)
    svg += QStringLiteral("<polygon points=\"%1,13 %2,0 %3,0 %4,13\"/>\n").arg(x).arg(x + 6).arg(x + 12).arg(x + 6).toLatin1();
  svg += R"svg(</g>
<rect x="260" y="0" width="260" height="1" fill="#FFFFFF" fill-opacity="0.45"/>
</svg>)svg";
  return svg;
}

constexpr char kReceiving[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 20">
<circle cx="10" cy="10" r="9" fill="#2E9D4F"/>
<circle cx="10" cy="10" r="9" fill="none" stroke="#1F7A3B" stroke-width="1"/>
<path d="M 10 4.5 L 10 13" stroke="#FFFFFF" stroke-width="2.4" stroke-linecap="round"/>
<polygon points="5.5,10.5 14.5,10.5 10,15.5" fill="#FFFFFF"/>
</svg>)svg";

constexpr char kSending[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 20">
<circle cx="10" cy="10" r="9" fill="#2B7BD6"/>
<circle cx="10" cy="10" r="9" fill="none" stroke="#1B5DAA" stroke-width="1"/>
<path d="M 10 15.5 L 10 7" stroke="#FFFFFF" stroke-width="2.4" stroke-linecap="round"/>
<polygon points="5.5,9.5 14.5,9.5 10,4.5" fill="#FFFFFF"/>
</svg>)svg";

QPixmap render(const QByteArray& svg, int width, int height) {
  // Without a QGuiApplication the ratio is 1, so a plain-size pixmap is still made. At ratio 2, a
  // 20 x 20 request gives 40 x 40 device pixels that draw as 20 x 20.
  const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  QPixmap pixmap(QSize(width, height) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QSvgRenderer renderer{svg};
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // The target rect is in logical units, and the painter maps it through the pixmap's ratio, so
  // the picture fills the whole requested area.
  renderer.render(&painter, QRectF(0, 0, width, height));
  return pixmap;
}

}  // namespace

QPixmap logo(int width, int height) {
  // The tile stays square, centred in the control.
  const int side = std::min(width, height);
  QPixmap square = render(QByteArray(kLogo), side, side);
  // Reuses the ratio render chose, so the outer pixmap and the tile match.
  const qreal ratio = square.devicePixelRatio();
  QPixmap pixmap(QSize(width, height) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  // For 64 x 40 the tile is 40 x 40 and is drawn at (12, 0); for a square request it is drawn at
  // the origin.
  painter.drawPixmap((width - side) / 2, (height - side) / 2, square);
  return pixmap;
}

QPixmap bar(int width, int height) { return render(bar_svg(), width, height); }
QPixmap receiving(int size) { return render(QByteArray(kReceiving), size, size); }
QPixmap sending(int size) { return render(QByteArray(kSending), size, size); }
QPixmap from_svg(const QByteArray& svg, int width, int height) { return render(svg, width, height); }

}  // namespace qm::ui::artwork
