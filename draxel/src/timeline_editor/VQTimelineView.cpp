/*
 * Lays out a timeline tab: a column of row headers at the left, a scrolling canvas of lanes at the
 * right, and views floating over the canvas. Changes to rows, sizes or the parent bar run through
 * layoutRows or updateCanvasSize, which end in placeFloatingViews; scrolling calls that last step
 * directly. Dragging a header is handled here and reported to the delegate as a new order. Other
 * input goes to the delegate, which also supplies the ruler marks, and without a delegate it is
 * dropped.
 */
#include "timeline_editor/VQTimelineView.h"

#include "story_view/VQParentBarView.h"
#include "timeline/VQHandleView.h"
#include "timeline_editor/VQTimeBarView.h"
#include "timeline_editor/VQTimelineScrollArea.h"

#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {
// Whether no sibling view but `except` lies in front of view.
bool inFrontOfSiblings(const QWidget *view, const QWidget *except) {
  // Qt keeps child widgets in stacking order, the last in front, so what follows view in the list
  // lies over it. Hidden siblings count as well.
  const QObjectList &siblings = view->parentWidget()->children();
  for (qsizetype i = siblings.indexOf(const_cast<QWidget *>(view)) + 1; i < siblings.size(); ++i)
    if (siblings[i]->isWidgetType() && siblings[i] != except)
      return false;
  return true;
}
} // namespace

VQTimelineView::VQTimelineView(QWidget *parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);
  scroll_ = new VQTimelineScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  // updateCanvasSize sets the canvas size itself, so the scroll area must not resize it.
  scroll_->setWidgetResizable(false);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  canvas_ = new VQTimelineCanvasView;
  scroll_->setWidget(canvas_);
  // The delegate is looked up at the time of the call, so it may be set or changed after
  // construction; without one there are no marks.
  canvas_->markerPositions = [this](const QRectF &rect) {
    return delegate ? delegate->timeMarkerPositionsForRect(this, rect) : QList<double>{};
  };
  // The clip stays put while the column inside it moves up and down with the canvas, which cuts
  // off headers scrolled out of sight.
  headerClip_ = new QWidget(this);
  headerColumn_ = new VQTimelineContainerView(headerClip_);

  // The floating views are children of the viewport, not of the canvas. Vertical scrolling
  // therefore leaves them in place, and placeFloatingViews has to add the canvas's x to keep them
  // aligned sideways.
  QWidget *viewport = scroll_->viewport();
  const auto handle = [viewport](int orientation, const QColor &colour) {
    auto *view = new VQHandleView(viewport);
    view->orientation = orientation;
    // The parent handles pass an invalid colour and so keep the handle's own default.
    if (colour.isValid())
      view->handleColor = colour;
    view->resize(15, 10);
    view->hide();
    return view;
  };
  // Behind the parent's handles and shades, which its controller places.
  parentBar_ = new VQParentBarView(viewport);
  parentBar_->resize(0, kParentBarHeight);
  parentBar_->hide();
  parentIn_ = handle(VQHandleView::InHandle, {});
  parentIn_->setHandleHeight(21);
  parentInDemi_ = new VQDemiView(viewport);
  parentOut_ = handle(VQHandleView::OutHandle, {});
  parentOut_->setHandleHeight(21);
  parentOutDemi_ = new VQDemiView(viewport);
  editBlocker_ = handle(VQHandleView::Line, Qt::red);
  originMarker_ = handle(VQHandleView::Line, Qt::green);
  parentInDemi_->hide();
  parentOutDemi_->hide();
  playhead_ = new VQPlayheadView(viewport);
  ruler_ = new VQTimeBarView(viewport);
  ruler_->markerPositions = [this](const QRectF &rect) {
    // The ruler spans the canvas's width from its left edge.
    return delegate ? delegate->timeMarkerPositionsForRect(this, rect) : QList<double>{};
  };
  ruler_->markerLabels = [this](const QList<double> &positions) {
    return delegate ? delegate->timeMarkerLabelsForPositions(this, positions) : QStringList{};
  };
  connect(scroll_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    placeFloatingViews();
    lanesPlaceWaitingBoxes();
    emit horizontalScrollChanged();
  });
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    placeFloatingViews();
    lanesPlaceWaitingBoxes();
  });
  scroll_->viewport()->installEventFilter(this);
}

