/*
 * Builds tinted drawing, three-part bars and PNG saving on top of VQImage. Template images go
 * through its tint cache, while others are drawn with their own colours.
 */
#include "theme/VQImageAdditions.h"

#include <QPainter>
#include <QSaveFile>

#include <algorithm>

namespace VQAdditions {

VQImage _tintedImageWithColor(const VQImage &image, const QColor &color) {
  if (image.isNull())
    return {};
  // Rendered at one pixel per point, so the result is a bitmap even when the source was an SVG.
  // The template flag is not part of that bitmap and is carried over next.
  VQImage copy = VQImage::fromImage(image.tintedImage(image.size().toSize(), color), image.size());
  copy.setTemplate(image.isTemplate());
  return copy;
}

void drawInRect(const VQImage &image, QPainter &painter, const QRectF &rect, const QColor &tint) {
  if (image.isNull())
    return;
  if (!image.isTemplate()) {
    image.draw(painter, rect);
    return;
  }
  // On a display with a ratio of 2, a 16 x 16 rectangle asks for 32 x 32 pixels, which are then
  // drawn into the 16 x 16 rectangle.
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const QImage pixels = image.tintedImage((rect.size() * ratio).toSize(), tint);
  if (!pixels.isNull())
    painter.drawImage(rect, pixels);
}

void drawThreePartImage(QPainter &painter, const QRectF &rect, const VQImage &start, const VQImage &centre,
                        const VQImage &end) {
  // In a rectangle 100 wide, two caps of 60 get 50 each and the centre is left out, so the parts
  // never overlap.
  const double left = start.isNull() ? 0 : std::min(start.size().width(), rect.width() / 2);
  const double right = end.isNull() ? 0 : std::min(end.size().width(), rect.width() - left);
  if (!start.isNull())
    start.draw(painter, QRectF(rect.x(), rect.y(), left, rect.height()));
  if (!centre.isNull() && rect.width() - left - right > 0)
    centre.draw(painter, QRectF(rect.x() + left, rect.y(), rect.width() - left - right, rect.height()));
  if (!end.isNull())
    end.draw(painter, QRectF(rect.right() - right, rect.y(), right, rect.height()));
}

void savePNGatPath(const VQImage &image, const QString &path) {
  const QImage pixels = image.toImage(image.size().toSize());
  if (pixels.isNull())
    return;
  QSaveFile file(path);
  // Returning before the commit makes QSaveFile drop what was written, and a file already at the
  // path stays unchanged.
  if (!file.open(QIODevice::WriteOnly) || !pixels.save(&file, "PNG"))
    return;
  file.commit();
}

} // namespace VQAdditions
