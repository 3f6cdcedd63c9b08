#pragma once
// Pointer events with fractional positions for the tab bar tests (QTest rounds
// to whole points).

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

inline void vqSendMouse(QWidget *widget, QEvent::Type type, const QPointF &pos) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, held, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}
