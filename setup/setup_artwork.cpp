/*
 * Paints the installer's pictures with QPainter instead of loading files: a gradient welcome
 * panel, a header logo, three mode icons and a mock of the add-in menu. paint_emblem draws the
 * shared two-arrow ring, and the first three pictures reuse it, scaled by the box and pen width
 * each passes in. Each function returns a new pixmap at the caller's size, so shapes are placed as
 * fractions of that size.
 */
#include "setup_artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace qm::setup {

namespace {


// Two arrows chasing each other round a circle: the product's emblem.
void paint_emblem(QPainter& p, const QRectF& box, const QColor& colour, qreal pen) {
  // save and restore leave the caller's pen, brush and hints as they were after the emblem is
  // drawn.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPen line(colour, pen, Qt::SolidLine, Qt::RoundCap);
  p.setPen(line);
  // Insets the ring by 1.5 pen widths so the round caps and arrowheads stay inside box. For
  // header_logo(40) the box is 28 wide with pen about 3.33, so the ring is 18 wide with radius 9.
  const QRectF ring = box.adjusted(pen * 1.5, pen * 1.5, -pen * 1.5, -pen * 1.5);
  // Angles are in sixteenths of a degree. The arcs run counterclockwise from 30 to 160 and from
  // 210 to 340 degrees, leaving two gaps.
  p.drawArc(ring, 30 * 16, 130 * 16);
  p.drawArc(ring, 210 * 16, 130 * 16);
  const QPointF c = ring.center();
  const qreal r = ring.width() / 2;
  auto head = [&](qreal degrees, qreal direction) {
    const qreal a = qDegreesToRadians(degrees);
    // The y term is subtracted because screen y grows downwards while the angle is measured
    // counterclockwise.
    const QPointF tip(c.x() + r * std::cos(a), c.y() - r * std::sin(a));
    // Adding a quarter turn gives the direction of counterclockwise travel, so each head points
    // along the end of its arc.
    const qreal t = a + direction * M_PI / 2;  // tangent
    const QPointF back(tip.x() - std::cos(t) * pen * 2.2, tip.y() + std::sin(t) * pen * 2.2);
    const QPointF side(-std::sin(t) * pen * 1.6, -std::cos(t) * pen * 1.6);
    QPainterPath arrow;
    // The point is pushed 1.2 pen widths past the arc's end. The base lies 2.2 pen widths behind
    // it and spreads 1.6 pen widths to each side.
    arrow.moveTo(tip + QPointF(std::cos(t) * pen * 1.2, -std::sin(t) * pen * 1.2));
    arrow.lineTo(back + side);
    arrow.lineTo(back - side);
    arrow.closeSubpath();
    p.setBrush(colour);
    p.setPen(Qt::NoPen);
    p.drawPath(arrow);
    // The stroke pen is restored because the fill switched to NoPen.
    p.setPen(line);
  };
  // 160 and 340 degrees are the ends of the two arcs, so each arrow closes one arc.
  head(160, 1);
  head(340, 1);
  p.restore();
}

}  // namespace

QPixmap welcome_picture(int width, int height) {
  QPixmap picture(width, height);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, height);
  sky.setColorAt(0, QColor(0x1B, 0x6F, 0xC8));
  sky.setColorAt(1, QColor(0x7F, 0xC4, 0xFA));
  p.fillRect(picture.rect(), sky);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 28));
  // Two translucent white circles (alpha 28) over the gradient. They reach past the edges and are
  // clipped by the pixmap.
  p.drawEllipse(QPointF(width * 0.1, height * 0.85), width * 0.9, width * 0.5);
  p.drawEllipse(QPointF(width * 0.9, height * 0.15), width * 0.5, width * 0.5);
  const qreal size = width * 0.62;
  // For the welcome page's 164-pixel width the emblem is about 101.7 px across, centred
  // horizontally, with its top at 22% of the height and a pen of size/11.
  paint_emblem(p, QRectF((width - size) / 2, height * 0.22, size, size), Qt::white, size / 11);
  QFont font = p.font();
  font.setPixelSize(width / 6);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  // The title starts 12 px below the emblem. Font pixel sizes use integer division, so width 164
  // gives 27 px here and 13 px for the second line.
  p.drawText(QRectF(0, height * 0.22 + size + 12, width, width / 4.0), Qt::AlignCenter, QStringLiteral("Qumo"));
  font.setPixelSize(width / 12);
  font.setBold(false);
  p.setFont(font);
  p.drawText(QRectF(0, height * 0.22 + size + 12 + width / 4.0, width, width / 6.0), Qt::AlignCenter,
             QStringLiteral("Sync 2008"));
  return picture;
}

QPixmap header_logo(int size) {
  QPixmap logo(size, size);
  // The transparent fill keeps the corners outside the white disc see-through.
  logo.fill(Qt::transparent);
  QPainter p(&logo);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(0.5, 0.5, size - 1, size - 1));
  paint_emblem(p, QRectF(size * 0.15, size * 0.15, size * 0.7, size * 0.7), QColor(0x1B, 0x6F, 0xC8), size / 12.0);
  return logo;
}