VQTimelineView::~VQTimelineView() = default;

double VQTimelineView::rowsTop() const {
  // isHidden reports the bar's own flag, not whether it is on screen, so the rows are placed
  // correctly even before the window is shown.
  return VQTimeBarView::kHeight + (parentBar_->isHidden() ? 0 : parentBar_->height());
}

void VQTimelineView::parentBarDidChangeVisibility() {
  // To be called after the bar is shown or hidden. The bar is placed first, then the rows shift by
  // its height through rowsTop.
  placeFloatingViews();
  layoutRows();
}

void VQTimelineView::setRows(const QList<VQTrackView *> &lanes, const QList<VQTrackHeaderView *> &headers) {
  // The same views in the same order need no work. A change in row height alone therefore does not
  // get past this test and needs layoutRows.
  if (lanes == trackViews_ && headers == headerViews_)
    return;
  for (VQTrackView *lane : lanes) {
    lane->setParent(canvas_);
    // setParent hides a widget, so it has to be shown again.
    lane->show();
  }
  for (VQTrackHeaderView *header : headers) {
    header->setParent(headerColumn_);
    header->show();
  }
  trackViews_ = lanes;
  headerViews_ = headers;
  layoutRows();
}

// Stacks lanes and headers from rowsTop downwards, with the headers inset within their row. During
// a reorder the dragged lane is left alone and its header stays at draggedTop_, yet the row's
// height is still added, so its slot remains open. There may be fewer headers than lanes.
void VQTimelineView::layoutRows() {
  const double inset = VQTrackView::segmentVerticalInset;
  double top = rowsTop();
  for (qsizetype i = 0; i < trackViews_.size(); ++i) {
    VQTrackView *lane = trackViews_[i];
    const double h = lane->rowHeight();
    if (!(reordering_ && i == draggedRow_))
      lane->setGeometry(0, int(top), canvas_->width(), int(h));
    if (i < headerViews_.size()) {
      VQTrackHeaderView *header = headerViews_[i];
      const double headerTop = reordering_ && i == draggedRow_ ? draggedTop_ : top + inset;
      header->setGeometry(int(headerHorizontalSpacing), int(headerTop),
                          kHeaderWidth - int(2 * headerHorizontalSpacing), int(std::max(0.0, h - 2 * inset)));
    }
    top += h + trackVerticalSpacing;
  }
  updateCanvasSize();
}

// Makes the canvas as large as the viewport, the minimum width or the rows need, whichever is
// greatest. Sizes that already match are not set again. The floating views come last because the
// ruler and the parent bar take the canvas's width.
void VQTimelineView::updateCanvasSize() {
  double bottom = rowsTop();
  for (VQTrackView *lane : std::as_const(trackViews_))
    bottom += lane->rowHeight() + trackVerticalSpacing;
  const QSize viewport = scroll_->viewport()->size();
  const int width = int(std::ceil(std::max<double>(viewport.width(), canvasMinWidth_)));
  const int height = int(std::ceil(std::max<double>(viewport.height(), bottom)));
  if (canvas_->size() != QSize(width, height))
    canvas_->resize(width, height);
  for (VQTrackView *lane : std::as_const(trackViews_))
    if (lane->width() != width)
      lane->resize(width, lane->height());
  headerColumn_->resize(kHeaderWidth, height);
  placeFloatingViews();
}

void VQTimelineView::setCanvasMinimumWidth(double width) {
  if (width == canvasMinWidth_)
    return;
  canvasMinWidth_ = width;
  updateCanvasSize();
}

void VQTimelineView::resizeEvent(QResizeEvent *) {
  headerClip_->setGeometry(0, 0, kHeaderWidth, height());
  // The width is kept from going negative when the view is narrower than the header column.
  scroll_->setGeometry(kHeaderWidth, 0, std::max(0, width() - kHeaderWidth), height());
  updateCanvasSize();
}

// Holds box placing in the lanes present now and releases those same lanes at destruction, so a
// change of rows in between does not unbalance the holds. The guarded pointers skip lanes deleted
// meanwhile, and a null view holds nothing.
VQTimelineView::BoxPlacingHold::BoxPlacingHold(VQTimelineView *view) {
  for (VQTrackView *lane : view ? view->trackViews_ : QList<VQTrackView *>{}) {
    lane->holdPlacing(true);
    lanes_ << lane;
  }
}

