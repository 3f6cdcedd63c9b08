/*
 * Fills the strip's exposed area with its background colour and passes every move event on to the
 * delegate, including moves that did not come through setFrameOrigin.
 */
#include "story_view/VQParentBarView.h"

#include "kit/VQViewController.h"
#include "theme/VQColorAdditions.h"
#include "timeline/VQFrames.h"

#include <QPainter>
#include <QPaintEvent>

VQParentBarView::VQParentBarView(QWidget *parent) : QWidget(parent) {}

void VQParentBarView::awakeFromNib() {
  markerWidth = 7;
  // A valid marker colour counts as already set up, so neither it nor backgroundColor is
  // overwritten.
  if (!parentMarkerColor.isValid()) {
    parentMarkerColor = VQAdditionsQuestionable::VQMarkerLineColor();
    backgroundColor = Qt::transparent;
  }
}

void VQParentBarView::setFrameOrigin(const QPointF &origin) {
  QRectF f = VQFrames::frame(this);
  f.moveTopLeft(origin);
  VQFrames::setFrame(this, f); // the move event tells the delegate
}

void VQParentBarView::paintEvent(QPaintEvent *event) {
  if (!backgroundColor.isValid()) return;
  QPainter painter(this);
  painter.fillRect(event->rect(), backgroundColor);
}

void VQParentBarView::moveEvent(QMoveEvent *event) {
  QWidget::moveEvent(event);
  if (delegate) delegate->parentBarDidMove();
}
