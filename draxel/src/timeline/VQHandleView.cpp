/*
 * Paints thin overlay markers: a flag on a stem or a plain line, and a translucent shade. The
 * orientation picks the shape, and setHandleHeight() fixes the flag's size, which markerFrame()
 * and paintEvent() then read.
 */
#include "timeline/VQHandleView.h"

#include "theme/VQColorAdditions.h"

#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>

#include <algorithm>
#include <cmath>

namespace {
void passMouseThrough(QWidget *view) {
  view->setAttribute(Qt::WA_TransparentForMouseEvents);
  view->setFocusPolicy(Qt::NoFocus);
}
} // namespace

VQHandleView::VQHandleView(QWidget *parent) : QWidget(parent) { passMouseThrough(this); }

void VQHandleView::setHandleHeight(double height) {
  handleHeight_ = height;
  double w = std::round(height * double(0.4f));
  // Leaves a pixel at each side, so the flag stays inside the view. Height 20 gives 8, cut to 5 in
  // a view 7 wide. The view's width is read now, so a later resize needs another call.
  handleWidth_ = std::min(w, double(width()) - 2);
  update();
}

QRectF VQHandleView::markerFrame() const {
  return QRectF(0, height() - handleHeight_ - 1, width(), handleHeight_ + 1);
}

void VQHandleView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  // y up: the flag's band is at the top.
  painter.translate(0, height());
  painter.scale(1, -1);
  const QColor color = handleColor.isValid() ? handleColor : VQAdditionsQuestionable::VQMarkerLineColor();
  painter.setPen(QPen(color, 1));
  const double h = height();
  if (orientation != InHandle && orientation != OutHandle) {
    painter.drawLine(QPointF(0, h), QPointF(0, 0));
    return;
  }
  const double x0 = orientation == InHandle ? 1 : width() - 1;
  const double tip = orientation == InHandle ? x0 + handleWidth_ : x0 - handleWidth_;
  // In a view 100 high, a flag of 20 spans y 79 to 99 and its tip sits at 89.
  const double yb = h - 1 - handleHeight_;
  QPainterPath path;
  path.moveTo(x0, yb);
  path.lineTo(x0, yb + handleHeight_);
  path.lineTo(tip, yb + std::round(handleHeight_ / 2));
  path.closeSubpath();
  path.moveTo(x0, yb);
  path.lineTo(x0, 0);
  painter.drawPath(path);
  painter.fillPath(path, color);
}

VQDemiView::VQDemiView(QWidget *parent) : QWidget(parent) { passMouseThrough(this); }

void VQDemiView::paintEvent(QPaintEvent *event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), QColor::fromRgbF(0.2f, 0.2f, 0.2f, 0.3f));
}

VQHandleViewController::VQHandleViewController(QWidget *view, VQTimelineViewControllerProtocol *tlvc, QObject *parent)
    : VQViewController(parent), tlvc(tlvc) {
  setView(view);
}

// Lets go of the view before the base class is torn down, as the view is not this controller's to
// keep.
VQHandleViewController::~VQHandleViewController() { setView(nullptr); }