VQTimelineView::BoxPlacingHold::~BoxPlacingHold() {
  for (const QPointer<VQTrackView> &lane : std::as_const(lanes_))
    if (lane)
      lane->holdPlacing(false);
}

void VQTimelineView::lanesPlaceWaitingBoxes() {
  for (VQTrackView *lane : std::as_const(trackViews_))
    lane->followSight();
}

void VQTimelineView::placeFloatingViews() {
  // Zero or negative once scrolled: scrolled 50 pixels to the right, the canvas lies at -50, and
  // adding this turns a canvas x into a viewport x.
  const int left = canvas_->x();
  const int viewportHeight = scroll_->viewport()->height();
  ruler_->setGeometry(left, 0, canvas_->width(), VQTimeBarView::kHeight);
  if (!parentBar_->isHidden())
    parentBar_->setGeometry(left, VQTimeBarView::kHeight, canvas_->width(), kParentBarHeight);
  // Puts the middle column of the playhead on its pixel. With the canvas at -50 and the playhead
  // at 120.5, the left edge is -50 + 120 - 3 = 67, so column 3 falls on 70, which is canvas pixel
  // 120.
  playhead_->setGeometry(left + int(std::floor(playheadPosition_)) - VQPlayheadView::kWidth / 2, 0,
                         VQPlayheadView::kWidth, viewportHeight);
  // The header column follows the canvas vertically but never sideways.
  headerColumn_->move(0, canvas_->y());
  for (const QPointer<QWidget> &marker : std::as_const(markers_))
    if (marker) {
      // placeMarker leaves the canvas position on the marker itself, so it can be placed again
      // after any scroll.
      const double x = marker->property("canvasX").toDouble();
      marker->setGeometry(left + int(std::floor(x)) - marker->width() / 2, 0, marker->width(), viewportHeight);
    }
  // Raising repaints a view even when it is already in front: only when covered.
  if (!inFrontOfSiblings(ruler_, playhead_))
    ruler_->raise();
  // The ruler belongs over everything but the playhead, and the playhead over all. This check must
  // come second, since raising the ruler puts it in front of the playhead.
  if (!inFrontOfSiblings(playhead_, nullptr))
    playhead_->raise();
}

// Shows a marker at a canvas position, or hides it when there is none. A hidden marker stays in
// the list, and the test before adding keeps it from being listed twice when it returns.
void VQTimelineView::placeMarker(QWidget *marker, std::optional<double> canvasX) {
  if (!marker)
    return;
  if (!canvasX) {
    marker->hide();
    return;
  }
  if (!markers_.contains(marker))
    markers_ << marker;
  marker->setProperty("canvasX", *canvasX);
  marker->show();
  placeFloatingViews();
}

void VQTimelineView::setPlayheadPosition(double x) {
  // Snaps to the centre of a pixel: 120.9 becomes 120.5. The ruler gets the same value, so its
  // marker lines up with the playhead.
  playheadPosition_ = std::floor(x) + 0.5;
  ruler_->setMarkerPosition(playheadPosition_);
  placeFloatingViews();
}

qsizetype VQTimelineView::trackIndexAtPoint(const QPointF &point) const {
  // A point in the gap between rows belongs to the upper row up to half the gap.
  const auto search = [](const QList<QRect> &frames, double y) -> qsizetype {
    // The first row whose lower limit lies below y wins. With a spacing of 4, a row at y 20 and 30
    // high takes points up to 52, and the next row those from 52 on. There is no upper limit, so a
    // point above the first row also gives 0.
    for (qsizetype i = 0; i < frames.size(); ++i)
      if (frames[i].y() + frames[i].height() + trackVerticalSpacing / 2 > y)
        return i;
    return -1;
  };
  // Tested before the canvas because the ruler floats over it. A point on the ruler counts as the
  // first row.
  if (QRectF(ruler_->rect()).contains(ruler_->mapFrom(this, point)))
    return trackViews_.isEmpty() ? -1 : 0;
  const QPointF inCanvas = canvas_->mapFrom(this, point);
  if (scroll_->geometry().contains(point.toPoint()) && QRectF(canvas_->rect()).contains(inCanvas)) {
    QList<QRect> frames;
    for (VQTrackView *lane : trackViews_)
      frames << lane->geometry();
    return search(frames, inCanvas.y());
  }
  // The headers are searched by their own frames, since during a reorder they lie elsewhere than
  // their lanes.
  if (headerClip_->geometry().contains(point.toPoint())) {
    QList<QRect> frames;
    for (VQTrackHeaderView *header : headerViews_)
      frames << header->geometry();
    return search(frames, headerColumn_->mapFrom(this, point).y());
  }
  return -1;
}

