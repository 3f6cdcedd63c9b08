#include "timeline_editor/VQTrackView.h"

#include "clip_view/VQKeyframeBar.h"
#include "clip_view/VQSegmentView.h"
#include "clip_view/VQSegmentViewController.h"
#include "timeline_editor/VQSelectionView.h"

#include <QAbstractScrollArea>
#include <QHoverEvent>
#include <QLayout>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace {
// Showing a child of a widget without a layout posts that widget a layout
// request, one per box a scroll or zoom brings into sight; with a layout it
// only marks the layout stale. The lane places its boxes itself: this
// layout holds none and sizes nothing.
class VQBoxesPlacedByLane final : public QLayout {
public:
  explicit VQBoxesPlacedByLane(QWidget *lane) : QLayout(lane) { setSizeConstraint(QLayout::SetNoConstraint); }
  void addItem(QLayoutItem *item) override { delete item; }
  int count() const override { return 0; }
  QLayoutItem *itemAt(int) const override { return nullptr; }
  QLayoutItem *takeAt(int) override { return nullptr; }
  QSize sizeHint() const override { return {}; }
};
} // namespace

// The lane fills its whole rectangle: what lies beneath it is never drawn,
// and a paint looks no further down for covering views.
VQTrackView::VQTrackView(QWidget *parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_Hover);
  new VQBoxesPlacedByLane(this);
}

bool VQTrackView::isPlain(const QRect &frame) const { return frame.width() < VQSegmentView::narrowestTitledWidth; }

VQSegmentView *VQTrackView::widgetForPlainBoxAt(const QPoint &point) {
  for (VQSegmentViewController *box : std::as_const(boxes_))
    if (!box->liveView() && frameOf(*box).contains(point))
      return box->segmentView();
  return nullptr;
}

bool VQTrackView::event(QEvent *event) {
  if (event->type() == QEvent::HoverMove || event->type() == QEvent::HoverEnter)
    widgetForPlainBoxAt(static_cast<QHoverEvent *>(event)->position().toPoint());
  // No repaint on entering or leaving: the lane draws nothing for the pointer.
  if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave ||
      event->type() == QEvent::HoverMove)
    return true;
  return QWidget::event(event);
}

void VQTrackView::setBoxes(const QList<VQSegmentViewController *> &boxes) {
  if (boxes != boxes_) {
    // Boxes that left (their clips went, or moved to another track whose
    // lane has not taken them yet) hide their widgets until they go.
    for (VQSegmentViewController *old : std::as_const(boxes_))
      if (old->lane() == this && !boxes.contains(old)) {
        old->setLane(nullptr);
        if (VQSegmentView *view = old->liveView(); view && view->parentWidget() == this)
          view->hide();
      }
    for (VQSegmentViewController *box : boxes)
      box->setLane(this);
    boxes_ = boxes;
  }
  reorderSegmentViews();
  layoutSegmentViews();
}

void VQTrackView::reorderSegmentViews() {
  // Raising in order: unselected first, then selected; anything else (the
  // selection overlays) last so it stays in front.
  for (VQSegmentViewController *box : std::as_const(boxes_))
    if (VQSegmentView *view = box->liveView(); view && !view->isSelected())
      view->raise();
  for (VQSegmentViewController *box : std::as_const(boxes_))
    if (VQSegmentView *view = box->liveView(); view && view->isSelected())
      view->raise();
  for (QObject *child : children())
    if (auto *widget = qobject_cast<QWidget *>(child); widget && !qobject_cast<VQSegmentView *>(widget))
      widget->raise();
}

void VQTrackView::hideEdgeViews() {
  for (VQSegmentViewController *box : std::as_const(boxes_))
    if (VQSegmentView *view = box->liveView())
      view->hideEdgeView();
}

