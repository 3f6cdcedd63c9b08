#pragma once
// Frames given with the origin at the bottom left (y up) against Qt's top-left
// origin (y down). Every conversion goes through here; the container height is
// the height of the view the frame lives in.

#include <QPointF>
#include <QRectF>

namespace VQGeometry {
// The same rectangle in the other convention (the conversion is its own inverse).
inline QRectF flippedRect(const QRectF &rect, qreal containerHeight) {
  return QRectF(rect.x(), containerHeight - rect.y() - rect.height(), rect.width(), rect.height());
}
inline QPointF flippedPoint(const QPointF &point, qreal containerHeight) {
  return QPointF(point.x(), containerHeight - point.y());
}
} // namespace VQGeometry
