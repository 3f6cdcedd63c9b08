#include "timeline_editor/VQTrackView.h"

#include "clip_view/VQSegmentView.h"
#include "timeline_editor/VQSelectionView.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

VQTrackView::VQTrackView(QWidget *parent) : QWidget(parent) {}

void VQTrackView::setSegmentViews(const QList<VQSegmentView *> &views) {
  if (views != segmentViews_) {
    for (VQSegmentView *old : segmentViews_)
      if (old && !views.contains(old) && old->parentWidget() == this)
        old->hide();
    for (VQSegmentView *view : views) {
      if (view->parentWidget() != this)
        view->setParent(this);
      view->show();
    }
    segmentViews_ = views;
  }
  reorderSegmentViews();
  layoutSegmentViews();
}

void VQTrackView::reorderSegmentViews() {
  // Raising in order: unselected first, then selected; anything else (the
  // selection overlays) last so it stays in front.
  for (VQSegmentView *view : segmentViews_)
    if (!view->isSelected())
      view->raise();
  for (VQSegmentView *view : segmentViews_)
    if (view->isSelected())
      view->raise();
  for (QObject *child : children())
    if (auto *widget = qobject_cast<QWidget *>(child); widget && !qobject_cast<VQSegmentView *>(widget))
      widget->raise();
}

void VQTrackView::hideEdgeViews() {
  for (VQSegmentView *view : segmentViews_)
    view->hideEdgeView();
}

void VQTrackView::placeSegmentView(VQSegmentView *view) {
  const int top = int(segmentVerticalInset);
  const int h = std::max(0, height() - 2 * top);
  const double x = view->bgnConstraint + view->bgnOffset();
  const int left = int(std::floor(x));
  const int right = int(std::floor(x + view->durationConstraint));
  view->setGeometry(left, top, std::max(1, right - left), h);
}

void VQTrackView::overlaysFollowTheirBoxes() {
  for (QObject *child : children())
    if (auto *overlay = qobject_cast<VQSelectionView *>(child))
      overlay->followSegmentView();
}

void VQTrackView::layoutSegmentView(VQSegmentView *view) {
  placeSegmentView(view);
  overlaysFollowTheirBoxes();
}

void VQTrackView::layoutSegmentViews() {
  for (VQSegmentView *view : segmentViews_)
    placeSegmentView(view);
  overlaysFollowTheirBoxes();
}

void VQTrackView::setExpandedHeight(double height) {
  height_ = std::max(collapsedHeight, height);
}

void VQTrackView::collapse() { collapsed_ = true; }

void VQTrackView::expand() {
  if (collapsedHeight >= height_)
    height_ = defaultHeight;
  collapsed_ = false;
}

void VQTrackView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(40, 40, 44));
}

void VQTrackHeaderView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(48, 48, 53));
}
