// Qt tells the timeline view alone about a drag; the tab finds the clip
// box, lane or empty space under the pointer and hands the drag controller
// the enter, move, exit and drop of each, as the views would.
#include "timeline_editor/VQTimelineViewController.h"

#include "library/VQDragDropStash.h"
#include "timeline_editor/VQTimelineDragDropController.h"
#include "timeline_editor/VQTrackView.h"
#include "timeline_editor/VQTrackViewController.h"

#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>

namespace {
bool carriesDroppableItems(const VQDragInfo &drag) {
  return !drag.fileUrls().isEmpty() || drag.hasFormat(VQAssetRefType) || drag.hasFormat(VQTimelineSegmentType);
}

// The pointer left a clip box, a lane or the empty space.
void exitTarget(VQTimelineDragDropController *drops, QWidget *target, const VQDragInfo &drag) {
  if (auto *box = qobject_cast<VQSegmentView *>(target))
    drops->segmentViewDraggingExited(box, drag);
  else if (auto *lane = qobject_cast<VQTrackView *>(target))
    drops->trackViewDraggingExited(lane, drag);
  else
    drops->timelineViewDraggingExited(drag);
}

VQDragInfo located(VQDragInfo drag, const QWidget *from, const QWidget *to) {
  drag.location = to->mapFrom(from, drag.location);
  return drag;
}
} // namespace

QWidget *VQTimelineViewController::dropTargetAt(const QPointF &inTimelineView) const {
  VQTimelineCanvasView *canvas = timelineView_->canvasView();
  QList<VQTrackView *> lanes = timelineView_->trackViews();
  if (VQTrackView *temporary = dragDrop_->temporaryTrackView())
    lanes << temporary;
  for (VQTrackView *lane : lanes) {
    if (lane->parentWidget() != canvas)
      continue;
    const QPointF inLane = lane->mapFrom(timelineView_, inTimelineView);
    if (!lane->rect().contains(inLane.toPoint()))
      continue;
    // A dragged box is hidden: the lane under it is the target.
    for (VQSegmentViewController *box : lane->boxes()) {
      const VQSegmentView *held = box->liveView();
      if (lane->frameOf(*box).contains(inLane.toPoint()) && !(held && held->isHidden()))
        return box->segmentView();
    }
    return lane;
  }
  return timelineView_;
}

void VQTimelineViewController::dragEvent(QDropEvent *event, QEvent::Type type) {
  if (!model_ || model_->isLocked()) {
    event->ignore();
    return;
  }
  // Qt numbers no drags: one number from the first enter into the tab until
  // the drop or leaving it; moving between rows is the same drag.
  if (dragSequence_ == 0)
    dragSequence_ = VQDragInfo::nextSequenceNumber();
  VQDragInfo drag = VQDragInfo::fromEvent(*event, dragSequence_, event->source());
  drag.modifiers = vqModifierFlagsFromQt(event->modifiers());
  if (!carriesDroppableItems(drag)) {
    event->ignore();
    return;
  }
  QWidget *target = dropTargetAt(event->position());
  const VQDragInfo here = located(drag, timelineView_, target);
  auto *box = qobject_cast<VQSegmentView *>(target);
  auto *lane = qobject_cast<VQTrackView *>(target);
  // A clip box or lane that came under the pointer since the last move (the
  // new-track row appears right under it) is entered first, also on a drop:
  // Qt sends no move while the pointer rests. Empty space takes no drop.
  const bool entering = target != dragTarget_ && (type != QEvent::Drop || box || lane);
  if (entering) {
    if (QWidget *previous = dragTarget_)
      exitTarget(dragDrop_, previous, located(drag, timelineView_, previous));
    dragTarget_ = target;
    dragAction_ = box    ? dragDrop_->segmentViewDraggingEntered(box, here)
                  : lane ? dragDrop_->trackViewDraggingEntered(lane, here)
                         : dragDrop_->timelineViewDraggingEntered(here);
  } else if (type != QEvent::Drop) {
    dragAction_ = box    ? dragDrop_->segmentViewDraggingUpdated(box, here)
                  : lane ? dragDrop_->trackViewDraggingUpdated(lane, here)
                         : Qt::IgnoreAction;
  }
  if (type == QEvent::Drop) {
    bool taken = false;
    if (dragAction_ != Qt::IgnoreAction)
      taken = box ? dragDrop_->segmentViewPerformDragOperation(box, here)
                  : lane && dragDrop_->trackViewPerformDragOperation(lane, here);
    event->setDropAction(dragAction_);
    taken ? event->accept() : event->ignore();
    if (!taken)
      dragLeft();
    dragSequence_ = 0;
    dragTarget_ = nullptr;
    dragAction_ = Qt::IgnoreAction;
    return;
  }
  // The enter is always taken so the moves keep coming; a move says
  // whether a drop is possible there.
  event->setDropAction(dragAction_ == Qt::IgnoreAction ? Qt::CopyAction : dragAction_);
  if (type == QEvent::DragEnter || dragAction_ != Qt::IgnoreAction)
    event->accept();
  else
    event->ignore();
}

void VQTimelineViewController::dragLeft() {
  if (QWidget *previous = dragTarget_) {
    VQDragInfo drag;
    drag.sequenceNumber = dragSequence_;
    exitTarget(dragDrop_, previous, drag);
  }
  dragTarget_ = nullptr;
  dragAction_ = Qt::IgnoreAction;
  dragSequence_ = 0;
  dragDrop_->draggingEnded();
}

bool VQTimelineViewController::segmentViewDragged(VQSegmentView *view, const QPointF &pressAt, QMouseEvent *event) {
  const std::optional<VQDragInfo> drag = dragDrop_->beginDraggingSessionAt(pressAt, view, event->scenePosition());
  if (!drag)
    return false;
  // Qt runs a drag in a loop of its own: start it once this event is done.
  const VQDragInfo started = *drag;
  QMetaObject::invokeMethod(this, [this, started] { runClipDrag(started); }, Qt::QueuedConnection);
  return true;
}

void VQTimelineViewController::runClipDrag(const VQDragInfo &drag) {
  auto *qdrag = new QDrag(timelineView_);
  qdrag->setMimeData(drag.toMimeData());
  dragSequence_ = drag.sequenceNumber;
  qdrag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
}
