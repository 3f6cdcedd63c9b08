/*
 * Maps seconds to x positions and back with one linear rule, applied in the coordinates of a
 * reference view. Points from another widget, or from the window for a null view, are carried into
 * the reference view first, and results are carried back the same way. A change of scale or offset
 * is announced by a signal; a new timescale or view is not.
 */
#include "timeline_editor/VQTimeToScreenConverter.h"

#include "vqbase/vq_time.h"

#include <cmath>

VQTimeToScreenConverter *VQTimeToScreenConverter::newWithScale(double scale, double timeOffset, double timescale,
                                                               QWidget *view, QObject *parent) {
  auto *converter = new VQTimeToScreenConverter(parent);
  converter->setScale(scale);
  converter->setTimeOffset(timeOffset);
  converter->setTimescale(timescale);
  converter->setView(view);
  return converter;
}

void VQTimeToScreenConverter::setScale(double scale) {
  if (scale == scale_)
    return;
  scale_ = scale;
  emit converterDidChange();
}

void VQTimeToScreenConverter::setTimeOffset(double offset) {
  if (offset == timeOffset_)
    return;
  timeOffset_ = offset;
  emit converterDidChange();
}

QPointF VQTimeToScreenConverter::toReference(const QPointF &point, const QWidget *view) const {
  if (!view_ || view == view_)
    return point;
  if (!view)
    return view_->mapFrom(view_->window(), point);
  // Any two widgets of the window, ancestors or not.
  return view_->mapFromGlobal(view->mapToGlobal(point));
}

QPointF VQTimeToScreenConverter::fromReference(const QPointF &point, const QWidget *view) const {
  if (!view_ || view == view_)
    return point;
  if (!view)
    return view_->mapTo(view_->window(), point);
  return view->mapFromGlobal(view_->mapToGlobal(point));
}

double VQTimeToScreenConverter::pointToTime(const QPointF &point, const QWidget *view) {
  // The clamp comes before the offset is taken off, so the earliest time is -timeOffset_: with an
  // offset of 2, x = -20 reads as -2 seconds.
  double x = toReference(point, view).x();
  if (std::isnan(x) || x < 0)
    x = 0;
  // A zero zoom reads every position as the canvas origin.
  const double t = (scale_ != 0 ? x / scale_ : 0) - timeOffset_;
  return vq_time_from_frames(vq_time_to_frames(t, timescale_), timescale_);
}

double VQTimeToScreenConverter::timeToXPoint(double seconds, const QWidget *view) {
  // Neither clamped nor snapped: at scale 10 and offset 2, 3 seconds lies at x = 50.
  return fromReference(QPointF((seconds + timeOffset_) * scale_, 0), view).x();
}
