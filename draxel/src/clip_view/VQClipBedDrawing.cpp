#include "clip_view/VQClipBedDrawing.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>

#include <cmath>

namespace {

constexpr double kNarrowClipBed = 30.0;
// Wide enough for a corner, its rim and its antialiasing.
constexpr int kBedCap = 8;
// A narrow bed's rim is centred on its edge: half of it falls outside.
constexpr int kNarrowBedMargin = 1;

void paintWideBed(QPainter &painter, const QRectF &r, const QColor &fill) {
  QLinearGradient gradient(r.topLeft(), r.bottomLeft());
  gradient.setColorAt(0, fill.lighter(135));
  gradient.setColorAt(1, fill);
  QPainterPath path;
  path.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
  painter.fillPath(path, gradient);
  painter.setPen(QPen(QColor(0, 0, 0, 200), 1));
  painter.drawPath(path);
}

void paintNarrowBed(QPainter &painter, const QRectF &r, const QColor &fill) {
  QPainterPath path;
  path.addRoundedRect(r.adjusted(0, 1, 0, -1), 3, 3);
  painter.fillPath(path, fill);
  painter.setPen(QPen(Qt::black, 1));
  painter.drawPath(path);
}

// A bed drawn once: a narrow one whole with its rim's outer half around it,
// a wide one 2 caps and one middle column wide.
QPixmap cachedBed(int width, int height, const QColor &fill, qreal ratio) {
  const bool narrow = width <= kNarrowClipBed;
  const int drawn = narrow ? width : 2 * kBedCap + 1;
  const int margin = narrow ? kNarrowBedMargin : 0;
  const QString key = QStringLiteral("VQClipBed:%1:%2:%3:%4").arg(drawn).arg(height).arg(fill.rgba()).arg(ratio);
  QPixmap bed;
  if (QPixmapCache::find(key, &bed))
    return bed;
  bed = QPixmap(QSize(int(std::ceil((drawn + 2 * margin) * ratio)), int(std::ceil((height + 2 * margin) * ratio))));
  bed.setDevicePixelRatio(ratio);
  bed.fill(Qt::transparent);
  QPainter p(&bed);
  p.setRenderHint(QPainter::Antialiasing);
  if (narrow)
    paintNarrowBed(p, QRectF(margin, margin, drawn, height), fill);
  else
    paintWideBed(p, QRectF(0, 0, drawn, height), fill);
  p.end();
  QPixmapCache::insert(key, bed);
  return bed;
}

bool onWholePixels(const QRectF &r) {
  return r.x() == std::floor(r.x()) && r.y() == std::floor(r.y()) && r.width() == std::floor(r.width()) &&
         r.height() == std::floor(r.height());
}

} // namespace

void VQDrawClipBed(QPainter &painter, const QRectF &r, const QColor &fill) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
  if (!onWholePixels(r) || r.isEmpty() || ratio != std::floor(ratio) || painter.transform().isScaling()) {
    if (r.width() <= kNarrowClipBed)
      paintNarrowBed(painter, r, fill);
    else
      paintWideBed(painter, r, fill);
  } else if (r.width() <= kNarrowClipBed) {
    painter.drawPixmap(r.topLeft() - QPointF(kNarrowBedMargin, kNarrowBedMargin),
                       cachedBed(int(r.width()), int(r.height()), fill, ratio));
  } else {
    const QPixmap strip = cachedBed(int(r.width()), int(r.height()), fill, ratio);
    const double h = r.height();
    painter.drawPixmap(QRectF(r.left(), r.top(), kBedCap, h), strip, QRectF(0, 0, kBedCap * ratio, h * ratio));
    painter.drawPixmap(QRectF(r.left() + kBedCap, r.top(), r.width() - 2 * kBedCap, h), strip,
                       QRectF(kBedCap * ratio, 0, ratio, h * ratio));
    painter.drawPixmap(QRectF(r.right() - kBedCap, r.top(), kBedCap, h), strip,
                       QRectF((kBedCap + 1) * ratio, 0, kBedCap * ratio, h * ratio));
  }
  painter.restore();
}
