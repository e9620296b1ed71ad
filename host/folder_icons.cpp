/*
 * Paints the main window's folder pictures with QPainter, each on a 16-unit grid scaled to the
 * pixmap. It bundles 16- and 32-pixel versions into one QIcon and gives each folder kind its
 * display text from Text.
 */
#include "folder_icons.h"

#include <QPainter>
#include <QPixmap>

#include "host_texts.h"

namespace qm::host {
namespace {

// Drawing happens on a 16-unit grid scaled to `size`, so at 32 pixels every coordinate and pen
// width doubles. The .5 offsets put one-unit lines on pixel centres at 16 pixels.
QPixmap Paint(FolderKind folder, int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 16.0, size / 16.0);
  QPen outline(QColor(0x33, 0x4d, 0x73), 1);
  p.setPen(outline);
  // A kind outside these four leaves the pixmap transparent.
  switch (folder) {
    case FolderKind::Contacts:  // a card with a person
      p.setBrush(QColor(0xf4, 0xe7, 0xc5));
      p.drawRoundedRect(QRectF(1.5, 3.5, 13, 10), 1.5, 1.5);
      p.setBrush(QColor(0x3b, 0x7d, 0xd8));
      p.setPen(Qt::NoPen);
      p.drawEllipse(QRectF(3.5, 5, 4, 4));
      p.drawRoundedRect(QRectF(2.5, 9.5, 6, 3), 1.5, 1.5);
      p.setPen(outline);
      p.drawLine(QPointF(9.5, 6.5), QPointF(13, 6.5));
      p.drawLine(QPointF(9.5, 9.5), QPointF(13, 9.5));
      break;
    case FolderKind::Calendar:  // a page with a red top and a grid
      p.setBrush(Qt::white);
      p.drawRect(QRectF(1.5, 2.5, 13, 12));
      p.setBrush(QColor(0xd9, 0x3f, 0x3f));
      p.drawRect(QRectF(1.5, 2.5, 13, 3));
      p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
      for (double x : {5.5, 9.5}) p.drawLine(QPointF(x, 6), QPointF(x, 14));
      p.drawLine(QPointF(2, 10), QPointF(14, 10));
      break;
    case FolderKind::Tasks:  // a box with a tick
      p.setBrush(Qt::white);
      p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 1.5, 1.5);
      p.setPen(QPen(QColor(0x2e, 0x9e, 0x44), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPolyline(QPolygonF({QPointF(4.5, 8), QPointF(7, 10.5), QPointF(11.5, 5)}));
      break;
    case FolderKind::Outbox:  // an envelope with an arrow
      p.setBrush(QColor(0xfa, 0xfa, 0xf0));
      p.drawRect(QRectF(1.5, 4.5, 11, 8));
      p.drawPolyline(QPolygonF({QPointF(1.5, 4.5), QPointF(7, 9), QPointF(12.5, 4.5)}));
      p.setPen(QPen(QColor(0x2e, 0x9e, 0x44), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawLine(QPointF(10, 13.5), QPointF(15, 13.5));
      p.drawPolyline(QPolygonF({QPointF(13, 11.5), QPointF(15, 13.5), QPointF(13, 15.5)}));
      break;
  }
  return pixmap;
}

}  // namespace

QIcon FolderIcon(FolderKind folder) {
  QIcon icon;
  // Both sizes are painted, so Qt can use a drawn pixmap at either size instead of scaling one.
  for (int size : {16, 32}) icon.addPixmap(Paint(folder, size));
  return icon;
}

QString FolderName(FolderKind folder) {
  switch (folder) {
    case FolderKind::Contacts:
      return Text(TextId::FolderContacts);
    case FolderKind::Calendar:
      return Text(TextId::FolderCalendar);
    case FolderKind::Tasks:
      return Text(TextId::FolderTasks);
    case FolderKind::Outbox:
      return Text(TextId::FolderOutbox);
  }
  // A kind outside the four gets an empty name.
  return {};
}

}  // namespace qm::host
