/*
 * Draws a time ruler with its playhead marker and turns mouse input on it into playhead moves. The
 * view knows no times: two callbacks supply tick positions in its own coordinates and their
 * labels, and mouse events go straight to the controller. The controller converts the event
 * position to a time and sets it as the timeline's playhead. It never moves the marker itself;
 * that takes a call to setMarkerPosition.
 */
#include "timeline_editor/VQTimeBarView.h"

#include "theme/VQColorAdditions.h"
#include "timeline_editor/VQTimeToScreenConverter.h"
#include "timeline_editor/VQTimelineViewController.h"
#include "timeline_editor/VQWindowPoint.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

VQTimeBarView::VQTimeBarView(QWidget *parent) : QWidget(parent), markerColor(VQAdditionsQuestionable::VQPlayHeadColor()) {
  // Qt no longer clears the background with this set, so paintEvent has to fill the whole dirty
  // area first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  timecodeFont = font();
  timecodeFont.setPointSizeF(8.5);
}

void VQTimeBarView::setMarkerPosition(double x) {
  // Taken before the position changes, or the old marker would stay on screen.
  const QRectF old = markerFrame();
  markerPosition_ = x;
  update(old.toAlignedRect());
  update(markerFrame().toAlignedRect());
}

QRectF VQTimeBarView::markerFrameForPosition(double x) const {
  // Whole-pixel edges: x = 100.4 rounds to 100, and a width of 7 gives the band 96 to 103.
  const double n = std::round(x);
  return {n - 0.5 - markerWidth / 2, 0, markerWidth, double(height())};
}

void VQTimeBarView::paintEvent(QPaintEvent *event) {
  QPainter painter(this);
  const QRectF dirty(event->rect());
  painter.fillRect(dirty, backgroundColor);
  painter.setPen(QPen(timecodeColor, 1));
  painter.drawLine(QPointF(width(), height() - 0.5), QPointF(0, height() - 0.5));
  if (markerPositions && markerLabels) {
    // Labels whose tick lies a little left of the dirty area still reach into it.
    const QList<double> positions = markerPositions(dirty.adjusted(-100, 0, 0, 0));
    const QStringList labels = markerLabels(positions);
    painter.setFont(timecodeFont);
    const QFontMetricsF metrics(timecodeFont);
    for (qsizetype i = 0; i < positions.size(); ++i) {
      // The half pixel centres a line of width 1 on one pixel column.
      const double x = positions[i] + 0.5;
      painter.drawLine(QPointF(x, 0), QPointF(x, height()));
      // A label list shorter than the positions leaves the remaining ticks unlabelled.
      if (i < labels.size())
        painter.drawText(QPointF(x + timecodeHorizontalOffset, timecodeVerticalOffset + metrics.ascent()), labels[i]);
    }
  }
  const QRectF marker = markerFrame();
  if (marker.intersects(dirty)) {
    QPainterPath path;
    path.addRoundedRect(marker.adjusted(1.5, 0, -1.5, 0), 2, 2);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, markerColor);
  }
}

void VQTimeBarView::mousePressEvent(QMouseEvent *event) {
  if (viewController)
    viewController->mouseDown(event);
}
void VQTimeBarView::mouseMoveEvent(QMouseEvent *event) {
  if (viewController && (event->buttons() & Qt::LeftButton))
    viewController->mouseDragged(event);
}
void VQTimeBarView::mouseReleaseEvent(QMouseEvent *event) {
  if (viewController)
    viewController->mouseUp(event);
}

VQTimeBarCtrl::~VQTimeBarCtrl() = default;

void VQTimeBarCtrl::movePlayhead(QMouseEvent *event) {
  if (converter && tlvc)
    tlvc->setPlayhead(converter->pointToTime(VQWindowPoint(event, tlvc->timelineView()), nullptr));
}

void VQTimeBarCtrl::mouseDown(QMouseEvent *event) {
  dragging_ = false;
  // Runs with dragging_ still false, so isDraggingPlayhead() tells a press from the drag after it.
  movePlayhead(event);
  dragging_ = true;
}

void VQTimeBarCtrl::mouseDragged(QMouseEvent *event) {
  movePlayhead(event);
  if (tlvc)
    tlvc->autoscrollTo(VQWindowPoint(event, tlvc->timelineView()));
}

void VQTimeBarCtrl::mouseUp(QMouseEvent *event) {
  if (dragging_)
    movePlayhead(event);
  dragging_ = false;
}
