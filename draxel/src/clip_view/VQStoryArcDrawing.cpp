/*
 * Turns a curve layout into a finished picture of its arc. VQStoryArcPathsFor prepares the
 * geometry and VQStoryArcStops the colours; VQRenderStoryArc takes both. Strokes are first drawn
 * in opaque white, because tintWithGradient uses just their alpha and replaces their colour. The
 * glow is blurred before it is tinted, and both layers meet in the output under one clip.
 */
#include "clip_view/VQStoryArcDrawing.h"

#include "theme/VQColorAdditions.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

QPainterPath VQLimitedPath(const QPainterPath &path, double limitX) {
  QPainterPath out;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    if (e.isMoveTo())
      out.moveTo(e);
    else if (e.isLineTo() && e.x < limitX)
      out.lineTo(e);
  }
  return out;
}

// The normal comes from the unmoved input points. For offset 10 and a segment from (0, 50) to (30,
// 10), the step is (30, -40) with length 50, so the end moves by (-8, -6) to (22, 4). A point
// equal to its predecessor has no direction and stays where it is.
QPainterPath VQOffsetPath(const QPainterPath &path, double offset, double limitX) {
  QPainterPath out;
  QPointF previous;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    const QPointF p(e.x, e.y);
    if (e.isMoveTo()) {
      out.moveTo(p.x(), p.y() - offset);
    } else if (e.isLineTo() && p.x() < limitX) {
      const QPointF d = p - previous;
      const double length = std::hypot(d.x(), d.y());
      out.lineTo(length > 0 ? p + offset * QPointF(d.y(), -d.x()) / length : p);
    }
    if (e.isMoveTo() || e.isLineTo())
      previous = p;
  }
  return out;
}

VQStoryArcPaths VQStoryArcPathsFor(const VQCurveLayout &layout, const QRectF &bounds) {
  VQStoryArcPaths paths;
  if (layout.arcPath.isEmpty())
    return paths;
  paths.scale = std::clamp(bounds.height() / 144.0, 0.35, 1.35);
  const double limit = bounds.right();
  paths.line = VQLimitedPath(layout.arcStroke, limit);
  paths.area = VQLimitedPath(layout.arcPath, limit);
  paths.glow = VQOffsetPath(layout.arcStroke, 10 * paths.scale, limit);
  // Taken from the uncut arcPath: the gradient runs across these bounds, so cutting the line at
  // limit leaves the colours in place.
  paths.bounds = layout.arcPath.controlPointRect();
  return paths;
}

QColor VQStoryArcColor(int type) {
  using namespace VQAdditionsQuestionable;
  switch (type) {
  case 1: return VQArcConflict();
  case 2: return VQArcClimax();
  case 3: return VQArcResolution();
  default: return VQArcSetup();
  }
}

QGradientStops VQStoryArcStops(const VQCurveLayout &layout) {
  QGradientStops stops;
  for (const VQHandleEntry &h : layout.handles)
    stops.append({std::clamp(h.keyframe.x, 0.0, 0.999999), VQStoryArcColor(VQPlotPointTypeForString(h.keyframe.notes))});
  // Gradient stops must ascend; the stable sort keeps handles with equal x in their layout order.
  std::stable_sort(stops.begin(), stops.end(), [](const QGradientStop &a, const QGradientStop &b) { return a.first < b.first; });
  return stops;
}

void VQBlurImage(QImage &image, int radius) {
  if (radius < 1 || image.isNull())
    return;
  image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int w = image.width(), h = image.height();
  // Radius 20 gives r 6, a window of 13 pixels; radius 1 or 2 still gives r 1.
  const int r = std::max(1, radius / 3);
  std::vector<int> line(size_t(std::max(w, h)) * 4);
  // One box pass over a row or column of pixels, `stride` apart.
  const auto pass = [&](uchar *first, int count, int stride) {
    for (int i = 0; i < count; ++i)
      for (int c = 0; c < 4; ++c)
        line[size_t(i) * 4 + c] = first[size_t(i) * stride + c];
    for (int c = 0; c < 4; ++c) {
      int sum = 0;
      for (int i = -r; i <= r; ++i)
        sum += line[size_t(std::clamp(i, 0, count - 1)) * 4 + c];
      for (int i = 0; i < count; ++i) {
        first[size_t(i) * stride + c] = uchar(sum / (2 * r + 1));
        // Slides the window by one pixel instead of summing it afresh, repeating the end pixels
        // beyond the edges. With r 1 and values 0, 90, 30, the first sum is 90 and gives 30;
        // adding 30 and dropping 0 makes 120, which gives 40.
        sum += line[size_t(std::min(i + r + 1, count - 1)) * 4 + c] - line[size_t(std::max(i - r, 0)) * 4 + c];
      }
    }
  };
  for (int round = 0; round < 3; ++round) {
    for (int y = 0; y < h; ++y)
      pass(image.scanLine(y), w, 4);
    for (int x = 0; x < w; ++x)
      pass(image.bits() + size_t(x) * 4, h, int(image.bytesPerLine()));
  }
}

namespace {

// White strokes turned into the gradient: kept only where they were drawn.
void tintWithGradient(QImage &layer, const QGradientStops &stops, const QRectF &bounds) {
  QPainter painter(&layer);
  QLinearGradient gradient(bounds.bottomLeft(), bounds.bottomRight());
  gradient.setStops(stops);
  // SourceIn multiplies the gradient by the alpha already in the layer, so soft edges stay soft
  // and empty pixels stay empty.
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(layer.rect(), gradient);
}

QImage blankLayer(const QSize &size) {
  QImage layer(size, QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  return layer;
}

} // namespace

QImage VQRenderStoryArc(const VQStoryArcPaths &paths, const QGradientStops &stops, const QSize &size) {
  QImage out = blankLayer(size);
  if (paths.line.isEmpty() || stops.isEmpty() || size.isEmpty())
    return out;
  const double s = paths.scale;
  // The glow: a white line with a white blurred shadow below it.
  QImage glow = blankLayer(size);
  {
    QImage shadow = blankLayer(size);
    QPainter painter(&shadow);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 20 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(paths.glow);
    // The painter must let go of the image before the blur replaces its pixel data.
    painter.end();
    VQBlurImage(shadow, int(std::lround(20 * s)));
    QPainter glowPainter(&glow);
    glowPainter.setRenderHint(QPainter::Antialiasing);
    glowPainter.drawImage(QPointF(0, 0.5 * 20 * s), shadow);
    glowPainter.setPen(QPen(Qt::white, 20 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    glowPainter.drawPath(paths.glow);
  }
  tintWithGradient(glow, stops, paths.bounds);
  QImage line = blankLayer(size);
  {
    QPainter painter(&line);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(paths.line);
  }
  tintWithGradient(line, stops, paths.bounds);
  QPainter painter(&out);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRect(paths.bounds);
  // The glow's spine lies 10 * s above the line and its pen reaches 10 * s to each side. On a
  // segment running right the sharp stroke therefore barely touches the area, and mostly the
  // lowered shadow shows inside the clip.
  painter.setClipPath(clip.intersected(paths.area));
  // Scale 1 gives 0.5, scales under 0.8 stay at 0.4, and the largest, 1.35, gives 0.675.
  painter.setOpacity(std::clamp(0.5 * s, 0.4, 0.75));
  painter.drawImage(0, 0, glow);
  painter.setOpacity(1);
  painter.drawImage(0, 0, line);
  return out;
}
