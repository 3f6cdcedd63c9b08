// A clip view's transition edges: the zones along its begin and end, the
// control shown over the hovered one, and the menu of kinds a transition
// clip offers.
#include "clip_view/VQSegmentEdgeView.h"
#include "clip_view/VQSegmentView.h"
#include "clip_view/VQSegmentViewController.h"

#include "timeline_editor/VQTrackView.h"
#include "timeline_model/VQTrackModel.h"

#include <QDebug>
#include <QMenu>
#include <QPointer>

namespace {
// Half the width of an edge zone.
constexpr double kEdgeHalfWidth = 4;
} // namespace

// The zones are given in y-up terms from the bottom; views here grow downward.
QRectF VQSegmentView::leftEdgeRect(double w) const { return {1, 0, 2 * w, double(height())}; }

// For a width of 100 and w of 4 the zone runs from 91 to 99, mirroring the left one from 1 to 9.
QRectF VQSegmentView::rightEdgeRect(double w) const { return {width() - (5 + w), 0, 2 * w, double(height())}; }

// The upper part of a split edge zone; side 0 is the clip's begin, any other value its end. At a
// height of 60 it covers 9 to 22 and lowerEdgeRect covers 37 to 50, leaving 15 pixels between them
// free.
QRectF VQSegmentView::upperEdgeRect(double w, int side) const {
  const double x = side == 0 ? 1 : width() - (5 + w);
  return {x, 9, 2 * w, height() / 2.0 - 17};
}

QRectF VQSegmentView::lowerEdgeRect(double w, int side) const {
  const double x = side == 0 ? 1 : width() - (5 + w);
  return {x, height() / 2.0 + 7, 2 * w, height() / 2.0 - 17};
}

// The index travels with the area and comes back in handleEntered as hoverIndex_. Handles use 0
// and up, edge zones values below -1, and -1 stands for nothing.
void VQSegmentView::addTrackingRect(const QRectF &rect, int index) { tracker_.addArea(rect, index); }

// updateTrackingAreas calls this after the handles have been added. Each side gets zones only if
// the host allows a transition there.
void VQSegmentView::addTrackingAreaForTransitionHandles() {
  VQClipEditingHost *host = controller_ ? controller_->editingHost() : nullptr;
  const VQSegmentModelPtr segment = controller_ ? controller_->segment() : nullptr;
  if (!host || !segment)
    return;
  for (int side = 0; side < 2; ++side) {
    const bool before = side == 0;
    if (!(before ? host->canAddTransitionBeforeSegment(segment) : host->canAddTransitionAfterSegment(segment)))
      continue;
    // Beside a selection the zones part around the trim handle's middle.
    const bool split = selected_ || (before ? host->previousSegmentSelected(segment) : host->nextSegmentSelected(segment));
    // An unsplit zone shares its index with the upper half of a split one, so showEdgeView has to
    // test for two values on each side.
    const int upper = before ? kLeftEdge : kRightEdge;
    if (!split) {
      addTrackingRect(before ? leftEdgeRect(kEdgeHalfWidth) : rightEdgeRect(kEdgeHalfWidth), upper);
    } else {
      addTrackingRect(upperEdgeRect(kEdgeHalfWidth, side), upper);
      addTrackingRect(lowerEdgeRect(kEdgeHalfWidth, side), before ? kLeftLowerEdge : kRightLowerEdge);
    }
  }
}