namespace {
// A box's left edge and width in its lane: what a pass over thousands of
// boxes reads before it needs a whole frame.
std::pair<int, int> xSpanOf(const VQSegmentViewController &box) {
  const VQSegmentViewController::Placement &place = box.placement();
  const double x = place.bgn + place.offset;
  const int left = int(std::floor(x));
  const int right = int(std::floor(x + place.width));
  return {left, std::max(1, right - left)};
}
} // namespace

QRect VQTrackView::frameOf(const VQSegmentViewController &box) const {
  const auto [left, width] = xSpanOf(box);
  const int top = int(segmentVerticalInset);
  return {left, top, width, std::max(0, height() - 2 * top)};
}

QRect VQTrackView::frameOf(const VQSegmentView &view) {
  const auto *lane = qobject_cast<const VQTrackView *>(view.parentWidget());
  const VQSegmentViewController *box = view.controller();
  return lane && box ? lane->frameOf(*box) : view.geometry();
}

std::optional<VQTrackView::Sight> VQTrackView::sight() const {
  constexpr int kOutlineMargin = 32; // an outline and its handles reach past their box
  for (QWidget *w = parentWidget(); w; w = w->parentWidget())
    if (auto *scroll = qobject_cast<QAbstractScrollArea *>(w)) {
      const QWidget *port = scroll->viewport();
      if (port == this || !port->isAncestorOf(this))
        return std::nullopt;
      const QPoint corner = mapFrom(port, QPoint(0, 0));
      const int width = port->width(), height = port->height();
      Sight sight;
      sight.shown = {corner.x() - kOutlineMargin, corner.x() + width + kOutlineMargin};
      // A page each way keeps its widgets: a scroll back and forth makes none.
      sight.kept = {sight.shown.first - width, sight.shown.second + width};
      const auto rowMeets = [this](int top, int bottom) { return top < this->height() && bottom > 0; };
      sight.rowShown = rowMeets(corner.y(), corner.y() + height);
      sight.rowKept = rowMeets(corner.y() - height, corner.y() + 2 * height);
      return sight;
    }
  return std::nullopt;
}

VQSegmentView *VQTrackView::takeSpareView() {
  while (!spareViews_.isEmpty())
    if (VQSegmentView *view = spareViews_.takeLast())
      return view;
  return nullptr;
}

void VQTrackView::keepSpareView(VQSegmentView *view) {
  // About two pages of the narrowest boxes that hold a widget: what a zoom
  // step or a page scroll lets go of.
  constexpr qsizetype kSpareViews = 256;
  if (!view)
    return;
  view->hide();
  if (spareViews_.size() >= kSpareViews) {
    // It may be handling the event that let it go.
    view->deleteLater();
    return;
  }
  if (view->parentWidget() != this)
    view->setParent(this);
  spareViews_.append(view);
}