// Takes a point in this view's coordinates. Unlike trackIndexAtPoint it tests the lanes' exact
// rectangles, so the gaps between rows and the header column give null.
VQTrackView *VQTimelineView::trackViewAtPoint(const QPointF &point) const {
  for (VQTrackView *lane : trackViews_)
    if (QRectF(lane->rect()).contains(lane->mapFrom(this, point)))
      return lane;
  return nullptr;
}

// ---- box selection ----

void VQTimelineView::startBoxSelection(const QPointF &canvasPoint) {
  // A box still open from an earlier start is removed first, so there is one at most.
  endBoxSelection();
  boxAnchor_ = canvasPoint;
  boxSelection_ = new VQBoxSelectionView(canvas_);
  selectionRect_ = QRectF(canvasPoint, QSizeF(0, 0));
  boxSelection_->setGeometry(selectionRect_.toRect());
  boxSelection_->show();
  boxSelection_->raise();
}

void VQTimelineView::modifyBoxSelection(const QPointF &canvasPoint) {
  if (!boxSelection_)
    return;
  // Normalizing lets the drag go in any direction: from (100, 80) to (40, 120) gives x 40 to 100
  // and y 80 to 120. The view's frame is rounded outwards so that it covers fractional edges.
  selectionRect_ = QRectF(boxAnchor_, canvasPoint).normalized();
  boxSelection_->setGeometry(selectionRect_.toAlignedRect());
  boxSelection_->raise();
}

void VQTimelineView::endBoxSelection() {
  if (boxSelection_) {
    boxSelection_->hide();
    // Hidden at once but deleted when control returns to the event loop; the pointer is cleared
    // right away, so modifyBoxSelection does nothing from here on.
    boxSelection_->deleteLater();
  }
  boxSelection_ = nullptr;
  selectionRect_ = QRectF();
}

// ---- header drag ----

QList<qsizetype> VQTimelineView::reorderedRows() const {
  // The others stay in their order; the dragged row goes before the first
  // one whose midpoint lies below its leading edge. (Never a sort with a
  // comparator of edges and midpoints: that is no ordering.)
  QList<qsizetype> others;
  for (qsizetype i = 0; i < headerViews_.size(); ++i)
    if (i != draggedRow_)
      others << i;
  // Requires a drag in progress, as draggedRow_ is used as an index.
  const VQTrackHeaderView *dragged = headerViews_[draggedRow_];
  const bool movingDown = draggedTop_ > draggedOrigin_;
  // The edge that leads is the lower one when moving down and the upper one when moving up. Say
  // row 0, 40 high, is dragged from 30 to 60: its leading edge is 100. Headers with midpoints 94
  // and 138 put it after the first of them, and the order becomes 1, 0, 2.
  const double leading = movingDown ? draggedTop_ + dragged->height() : draggedTop_;
  qsizetype at = 0;
  for (qsizetype k = 0; k < others.size(); ++k) {
    const QRect frame = headerViews_[others[k]]->geometry();
    if (frame.y() + frame.height() / 2.0 < leading)
      at = k + 1;
  }
  QList<qsizetype> order = others;
  order.insert(at, draggedRow_);
  return order;
}

void VQTimelineView::beginTrackReordering(qsizetype row, const QPointF &point) {
  reordering_ = true;
  draggedRow_ = row;
  draggedOrigin_ = draggedTop_ = headerViews_[row]->y();
  // The press is in this view's coordinates and the origin in the header column's; they combine
  // because modifyTrackOrder uses just the distance moved.
  pressY_ = point.y();
  headerViews_[row]->raise();
}

