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

void VQTrackView::addOverlay(VQSelectionView *overlay) {
  if (overlay && !overlays_.contains(overlay))
    overlays_.append(overlay);
}

void VQTrackView::overlaysFollowTheirBoxes() {
  // Outlines that went or moved to another lane are forgotten here.
  overlays_.removeIf([this](const QPointer<VQSelectionView> &overlay) {
    return !overlay || overlay->parentWidget() != this;
  });
  for (const QPointer<VQSelectionView> &overlay : QList(overlays_))
    if (overlay)
      overlay->followSegmentView();
}

void VQTrackView::layoutSegmentView(VQSegmentView *view) {
  placeSegmentView(view);
  // Only the outline of this box moves with it.
  for (const QPointer<VQSelectionView> &overlay : QList(overlays_))
    if (overlay && overlay->parentWidget() == this && overlay->segmentView() == view)
      overlay->followSegmentView();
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

void VQTrackView::setHighlight(bool on) {
  if (highlight_ == on)
    return;
  highlight_ = on;
  update();
}

void VQTrackView::setHighlightRange(double x, double width) {
  const QRectF range(x, 0, std::max(0.0, width), height());
  if (range == highlightRange_)
    return;
  highlightRange_ = range;
  update();
}

void VQTrackView::setHighlightImages(const QList<QImage> &images, bool) {
  highlightImages_ = images;
  update();
}

void VQTrackView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(40, 40, 44));
  if (!highlight_)
    return;
  // Where the drop lands: the dragged pictures side by side in a bright frame.
  const QRectF range = highlightRange_.adjusted(0, segmentVerticalInset, 0, -segmentVerticalInset);
  painter.fillRect(range, QColor(90, 140, 220, 90));
  double x = range.left();
  for (const QImage &image : std::as_const(highlightImages_)) {
    if (x >= range.right() || image.isNull())
      break;
    const double w = std::min(range.right() - x, range.height() * image.width() / std::max(1, image.height()));
    painter.setOpacity(0.6);
    painter.drawImage(QRectF(x, range.top(), w, range.height()), image,
                      QRectF(0, 0, image.width() * w / (range.height() * image.width() / std::max(1, image.height())),
                             image.height()));
    x += w;
  }
  painter.setOpacity(1);
  painter.setPen(QPen(QColor(120, 170, 255), 2));
  painter.drawRect(range.adjusted(1, 1, -1, -1));
}

void VQTrackHeaderView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(48, 48, 53));
}
