#include "clip_view/VQClipBedDrawing.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <QImage>
#include <QHash>
#include <QPair>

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
QImage cachedBed(int width, int height, const QColor &fill, qreal ratio) {
  const bool narrow = width <= kNarrowClipBed;
  const int drawn = narrow ? width : 2 * kBedCap + 1;
  const int margin = narrow ? kNarrowBedMargin : 0;
  // Thousands of boxes ask per paint: a number, not a string, finds the picture.
  static QHash<QPair<quint64, quint64>, QImage> beds;
  const QPair<quint64, quint64> key{(quint64(drawn) << 32) | quint64(height), (quint64(fill.rgba()) << 32) | quint64(ratio)};
  if (const auto found = beds.constFind(key); found != beds.constEnd())
    return *found;
  // Row heights and colours are few; a bound keeps odd sizes from piling up.
  if (beds.size() > 512)
    beds.clear();
  QImage bed(QSize(int(std::ceil((drawn + 2 * margin) * ratio)), int(std::ceil((height + 2 * margin) * ratio))),
             QImage::Format_ARGB32_Premultiplied);
  bed.setDevicePixelRatio(ratio);
  bed.fill(Qt::transparent);
  QPainter p(&bed);
  p.setRenderHint(QPainter::Antialiasing);
  if (narrow)
    paintNarrowBed(p, QRectF(margin, margin, drawn, height), fill);
  else
    paintWideBed(p, QRectF(0, 0, drawn, height), fill);
  p.end();
  beds.insert(key, bed);
  return bed;
}

bool whole(double v) { return v == std::floor(v); }

// A copy lands on the device's pixels as the painted bed would.
bool copyFits(const QPainter &painter, const QRectF &r, qreal ratio) {
  const QTransform &t = painter.transform();
  return whole(r.x()) && whole(r.y()) && whole(r.width()) && whole(r.height()) && !r.isEmpty() && whole(ratio) &&
         t.type() <= QTransform::TxTranslate && whole(t.dx()) && whole(t.dy());
}

} // namespace

void VQDrawClipBed(QPainter &painter, const QRectF &r, const QColor &fill) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
  if (!copyFits(painter, r, ratio)) {
    if (r.width() <= kNarrowClipBed)
      paintNarrowBed(painter, r, fill);
    else
      paintWideBed(painter, r, fill);
  } else if (r.width() <= kNarrowClipBed) {
    painter.drawImage(r.topLeft() - QPointF(kNarrowBedMargin, kNarrowBedMargin),
                      cachedBed(int(r.width()), int(r.height()), fill, ratio));
  } else {
    const QImage strip = cachedBed(int(r.width()), int(r.height()), fill, ratio);
    const double h = r.height();
    painter.drawImage(QRectF(r.left(), r.top(), kBedCap, h), strip, QRectF(0, 0, kBedCap * ratio, h * ratio));
    painter.drawImage(QRectF(r.left() + kBedCap, r.top(), r.width() - 2 * kBedCap, h), strip,
                      QRectF(kBedCap * ratio, 0, ratio, h * ratio));
    painter.drawImage(QRectF(r.right() - kBedCap, r.top(), kBedCap, h), strip,
                      QRectF((kBedCap + 1) * ratio, 0, kBedCap * ratio, h * ratio));
  }
  painter.restore();
}
