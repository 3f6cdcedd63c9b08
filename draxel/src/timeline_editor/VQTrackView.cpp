#include "timeline_editor/VQTrackView.h"

#include "clip_view/VQKeyframeBar.h"
#include "clip_view/VQSegmentView.h"
#include "clip_view/VQSegmentViewController.h"
#include "timeline_editor/VQSelectionView.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {
bool overlaps(const QRect &r, const std::pair<int, int> &span) { return r.right() >= span.first && r.left() <= span.second; }
} // namespace

// The lane fills its whole rectangle: what lies beneath it is never drawn,
// and a paint looks no further down for covering views.
VQTrackView::VQTrackView(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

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

QRect VQTrackView::placeFor(const VQSegmentView &view) const {
  const int top = int(segmentVerticalInset);
  const int h = std::max(0, height() - 2 * top);
  const double x = view.bgnConstraint + view.bgnOffset();
  const int left = int(std::floor(x));
  const int right = int(std::floor(x + view.durationConstraint));
  return {left, top, std::max(1, right - left), h};
}

QRect VQTrackView::frameOf(const VQSegmentView &view) {
  const auto *lane = qobject_cast<const VQTrackView *>(view.parentWidget());
  return lane ? lane->placeFor(view) : view.geometry();
}

void VQTrackView::placeSegmentView(VQSegmentView *view) { view->setGeometry(placeFor(*view)); }

std::optional<std::pair<int, int>> VQTrackView::spanInSight() const {
  constexpr int kOutlineMargin = 32; // an outline and its handles reach past their box
  for (QWidget *w = parentWidget(); w; w = w->parentWidget())
    if (auto *scroll = qobject_cast<QAbstractScrollArea *>(w)) {
      const QWidget *port = scroll->viewport();
      if (port == this || !port->isAncestorOf(this))
        return std::nullopt;
      const int left = mapFrom(port, QPoint(0, 0)).x();
      return std::pair{left - kOutlineMargin, left + port->width() + kOutlineMargin};
    }
  return std::nullopt;
}

VQKeyframeBar *VQTrackView::takeSpareBar() {
  while (!spareBars_.isEmpty())
    if (VQKeyframeBar *bar = spareBars_.takeLast())
      return bar;
  return nullptr;
}

void VQTrackView::keepSpareBar(VQKeyframeBar *bar) {
  // More than a page of the narrowest boxes that show a bar: what one page
  // scroll lets go of at any zoom.
  constexpr qsizetype kSpareBars = 96;
  if (!bar)
    return;
  if (spareBars_.size() >= kSpareBars) {
    delete bar;
    return;
  }
  bar->hide();
  bar->setParent(this);
  spareBars_.append(bar);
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

void VQTrackView::overlaysFollow(const VQSegmentView *view) {
  for (const QPointer<VQSelectionView> &overlay : QList(overlays_))
    if (overlay && overlay->parentWidget() == this && overlay->segmentView() == view)
      overlay->followSegmentView();
}

void VQTrackView::layoutSegmentView(VQSegmentView *view) {
  placeSegmentView(view);
  // Only the outline of this box moves with it.
  overlaysFollow(view);
}

bool VQTrackView::placeInSight(const QList<VQSegmentView *> &views) { return passOverBoxes(views, true, false, false); }

void VQTrackView::completeBoxesInSight(bool letFarOnesGo) { passOverBoxes(segmentViews_, false, true, letFarOnesGo); }

bool VQTrackView::passOverBoxes(const QList<VQSegmentView *> &views, bool place, bool complete, bool letFarOnesGo) {
  // A lane being built waits until it is shown: its sight is known then.
  complete = complete && isVisible();
  if (!place && !complete)
    return false;
  const auto sight = spanInSight();
  // Boxes a page or more away let their title bars go: scrolling a long
  // timeline end to end keeps about three pages of them.
  const int farOut = sight && letFarOnesGo ? sight->second - sight->first : INT_MAX / 4;
  bool waiting = false;
  // The far ones go first: their bars wait for the boxes in sight.
  QList<VQSegmentViewController *> inSight;
  for (VQSegmentView *view : views) {
    const QRect where = placeFor(*view);
    const bool shown = !sight || overlaps(where, *sight);
    if (place) {
      // A box out of sight both where it was and where it goes keeps its old place.
      const QRect was = view->geometry();
      if (shown || overlaps(was, *sight)) {
        if (was != where)
          view->setGeometry(where);
        overlaysFollow(view);
      } else {
        waiting = waiting || where != was;
      }
    }
    VQSegmentViewController *controller = complete ? view->controller() : nullptr;
    if (!controller)
      continue;
    if (shown)
      inSight.append(controller);
    else if (view->holdsTitleBar && (where.right() < sight->first - farOut || where.left() > sight->second + farOut))
      controller->viewWentOutOfSight();
  }
  for (VQSegmentViewController *controller : std::as_const(inSight))
    controller->viewCameIntoSight();
  return waiting;
}

void VQTrackView::layoutChangedSegmentViews(const QList<VQSegmentView *> &views) {
  if (placingHeld_) {
    boxesWaiting_ = boxesWaiting_ || !views.isEmpty();
    return;
  }
  if (placeInSight(views))
    boxesWaiting_ = true;
  completeBoxesInSight();
}

void VQTrackView::placeWaitingSegmentViews() {
  if (placingHeld_)
    return;
  // Only a scroll, a new size or a held zoom's end lets boxes go: a zoom
  // placing boxes at the old scroll would let go of what it shows next.
  // One pass places the waiting boxes and completes the ones in sight.
  boxesWaiting_ = passOverBoxes(segmentViews_, boxesWaiting_, true, true);
}

void VQTrackView::holdPlacing(bool on) {
  if (placingHeld_ == on)
    return;
  placingHeld_ = on;
  if (!on)
    placeWaitingSegmentViews();
}

void VQTrackView::showEvent(QShowEvent *) { completeBoxesInSight(); }

void VQTrackView::resizeEvent(QResizeEvent *event) {
  // The boxes take the lane's height; a wider lane (a longer canvas) moves none.
  if (event->size().height() != event->oldSize().height())
    layoutSegmentViews();
  else
    placeWaitingSegmentViews();
}

void VQTrackView::layoutSegmentViews() {
  boxesWaiting_ = false;
  for (VQSegmentView *view : segmentViews_)
    placeSegmentView(view);
  overlaysFollowTheirBoxes();
  completeBoxesInSight();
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
