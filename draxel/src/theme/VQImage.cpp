/*
 * Holds images as shared, unchanging source data, either a premultiplied bitmap or SVG text, and
 * turns them into pixels on request. The factories fill a Data once and hand it over as const;
 * after that only its two caches change, under its mutex. Tinting builds on the plain pixels, and
 * drawing asks for them at the device's resolution.
 */
#include "theme/VQImage.h"

#include "theme/VQThemeResources.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QSvgRenderer>

// Rendered sizes of an SVG are kept, so drawing the same image at the same
// size again costs a copy of the pixels only.
struct VQImage::Data {
  QImage bitmap;
  QByteArray svg;
  // Guards both caches below. It is not recursive, so no method may call toImage while holding it.
  mutable QMutex mutex;
  mutable QHash<quint64, QImage> rendered;
  mutable QHash<QPair<quint64, quint64>, QImage> tinted; // (size, rgba64)
};

namespace {
// Packs the width into the high half and the height into the low half, so 2 x 3 becomes
// 0x0000000200000003. Going through quint32 keeps a negative height from spreading its sign bits
// over the width.
quint64 sizeKey(const QSize &size) { return (quint64(quint32(size.width())) << 32) | quint32(size.height()); }

QImage renderSvg(const QByteArray &svg, const QSize &pixelSize) {
  QImage image(pixelSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QSvgRenderer renderer(svg);
  QPainter painter(&image);
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixelSize)));
  return image;
}
} // namespace

VQImage VQImage::imageNamed(const QString &name) {
  static QMutex mutex;
  static QHash<QString, VQImage> named;
  if (name.isEmpty())
    return {};
  const QString key = VQThemeResources::imageRoot() + QLatin1Char('/') + name;
  // The lock is held through loading too, so two threads asking for the same name cannot both load
  // it.
  QMutexLocker lock(&mutex);
  if (auto it = named.find(key); it != named.end())
    return *it;
  VQImage image;
  QFile svg(key + QStringLiteral(".svg"));
  if (svg.open(QIODevice::ReadOnly)) {
    image = fromSvg(svg.readAll(), name);
  } else {
    const QImage bitmap(key + QStringLiteral(".png"));
    if (!bitmap.isNull()) {
      image = fromImage(bitmap);
      image.name_ = name;
    }
  }
  // A failed look-up is not stored, so the next call tries the files again.
  if (image.isNull())
    return {};
  image.template_ = name.endsWith(QLatin1String("Template"));
  named.insert(key, image);
  return image;
}

VQImage VQImage::fromImage(const QImage &bitmap, const QSizeF &size) {
  if (bitmap.isNull())
    return {};
  VQImage image;
  auto data = std::make_shared<Data>();
  data->bitmap = bitmap.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  image.data_ = std::move(data);
  // Without a valid size, a 40 x 20 bitmap with a pixel ratio of 2 measures 20 x 10 points.
  image.size_ = size.isValid() ? size : QSizeF(bitmap.size()) / bitmap.devicePixelRatio();
  return image;
}

VQImage VQImage::fromSvg(const QByteArray &svg, const QString &name) {
  QSvgRenderer renderer(svg);
  if (!renderer.isValid())
    return {};
  VQImage image;
  auto data = std::make_shared<Data>();
  data->svg = svg;
  image.data_ = std::move(data);
  image.name_ = name;
  image.size_ = QSizeF(renderer.defaultSize());
  return image;
}

QImage VQImage::toImage(const QSize &pixelSize) const {
  if (!data_)
    return {};
  // A size of 0 x 0 counts as valid, so it does not fall back to the size in points but ends in
  // the null image below.
  const QSize want = pixelSize.isValid() ? pixelSize : size_.toSize();
  if (want.isEmpty())
    return {};
  // Bitmaps need no lock, because the source data does not change after construction, and their
  // scaled versions are not cached.
  if (data_->svg.isEmpty()) {
    if (want == data_->bitmap.size())
      return data_->bitmap;
    return data_->bitmap.scaled(want, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  QMutexLocker lock(&data_->mutex);
  auto it = data_->rendered.find(sizeKey(want));
  if (it == data_->rendered.end())
    it = data_->rendered.insert(sizeKey(want), renderSvg(data_->svg, want));
  return *it;
}

QImage VQImage::tintedImage(const QSize &pixelSize, const QColor &color) const {
  const QImage pixels = toImage(pixelSize);
  if (pixels.isNull())
    return {};
  // Keyed by the size actually produced, so a call without a size and one naming that same size
  // share an entry.
  const QPair<quint64, quint64> key(sizeKey(pixels.size()), quint64(color.rgba64()));
  QMutexLocker lock(&data_->mutex);
  if (auto it = data_->tinted.constFind(key); it != data_->tinted.constEnd())
    return *it;
  if (data_->tinted.size() >= 32) // a few tints and sizes are in use at a time
    data_->tinted.clear();
  // QImage shares pixels until one side is written to. The painter's write detaches this copy,
  // leaving the untinted source or cache entry as it was.
  QImage copy = pixels;
  {
    QPainter painter(&copy);
    // SourceAtop keeps the destination's alpha: under an opaque red, a half-covered pixel becomes
    // half-covered red and a transparent one stays transparent.
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(copy.rect(), color);
  }
  data_->tinted.insert(key, copy);
  return copy;
}

void VQImage::draw(QPainter &painter, const QRectF &rect) const {
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const QImage pixels = toImage((rect.size() * ratio).toSize());
  if (!pixels.isNull())
    painter.drawImage(rect, pixels);
}