// Shows the control for the edge that is hovered or pressed. The lane hides its edge views before
// the checks, so a call that returns early still leaves them hidden.
void VQSegmentView::showEdgeView() {
  auto *lane = qobject_cast<VQTrackView *>(parentWidget());
  if (lane)
    lane->hideEdgeViews();
  VQClipEditingHost *host = controller_ ? controller_->editingHost() : nullptr;
  const VQSegmentModelPtr segment = controller_ ? controller_->segment() : nullptr;
  if (showAnimation_ || !host || !segment || !parentWidget())
    return;
  const bool before = host->canAddTransitionBeforeSegment(segment);
  const bool after = host->canAddTransitionAfterSegment(segment);
  // Edge zones have indices below -1. If both the hover and the selection are at -1 or above,
  // neither is on an edge.
  if ((!before && !after) || host->editingHandleSelected() || (hoverIndex_ >= -1 && selectedIndex_ >= -1))
    return;
  const auto isLeft = [](int i) { return i == kLeftEdge || i == kLeftLowerEdge; };
  const auto isRight = [](int i) { return i == kRightEdge || i == kRightLowerEdge; };
  const bool left = isLeft(hoverIndex_) || isLeft(selectedIndex_);
  const bool right = isRight(hoverIndex_) || isRight(selectedIndex_);
  QRectF zone;
  bool gap = false;
  int edgeKind = 0;
  if (left && before) {
    zone = leftEdgeRect(kEdgeHalfWidth);
    gap = host->gapBeforeSegment(segment);
    edgeKind = 2;
  } else if (right && after) {
    zone = rightEdgeRect(kEdgeHalfWidth);
    gap = host->gapAfterSegment(segment);
    edgeKind = 3;
  } else {
    qDebug("showEdgeView: unexpected");
    return;
  }
  // Next to a gap the kind follows the side, 2 at the begin and 3 at the end; without a gap it is
  // 0. addTransition later reads it back from the control.
  const int type = gap ? edgeKind : 0;
  // The control is a child of the lane, not of this view, so the zone is moved from view to lane
  // coordinates. It is also shortened by 8 pixels at the top and bottom.
  const QRect frame = zone.translated(pos()).adjusted(0, 8, 0, -8).toAlignedRect();
  // Created on first use and kept for later ones. Its actions therefore read edgeAtStart_ when
  // they run instead of capturing a side here.
  if (!edgeView_) {
    edgeView_ = VQSegmentEdgeView::createWithFrame(frame, parentWidget());
    edgeView_->hide();
    // The control belongs to the parent widget and can outlive this view, so each action tests the
    // guarded pointer first.
    const QPointer<VQSegmentView> self = this;
    edgeView_->setAction([self] {
      if (self)
        self->addTransition();
    });
    // Back over the clip, the zone is entered anew.
    edgeView_->setLeaveAction([self] {
      if (self)
        self->clearHover();
    });
    edgeView_->setTrimAction([self]() -> VQEdgeTrim {
      VQClipEditingHost *editing = self && self->controller_ ? self->controller_->editingHost() : nullptr;
      const VQSegmentModelPtr clip = self && self->controller_ ? self->controller_->segment() : nullptr;
      if (!editing || !clip)
        return {};
      // The side is copied and the indices are cleared before the trim begins, since an edit in
      // the host may rebuild the lane. Nothing of the view is used after that call.
      const bool atStart = self->edgeAtStart_;
      self->selectedIndex_ = -1;
      self->hoverIndex_ = -1;
      return editing->beginEdgeTrim(clip, atStart);
    });
  }
  if (edgeView_->parentWidget() == parentWidget()) {
    if (lane)
      lane->reorderSegmentViews();
  } else {
    // Qt hides a widget when its parent changes, so the check below does not return and the
    // control is set up afresh in its new lane.
    edgeView_->setParent(parentWidget());
  }
  edgeView_->raise();
  if (!edgeView_->isHidden())
    return;
  const bool neighbourSelected = edgeKind == 2 ? host->previousSegmentSelected(segment)
                                               : host->nextSegmentSelected(segment);
  // Kept for addTransition and the trim action, which run after this function has returned and
  // have no other record of the side.
  edgeAtStart_ = edgeKind == 2;
  edgeView_->setGeometry(frame);
  edgeView_->setHighlighted(false);
  edgeView_->setSelected(selected_ || neighbourSelected);
  edgeView_->setTransitionType(type);
  edgeView_->show();
  edgeView_->update();
}

// The highlight is cleared as well, because handleExited leaves a highlighted control showing.
void VQSegmentView::hideEdgeView() {
  if (!edgeView_)
    return;
  edgeView_->setHighlighted(false);
  edgeView_->hide();
}

// Side and kind are taken while the control still holds them; the view's own state is then reset
// before the controller is called.
void VQSegmentView::addTransition() {
  const bool atStart = edgeAtStart_;
  const int kind = edgeView_ ? edgeView_->transitionType() : 0;
  selectedIndex_ = -1;
  hoverIndex_ = -1;
  draggedValue_.reset();
  hideEdgeView();
  update();
  // The edit may rebuild the lane; nothing of this view is touched after it.
  if (controller_)
    controller_->addTransition(atStart, kind);
}

// Offers all four kinds when edges is 3, kind 2 alone when it is 2, and kind 3 alone when it is 1.
// Any other value gives an empty menu. With four kinds the current one is ticked; a single kind is
// ticked whatever the value passed in.
QMenu *VQSegmentView::transitionMenu(int kind, int edges) {
  auto *menu = new QMenu(this);
  std::vector<int> kinds;
  if (edges == 3)
    kinds = {0, 1, 2, 3};
  else if (edges == 2)
    kinds = {2};
  else if (edges == 1)
    kinds = {3};
  for (int k : kinds) {
    QAction *item = menu->addAction(VQTransitionTypeName(k));
    // The controller receives the action itself, so the kind has to travel in its data.
    item->setData(k);
    item->setCheckable(true);
    item->setChecked(edges == 3 ? k == kind : true);
    const QPointer<VQSegmentView> self = this;
    connect(item, &QAction::triggered, this, [self, item] {
      if (self && self->controller_)
        self->controller_->transitionChanged(item);
    });
  }
  return menu;
}

// Does nothing when the controller has no transition info. A menu from an earlier call is
// scheduled for deletion before the new one takes its place.
void VQSegmentView::showTransitionMenu(const QPoint &globalPosition) {
  const QVariantMap info = controller_ ? controller_->transitionInfo() : QVariantMap();
  if (info.isEmpty())
    return;
  QMenu *menu = transitionMenu(info.value(QStringLiteral("transition-type")).toInt(),
                               info.value(QStringLiteral("clipEdges")).toInt());
  if (shownMenu_)
    shownMenu_->deleteLater();
  shownMenu_ = menu;
  // Deletion waits for the event loop because an action's triggered signal can arrive after its
  // menu has started to hide.
  connect(menu, &QMenu::aboutToHide, menu, [menu] { menu->deleteLater(); });
  menu->popup(globalPosition);
}