QPixmap mode_icon(int choice, int size) {
  QPixmap icon(size, size);
  icon.fill(Qt::transparent);
  QPainter p(&icon);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor colours[] = {QColor(0x2E, 0x8B, 0x57), QColor(0x1B, 0x6F, 0xC8), QColor(0xC0, 0x39, 0x2B)};
  // Values outside 0..2 take the first colour. Since they are neither 0 nor 1, they also fall
  // through to the bin drawing.
  const QColor colour = colours[choice < 0 || choice > 2 ? 0 : choice];
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), size / 5.0, size / 5.0);
  const qreal s = size;
  QPen pen(Qt::white, s / 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  if (choice == 0) {  // a check mark in a shield: repair
    QPainterPath shield;
    shield.moveTo(s * 0.5, s * 0.18);
    shield.lineTo(s * 0.78, s * 0.28);
    shield.cubicTo(s * 0.78, s * 0.6, s * 0.62, s * 0.76, s * 0.5, s * 0.84);
    shield.cubicTo(s * 0.38, s * 0.76, s * 0.22, s * 0.6, s * 0.22, s * 0.28);
    shield.closeSubpath();
    p.drawPath(shield);
    p.drawPolyline(QPolygonF({QPointF(s * 0.38, s * 0.5), QPointF(s * 0.47, s * 0.6), QPointF(s * 0.63, s * 0.4)}));
  } else if (choice == 1) {  // the emblem: install again
    paint_emblem(p, QRectF(s * 0.16, s * 0.16, s * 0.68, s * 0.68), Qt::white, s / 11);
  } else {  // a bin: remove
    p.drawLine(QPointF(s * 0.26, s * 0.3), QPointF(s * 0.74, s * 0.3));
    p.drawLine(QPointF(s * 0.42, s * 0.22), QPointF(s * 0.58, s * 0.22));
    QPainterPath bin;
    bin.moveTo(s * 0.32, s * 0.36);
    bin.lineTo(s * 0.36, s * 0.8);
    bin.lineTo(s * 0.64, s * 0.8);
    bin.lineTo(s * 0.68, s * 0.36);
    p.drawPath(bin);
    p.drawLine(QPointF(s * 0.5, s * 0.44), QPointF(s * 0.5, s * 0.7));
  }
  return icon;
}

QPixmap addin_menu_picture(int width, int height) {
  QPixmap picture(width, height);
  picture.fill(Qt::white);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  // Height of the mock menu bar strip. The drop-down below starts at this y.
  const int bar = 20;
  p.fillRect(QRect(0, 0, width, bar), QColor(0xEC, 0xEC, 0xEC));
  QFont font(QStringLiteral("WenQuanYi Micro Hei"));
  font.setPixelSize(12);
  p.setFont(font);
  p.setPen(Qt::black);
  const char16_t* menus[] = {u"文件", u"编辑", u"视图", u"QUMO"};
  int x = 6;
  QRect qumo;
  for (const char16_t* menu : menus) {
    const QString text = QString::fromUtf16(menu);
    // Each menu title's box is its text width plus 12 px, laid out left to right from x=6. The
    // QUMO box is kept so the drop-down can be aligned under it.
    const int w = p.fontMetrics().horizontalAdvance(text) + 12;
    const QRect box(x, 2, w, bar - 4);
    if (text == QLatin1String("QUMO")) {
      qumo = box;
      p.fillRect(box, QColor(0xC5, 0xDD, 0xF8));
    }
    p.drawText(box, Qt::AlignCenter, text);
    x += w;
  }
  const char16_t* items[] = {u"同步", u"使用向导", u"设置", u"同步记录", u"在线注册", u"推荐好友", u"使用帮助", u"关于"};
  const bool separator_before[] = {false, false, true, false, false, false, true, false};
  const int row = 16;
  const int menu_width = 118;
  int y = bar + 2;
  // 8 rows of 16 px, plus 5 px for each of the two separators, plus 4 gives 142. For a 210x166
  // picture the limit 166-20-1 = 145 leaves 142.
  const int menu_height = 8 * row + 2 * 5 + 4;
  const QRect menu(qumo.left(), bar, menu_width, std::min(menu_height, height - bar - 1));
  p.setPen(QColor(0x8A, 0x8A, 0x8A));
  p.setBrush(QColor(0xFA, 0xFA, 0xFA));
  p.drawRect(menu);
  // A 22 px tinted strip down the menu's left edge holds the item icons.
  p.fillRect(QRect(menu.left() + 1, menu.top() + 1, 22, menu.height() - 1), QColor(0xE8, 0xEE, 0xF6));
  for (int i = 0; i < 8; ++i) {
    if (separator_before[i]) {
      p.setPen(QColor(0xC8, 0xC8, 0xC8));
      p.drawLine(menu.left() + 26, y + 2, menu.right() - 4, y + 2);
      y += 5;
    }
    // Only the first item is drawn highlighted.
    if (i == 0) p.fillRect(QRect(menu.left() + 2, y, menu_width - 3, row), QColor(0xC5, 0xDD, 0xF8));
    p.setPen(Qt::black);
    p.drawText(QRect(menu.left() + 30, y, menu_width - 32, row), Qt::AlignVCenter | Qt::AlignLeft,
               QString::fromUtf16(items[i]));
    // Only these five items get a round icon, placed in the left strip.
    if (i == 0 || i == 1 || i == 2 || i == 3 || i == 6) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0x1B, 0x6F, 0xC8));
      p.drawEllipse(QRectF(menu.left() + 7, y + 4, 9, 9));
    }
    y += row;
  }
  return picture;
}

}  // namespace qm::setup