void VQTimelineView::modifyTrackOrder(const QPointF &point) {
  // Keeps the dragged header inside the column. The upper bound must not fall below zero, because
  // std::clamp requires ordered bounds.
  const double maxTop = std::max(0.0, double(headerColumn_->height() - headerViews_[draggedRow_]->height()));
  draggedTop_ = std::clamp(draggedOrigin_ + point.y() - pressY_, 0.0, maxTop);
  // Lay the other rows out in the order they would take, leaving the slot.
  const QList<qsizetype> order = reorderedRows();
  const double inset = VQTrackView::segmentVerticalInset;
  double top = rowsTop();
  for (qsizetype row : order) {
    const double h = trackViews_[row]->rowHeight();
    // Just the headers move during the drag; the lanes keep their places.
    if (row != draggedRow_)
      headerViews_[row]->move(headerViews_[row]->x(), int(top + inset));
    top += h + trackVerticalSpacing;
  }
  headerViews_[draggedRow_]->move(headerViews_[draggedRow_]->x(), int(draggedTop_));
}

void VQTimelineView::endTrackReordering() {
  // Must be read before draggedRow_ is reset, since reorderedRows indexes with it.
  const QList<qsizetype> order = reorderedRows();
  reordering_ = false;
  draggedRow_ = -1;
  // With the drag over, this puts the headers back in the order of the present lists. The lists
  // are not rearranged here; the delegate hears of the new order, in which entry i is the old
  // index of the row now at place i.
  layoutRows();
  QList<qsizetype> identity;
  for (qsizetype i = 0; i < order.size(); ++i)
    identity << i;
  if (order != identity && delegate)
    delegate->didReorderTracksWithOrder(this, order);
}

// ---- events ----

void VQTimelineView::mousePressEvent(QMouseEvent *event) {
  const QPointF p = event->position();
  if (event->button() == Qt::LeftButton && headerClip_->geometry().contains(p.toPoint())) {
    for (qsizetype i = 0; i < headerViews_.size(); ++i)
      if (headerViews_[i]->geometry().contains(headerColumn_->mapFrom(this, p).toPoint())) {
        // A refused drag still uses up the press: it does not reach the delegate as an ordinary
        // event. Without a delegate any header can be dragged.
        if (delegate && !delegate->shouldReorderTrackAtIndex(this, trackIndexAtPoint(p)))
          return;
        beginTrackReordering(i, p);
        return;
      }
  }
  if (delegate)
    delegate->timelineViewPassesEvent(this, event);
}

void VQTimelineView::mouseMoveEvent(QMouseEvent *event) {
  if (reordering_) {
    modifyTrackOrder(event->position());
    return;
  }
  if (delegate)
    delegate->timelineViewPassesEvent(this, event);
}

void VQTimelineView::mouseReleaseEvent(QMouseEvent *event) {
  if (reordering_) {
    // Takes in the release position first, as it may differ from that of the last move.
    modifyTrackOrder(event->position());
    endTrackReordering();
    return;
  }
  if (delegate)
    delegate->timelineViewPassesEvent(this, event);
}

void VQTimelineView::passToDelegate(QEvent *event) {
  if (delegate)
    delegate->timelineViewPassesEvent(this, event);
}

void VQTimelineView::keyPressEvent(QKeyEvent *event) { passToDelegate(event); }

void VQTimelineView::enterEvent(QEnterEvent *event) { passToDelegate(event); }

void VQTimelineView::leaveEvent(QEvent *event) { passToDelegate(event); }

void VQTimelineView::dragEnterEvent(QDragEnterEvent *event) { passToDelegate(event); }
void VQTimelineView::dragMoveEvent(QDragMoveEvent *event) { passToDelegate(event); }
void VQTimelineView::dragLeaveEvent(QDragLeaveEvent *event) { passToDelegate(event); }
void VQTimelineView::dropEvent(QDropEvent *event) { passToDelegate(event); }

bool VQTimelineView::eventFilter(QObject *watched, QEvent *event) {
  // The viewport can change size while this view does not, for instance when the vertical scroll
  // bar appears, so resizeEvent alone would miss it. The event itself is passed on.
  if (watched == scroll_->viewport() && event->type() == QEvent::Resize) {
    updateCanvasSize();
    lanesPlaceWaitingBoxes();
  }
  return QWidget::eventFilter(watched, event);
}