void VQTrackView::adoptView(VQSegmentView *view) {
  if (view->parentWidget() != this)
    view->setParent(this);
  if (const VQSegmentViewController *box = view->controller())
    view->setGeometry(frameOf(*box));
  // Under the boxes drawn in front, the outlines and the edge controls.
  view->lower();
  view->show();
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

void VQTrackView::layoutBox(const VQSegmentViewController &box) {
  VQSegmentView *view = box.liveView();
  if (!view || view->parentWidget() != this)
    return;
  view->setGeometry(frameOf(box));
  // Only the outline of this box moves with it.
  overlaysFollow(view);
}

void VQTrackView::passOverBoxes(const QList<VQSegmentViewController *> &boxes, bool placeAll) {
  // A lane being built waits until it is shown: its sight is known then.
  const bool making = isVisible();
  const auto seen = sight();
  const auto meets = [](int left, int right, const std::pair<int, int> &span) {
    return right >= span.first && left <= span.second;
  };
  const int top = int(segmentVerticalInset), h = std::max(0, height() - 2 * top);
  QList<VQSegmentViewController *> inSight;
  // A pass making many widgets (a zoom out) repaints the lane once rather
  // than once per widget shown.
  constexpr int kMadeOneByOne = 32;
  int made = 0;
  const bool wasUpdating = updatesEnabled();
  for (VQSegmentViewController *box : boxes) {
    const auto [left, width] = xSpanOf(*box);
    const int right = left + width - 1;
    const bool shown = !seen || (seen->rowShown && meets(left, right, seen->shown));
    VQSegmentView *view = box->liveView();
    // Most boxes of a long lane: out of sight and numbers alone.
    if (!view && !shown)
      continue;
    if (view && view->parentWidget() != this)
      continue;
    const QRect where(left, top, width, h);
    const bool plain = isPlain(where);
    if (shown && !view && making && !plain) {
      if (++made == kMadeOneByOne && wasUpdating)
        setUpdatesEnabled(false);
      // Made (or taken from the spares) and placed at once.
      box->segmentView();
      inSight.append(box);
      continue;
    }
    if (!view)
      continue;
    // A box shrunk to its bed lets its widget go too: the lane draws it.
    const bool far = !shown && !(seen->rowKept && meets(left, right, seen->kept));
    if ((far || plain) && making && box->letViewGo())
      continue;
    // After a scroll or zoom a widget out of sight keeps its old place until
    // the sight reaches it (every pass places the ones in sight): a zoom
    // resizes only the few on screen, not the pages kept beside them. Unless
    // that old place is in the new sight: there it would show stale.
    const QRect was = view->geometry();
    const bool staleInSight = seen && seen->rowShown && !view->isHidden() && meets(was.left(), was.right(), seen->shown);
    if (!shown && !placeAll && !staleInSight)
      continue;
    if (view->geometry() != where)
      view->setGeometry(where);
    overlaysFollow(view);
    if (shown && making && !plain)
      inSight.append(box);
  }
  // The ones in sight get what a box out of sight goes without (its title
  // bar and tiles), once the far ones let theirs go.
  for (VQSegmentViewController *box : std::as_const(inSight))
    box->viewCameIntoSight();
  if (wasUpdating && !updatesEnabled())
    setUpdatesEnabled(true);
}

void VQTrackView::layoutChangedBoxes(const QList<VQSegmentViewController *> &boxes) {
  if (placingHeld_) {
    boxesWaiting_ = boxesWaiting_ || !boxes.isEmpty();
    return;
  }
  passOverBoxes(boxes, true);
}

void VQTrackView::followSight() {
  if (placingHeld_) {
    boxesWaiting_ = true;
    return;
  }
  boxesWaiting_ = false;
  passOverBoxes(boxes_, false);
}

void VQTrackView::holdPlacing(bool on) {
  if (placingHeld_ == on)
    return;
  placingHeld_ = on;
  if (!on && boxesWaiting_)
    followSight();
}

void VQTrackView::showEvent(QShowEvent *) { followSight(); }

void VQTrackView::resizeEvent(QResizeEvent *event) {
  // The boxes take the lane's height; a wider lane (a longer canvas) moves none.
  if (event->size().height() != event->oldSize().height())
    layoutSegmentViews();
  else
    followSight();
}

void VQTrackView::layoutSegmentViews() {
  if (placingHeld_) {
    boxesWaiting_ = true;
    return;
  }
  boxesWaiting_ = false;
  passOverBoxes(boxes_, true);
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

void VQTrackView::paintEvent(QPaintEvent *event) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(40, 40, 44));
  paintHighlight(painter);
  // Boxes too narrow for more than their bed and without a widget.
  const QRect dirty = event->rect();
  for (const VQSegmentViewController *box : std::as_const(boxes_)) {
    const auto [left, width] = xSpanOf(*box);
    if (left > dirty.right() || left + width <= dirty.left() || width >= VQSegmentView::narrowestTitledWidth)
      continue;
    const QRect frame = frameOf(*box);
    if (!box->liveView() && frame.intersects(dirty)) {
      // Within its frame, as its widget would draw it.
      painter.setClipRect(frame);
      VQSegmentView::drawPlainBed(painter, frame, false, box->showsDisabled());
    }
  }
}

void VQTrackView::paintHighlight(QPainter &painter) {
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
