#pragma once
// Frames of child widgets with the origin at the parent's bottom left (y up),
// as the timeline's overlay views are placed.

#include "kit/VQGeometry.h"

#include <QRectF>
#include <QWidget>

namespace VQFrames {
inline qreal containerHeight(const QWidget *widget) {
  return widget->parentWidget() ? widget->parentWidget()->height() : widget->height();
}
inline QRectF frame(const QWidget *widget) {
  return VQGeometry::flippedRect(QRectF(widget->geometry()), containerHeight(widget));
}
inline void setFrame(QWidget *widget, const QRectF &frame) {
  widget->setGeometry(VQGeometry::flippedRect(frame, containerHeight(widget)).toRect());
}
} // namespace VQFrames
