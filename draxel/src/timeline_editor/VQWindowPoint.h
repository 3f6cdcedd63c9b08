#pragma once
// Where a pointer event lies in the top-level window of the widget that got it.
// An event's scene position is relative to the nearest native window; on X the
// timeline sits in one (a sibling of the viewer's native surface), so the
// global position is the one that maps the same on every platform.

#include <QMouseEvent>
#include <QWidget>

inline QPointF VQWindowPoint(const QSinglePointEvent *event, const QWidget *receiver) {
  return receiver->window()->mapFromGlobal(event->globalPosition());
}
