/*
 * Paints the wizard's header, step buttons and status icons into transparent pixmaps. blank sizes
 * each pixmap in device pixels at the screen's ratio, while callers go on drawing in logical
 * pixels, so the same coordinates serve scaled screens. The two status icons are rendered from the
 * SVG texts below through artwork::from_svg; everything else is drawn with QPainter.
 */
#include "wizard_artwork.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include "artwork.h"
#include "qumo_form.h"

namespace qm::ui::wizard_artwork {

namespace {

constexpr char kRunning[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 25 25">
<circle cx="12.5" cy="12.5" r="11" fill="#3D71C0"/>
<circle cx="12.5" cy="12.5" r="11" fill="none" stroke="#2A5698" stroke-width="1"/>
<path d="M 7 12.5 L 16 12.5" stroke="#FFFFFF" stroke-width="2.6" stroke-linecap="round"/>
<polygon points="13.5,7.5 19.5,12.5 13.5,17.5" fill="#FFFFFF"/>
</svg>)svg";

constexpr char kDone[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 25 25">
<circle cx="12.5" cy="12.5" r="11" fill="#2E9D4F"/>
<circle cx="12.5" cy="12.5" r="11" fill="none" stroke="#1F7A3B" stroke-width="1"/>
<path d="M 7 13 L 11 17 L 18.5 8.5" fill="none" stroke="#FFFFFF" stroke-width="2.6"
 stroke-linecap="round" stroke-linejoin="round"/>
</svg>)svg";

// Falls back to 1.0 when no QGuiApplication exists yet, so the pixmaps can still be built then.
qreal ratio() { return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0; }

// The backing store is width x height times the ratio, but with the ratio set on it the painter
// and the label see width x height. At a ratio of 2, a 76 x 25 step holds 152 x 50 pixels.
QPixmap blank(int width, int height) {
  QPixmap pixmap(QSize(width, height) * ratio());
  pixmap.setDevicePixelRatio(ratio());
  pixmap.fill(Qt::transparent);
  return pixmap;
}

}  // namespace

QPixmap header_logo(int width, int height) {
  QPixmap pixmap = blank(width, height);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const int tile = 44;
  // Centres the 44-pixel tile vertically: in the 75-pixel band top is (75 - 44) / 2 = 15.
  const int top = (height - tile) / 2;
  painter.drawPixmap(18, top, artwork::logo(tile, tile));
  painter.setPen(Qt::white);
  painter.setFont(pixel_font(22, true));
  // The name sits just above the tile's middle and the subtitle below starts 26 pixels lower, so
  // the two lines together span the tile's height.
  painter.drawText(QRect(72, top - 2, width - 72, 28), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Qumo Sync"));
  painter.setFont(pixel_font(12, false));
  painter.setPen(QColor(0xDC, 0xE8, 0xF8));
  painter.drawText(QRect(73, top + 26, width - 73, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("联系人 · 日程 · 任务"));
  return pixmap;
}

QPixmap header_title(int width, int height, const QString& title) {
  QPixmap pixmap = blank(width, height);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setPen(Qt::white);
  painter.setFont(pixel_font(18, true));
  painter.drawText(QRect(0, 0, width - 16, height), Qt::AlignRight | Qt::AlignVCenter, title);
  return pixmap;
}

QPixmap step(int number, const QString& caption) {
  const int width = 76;
  const int height = 25;
  QPixmap pixmap = blank(width, height);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath pill;
  // The half-pixel inset puts the 1-pixel outline on pixel centres, so it is drawn crisp and not
  // clipped at the pixmap's edge.
  pill.addRoundedRect(QRectF(0.5, 0.5, width - 1, height - 1), 12, 12);
  QLinearGradient fill(0, 0, 0, height);
  fill.setColorAt(0, QColor(0xF4, 0xF8, 0xFE));
  fill.setColorAt(1, QColor(0xDC, 0xE7, 0xF7));
  painter.fillPath(pill, fill);
  painter.setPen(QPen(QColor(0x9D, 0xB7, 0xDE), 1));
  painter.drawPath(pill);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(61, 113, 192));
  // The disc and the number below share the rectangle 3, 3, 19, 19, which centres the digit in the
  // disc.
  painter.drawEllipse(QRectF(3, 3, 19, 19));
  painter.setPen(Qt::white);
  painter.setFont(pixel_font(12, true));
  painter.drawText(QRect(3, 3, 19, 19), Qt::AlignCenter, QString::number(number));
  painter.setPen(QColor(0x1F, 0x3F, 0x73));
  painter.setFont(pixel_font(12, false));
  // The caption is centred in the space right of the disc, from x 25 to 2 pixels short of the
  // right edge.
  painter.drawText(QRect(25, 0, width - 27, height), Qt::AlignCenter, caption);
  return pixmap;
}

QPixmap step_running(int size) { return artwork::from_svg(QByteArray(kRunning), size, size); }
QPixmap step_done(int size) { return artwork::from_svg(QByteArray(kDone), size, size); }

}  // namespace qm::ui::wizard_artwork
