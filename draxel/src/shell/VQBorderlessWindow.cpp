/*
 * Fills a translucent frameless window with a rounded shape, leaves dragging to the window system,
 * and lets keyHandler and closeHandler add behaviour without a subclass.
 */
#include "shell/VQBorderlessWindow.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

VQBorderlessWindow::VQBorderlessWindow(const QColor &background, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), background_(background) {
  // Without this the corners outside the rounded path would not show what lies behind the window.
  setAttribute(Qt::WA_TranslucentBackground);
}

void VQBorderlessWindow::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 8, 8);
  painter.fillPath(path, background_);
}

void VQBorderlessWindow::mousePressEvent(QMouseEvent *event) {
  // Only presses on the background itself reach here: controls take theirs.
  if (event->button() == Qt::LeftButton && windowHandle()) {
    windowHandle()->startSystemMove();
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void VQBorderlessWindow::keyPressEvent(QKeyEvent *event) {
  if (keyHandler && keyHandler(event)) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

// The handler runs after QWidget has dealt with the event, and does so whether or not the close
// was accepted.
void VQBorderlessWindow::closeEvent(QCloseEvent *event) {
  QWidget::closeEvent(event);
  if (closeHandler)
    closeHandler();
}
