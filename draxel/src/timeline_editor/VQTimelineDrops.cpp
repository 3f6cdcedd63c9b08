// The drop-target half of a tab's drag and drop: feedback while the pointer
// moves over clip boxes and lanes (highlights, preview frames, the drag
// read-out) and the drops themselves, each one edit of the timeline model
// concluded once, after its perform.
#include "timeline_editor/VQTimelineDragDropController.h"

#include "clip_view/VQSegmentView.h"
#include "document/VQFrameRequests.h"
#include "library/VQDocumentProtocol.h"
#include "library/VQEngineBridge.h"
#include "theme/VQStringAdditions.h"
#include "timeline/VQDragInfoView.h"
#include "timeline_editor/VQTimelineView.h"
#include "timeline_editor/VQTimelineViewController.h"
#include "timeline_editor/VQTrackView.h"
#include "timeline_editor/VQTrackViewController.h"
#include "timeline_model/VQTimelineModel.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_time.h"
#include "vqtimeline/vq_mtrack.h"
#include "vqtimeline/vq_clip.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>

#include <algorithm>

namespace {
// Strips the copy bit, so that operations can be compared with ==.
constexpr unsigned opOf(unsigned flags) { return flags & VQTimelineDragOperationMask; }
constexpr bool copying(unsigned flags) { return flags & VQTimelineDragOperationCopy; }
Qt::DropAction actionFor(unsigned flags) { return copying(flags) ? Qt::CopyAction : Qt::MoveAction; }

bool contains(const VQSegmentList &list, const VQSegmentModelPtr &segment) {
  return std::find(list.begin(), list.end(), segment) != list.end();
}

// Null when the segment is missing or has no engine clip; callers must test for it.
vq_sptr<zi_clip> clipOf(const VQSegmentModelPtr &segment) {
  return segment && segment->clip() ? vq_query<zi_clip>(segment->clip()->base()) : nullptr;
}

// A refused drop of transitions: a short fade where the pointer let go.
void poof(QWidget *over, const QPointF &at) {
  if (!over)
    return;
  auto *puff = new QWidget(over);
  // The fading spot must not swallow clicks meant for the timeline below it.
  puff->setAttribute(Qt::WA_TransparentForMouseEvents);
  puff->setStyleSheet(QStringLiteral("background: rgba(220, 220, 220, 160); border-radius: 12px;"));
  // The spot is 24 by 24 with its centre 50 above the pointer: for (100, 200) it covers x from 88
  // and y from 138.
  puff->setGeometry(QRect(at.toPoint() - QPoint(12, 62), QSize(24, 24)));
  puff->show();
  // The fade goes through an effect because a child widget has no window opacity of its own to
  // animate.
  auto *fade = new QGraphicsOpacityEffect(puff);
  puff->setGraphicsEffect(fade);
  auto *animation = new QPropertyAnimation(fade, "opacity", puff);
  animation->setDuration(250);
  animation->setStartValue(1.0);
  animation->setEndValue(0.0);
  // Effect and animation belong to the spot, so deleting it removes all three.
  QObject::connect(animation, &QPropertyAnimation::finished, puff, &QObject::deleteLater);
  animation->start();
}

// An overwrite of [t, t + length) that would cut into a locked clip.
bool overwriteHitsLock(const VQTrackModelPtr &track, double t, double length) {
  if (!track)
    return false;
  if (track->isLocked())
    return true;
  // The range is open at its end: a locked clip from 2 to 4 s stops an overwrite of 3 to 5 s, but
  // not one of 4 to 5 s.
  for (const VQSegmentModelPtr &segment : track->segments())
    if (segment->isLocked() && segment->bgn() < t + length && t < segment->end())
      return true;
  return false;
}

// Goes through the window because mapTo needs an ancestor, and neither view has to be one of the
// other. Both must be in the same window.
VQDragInfo inView(VQDragInfo drag, const QWidget *from, const QWidget *to) {
  if (from && to)
    drag.location = to->mapFrom(to->window(), from->mapTo(from->window(), drag.location));
  return drag;
}
} // namespace

VQTrackView *VQTimelineDragDropController::temporaryTrackView() const {
  return tmpTrackController_ ? tmpTrackController_->trackView() : nullptr;
}

// Changes the segments in place. The drops pass the copies from dropList, so the dragged originals
// keep their times.
void VQTimelineDragDropController::verifySegments(const VQSegmentList &segments) const {
  const double rate = timescale();
  for (const VQSegmentModelPtr &segment : segments) {
    segment->setBgn(vq_time_from_frames(vq_time_to_frames(segment->bgn(), rate), rate));
    segment->setEnd(vq_time_from_frames(vq_time_to_frames(segment->end(), rate), rate));
  }
}

// Has to run before segments go into the model, so that a model with no timescale yet gets the one
// the drop is rounded with.
void VQTimelineDragDropController::verifyTimescale() {
  const VQTimelineModelPtr model = tab_->representedObject();
  if (model && model->timescale() == 0)
    model->setTimescale(timescale());
}

// Everything dropped is a copy, also in a move: the library's segments first, then those from a
// timeline. Callers compare the count of transitions with the size of the list to spot a drag of
// transitions only; an empty drag gives 0 of 0 and is treated the same way.
VQSegmentList VQTimelineDragDropController::dropList(const VQDragSession &session, qsizetype *transitions) const {
  VQSegmentList list;
  for (const VQSegmentModelPtr &segment : session.segments)
    if (!contains(session.timelineSegments, segment))
      list.push_back(segment->copy());
  *transitions = 0;
  for (const VQSegmentModelPtr &segment : session.timelineSegments) {
    list.push_back(segment->copy());
    *transitions += segment->isTransition() ? 1 : 0;
  }
  return list;
}

// Call this after dropList, which copies from the same segments. Only those from a timeline are
// removed, as library material has nothing to take away.
void VQTimelineDragDropController::removeMovedSegments(const VQDragSession &session) {
  const VQTimelineModelPtr model = tab_->representedObject();
  for (const VQSegmentModelPtr &segment : session.timelineSegments)
    model->removeSegment(segment, false); // a gap stays where it was
}

// Switching the feedback off also drops the preview images, so the next drag does not start with
// old ones.
void VQTimelineDragDropController::showDropFeedback(VQTrackView *lane, double x, double length, bool on) {
  lane->setHighlight(on);
  lane->setHighlightRange(x, length);
  lane->setHighlightImages(on ? dragImages_ : QList<QImage>(), on && dragFromTimeline_);
}

// ---- clip boxes ----

Qt::DropAction VQTimelineDragDropController::segmentViewDraggingEntered(VQSegmentView *view, const VQDragInfo &drag) {
  const unsigned flags = timelineDragOperationFlagsForTarget(view, drag);
  dragOp_ = opOf(flags);
  if (dragOp_ == VQTimelineDragOperationNone)
    return Qt::IgnoreAction;
  // Hidden before an overwrite is passed to the lane, whose position search skips hidden boxes.
  hideDraggedSegmentViews(!copying(flags), draggingSessionInfo(drag));
  // An overwrite concerns a stretch of the lane and not this clip, so the lane gives the feedback,
  // with the pointer converted to its coordinates.
  if (dragOp_ == VQTimelineDragOperationOverwrite) {
    auto *lane = qobject_cast<VQTrackView *>(view->parentWidget());
    return lane ? trackViewDraggingEntered(lane, inView(drag, view, lane)) : Qt::IgnoreAction;
  }
  if (dragOp_ == VQTimelineDragOperationReplace)
    view->setReplacementImages(dragImages_, dragFromTimeline_);
  view->setShowHighlights(true);
  dragLocationOffset_ = 0;
  return actionFor(flags);
}

Qt::DropAction VQTimelineDragDropController::segmentViewDraggingUpdated(VQSegmentView *view, const VQDragInfo &drag) {
  const VQDragSession session = draggingSessionInfo(drag);
  const unsigned flags = timelineDragOperationFlagsForTarget(view, drag);
  const unsigned op = opOf(flags);
  // The pointer can go from the middle of a box to its edge without leaving it, so no exit clears
  // the replacement images; this does.
  if (op != dragOp_ && dragOp_ == VQTimelineDragOperationReplace)
    view->setReplacementImages({}, false);
  dragOp_ = op;
  if (op == VQTimelineDragOperationNone)
    return Qt::IgnoreAction;
  auto *lane = qobject_cast<VQTrackView *>(view->parentWidget());
  if (op == VQTimelineDragOperationOverwrite) {
    // Pressing or releasing Command in mid-drag moves the feedback between box and lane, so each
    // branch switches off the other's highlight.
    view->setShowHighlights(false);
    return lane ? trackViewDraggingUpdated(lane, inView(drag, view, lane)) : Qt::IgnoreAction;
  }
  if (lane)
    lane->setHighlight(false);
  view->setShowHighlights(true);
  // Exactly one of the three marks is on, matching the zone the pointer is in.
  view->setHighlightBgn(op == VQTimelineDragOperationInsertBefore);
  view->setHighlightEnd(op == VQTimelineDragOperationInsertAfter);
  view->setHighlightFrame(op == VQTimelineDragOperationReplace);
  hideDraggedSegmentViews(!copying(flags), session);
  if (op == VQTimelineDragOperationReplace)
    view->setReplacementImages(dragImages_, dragFromTimeline_);
  // The 0 is a filler: with a target, sendPreview takes its times from the target and ignores x.
  sendPreview(trackForView(lane), segmentForView(view), flags, 0, session);
  return actionFor(flags);
}

void VQTimelineDragDropController::segmentViewDraggingExited(VQSegmentView *view, const VQDragInfo &drag) {
  auto *lane = qobject_cast<VQTrackView *>(view->parentWidget());
  // In an overwrite the lane showed the feedback, so it is told to clear it as well.
  if (opOf(timelineDragOperationFlagsForTarget(view, drag)) == VQTimelineDragOperationOverwrite && lane)
    trackViewDraggingExited(lane, inView(drag, view, lane));
  hideDraggedSegmentViews(false, draggingSessionInfo(drag));
  view->setShowHighlights(false);
  view->setReplacementImages({}, false);
}

bool VQTimelineDragDropController::segmentViewPerformDragOperation(VQSegmentView *view, const VQDragInfo &drag) {
  const VQSegmentModelPtr target = segmentForView(view);
  const VQTimelineModelPtr model = tab_ ? tab_->representedObject() : nullptr;
  if (!target || !model || !model->trackContainingSegment(target))
    return false;
  view->setShowHighlights(false);
  view->setReplacementImages({}, false);
  // True means the drop was taken over, not that something changed: the perform can still refuse
  // it, or run later.
  return performDrop({view, nullptr, nullptr, drag});
}

// ---- lanes ----

Qt::DropAction VQTimelineDragDropController::trackViewDraggingEntered(VQTrackView *lane, const VQDragInfo &drag) {
  const unsigned flags = timelineDragOperationFlagsForTarget(lane, drag);
  const VQTrackModelPtr track = trackForView(lane);
  if (opOf(flags) == VQTimelineDragOperationNone || !track || track->isLocked())
    return Qt::IgnoreAction;
  hideDraggedSegmentViews(!copying(flags), draggingSessionInfo(drag));
  // The position may change the offset as it is computed; the reset below starts the following
  // moves without it.
  const double x = dragOpLocationForTrackView(lane, drag);
  showDropFeedback(lane, x, dragOpLengthForDrag(drag), true);
  dragLocationOffset_ = 0;
  if (validGapForDrop(lane, x, opOf(flags)))
    return actionFor(flags);
  lane->setHighlight(false);
  return Qt::IgnoreAction;
}

Qt::DropAction VQTimelineDragDropController::trackViewDraggingUpdated(VQTrackView *lane, const VQDragInfo &drag) {
  const unsigned flags = timelineDragOperationFlagsForTarget(lane, drag);
  const VQTrackModelPtr track = trackForView(lane);
  if (opOf(flags) == VQTimelineDragOperationNone || !track || track->isLocked())
    return Qt::IgnoreAction;
  const VQDragSession session = draggingSessionInfo(drag);
  hideDraggedSegmentViews(!copying(flags), session);
  const double x = dragOpLocationForTrackView(lane, drag);
  showDropFeedback(lane, x, dragOpLengthForDrag(drag), true);
  const double t = xToTime(x, lane);
  // Refused moves return before the read-out and the preview, which stay as the last possible
  // place left them.
  if (!validGapForDrop(lane, x, opOf(flags)) ||
      (opOf(flags) == VQTimelineDragOperationOverwrite && overwriteHitsLock(track, t, session.duration))) {
    lane->setHighlight(false);
    return Qt::IgnoreAction;
  }
  // Passes on the x already found: a second call of dragOpLocationForTrackView could use a changed
  // offset and show another time than the highlight.
  displayInfoAt(lane, x, drag);
  if (opOf(flags) == VQTimelineDragOperationInsertBefore || opOf(flags) == VQTimelineDragOperationOverwrite)
    sendPreview(track, nullptr, flags, x, session);
  return actionFor(flags);
}

void VQTimelineDragDropController::trackViewDraggingExited(VQTrackView *lane, const VQDragInfo &drag) {
  hideDraggedSegmentViews(false, draggingSessionInfo(drag));
  showDropFeedback(lane, 0, 0, false);
  fireRippleTimer();
  hideInfo();
}

bool VQTimelineDragDropController::trackViewPerformDragOperation(VQTrackView *lane, const VQDragInfo &drag) {
  showDropFeedback(lane, 0, 0, false);
  const bool temporary = tmpTrackController_ && tmpTrackController_->trackView() == lane;
  // Passing the temporary controller marks the lane as a new track, which the perform then adds to
  // the model.
  return performDrop({nullptr, lane, temporary ? tmpTrackController_ : nullptr, drag});
}

// ---- empty space ----

Qt::DropAction VQTimelineDragDropController::timelineViewDraggingEntered(const VQDragInfo &drag) {
  // Empty space takes no drop itself. Entering it puts a new row below the last lane; the pointer
  // then enters that row like any other lane, and the drop happens there. The row's track stays
  // out of the model until then.
  VQTimelineView *timelineView = tab_ ? tab_->timelineView() : nullptr;
  const VQTimelineModelPtr model = tab_ ? tab_->representedObject() : nullptr;
  const unsigned flags = timelineView ? timelineDragOperationFlagsForTarget(timelineView, drag) : 0;
  if (!flags || !model)
    return Qt::IgnoreAction;
  hideDraggedSegmentViews(!copying(flags), draggingSessionInfo(drag));
  removeTemporaryRow();
  auto track = std::make_shared<VQTrackModel>();
  track->setTimescale(model->timescale());
  tmpTrackController_ = new VQTrackViewController(track, this);
  tmpTrackController_->setConverter(tab_->converter());
  QWidget *canvas = timelineView->canvasView();
  VQTrackView *lane = tmpTrackController_->trackView();
  lane->setParent(canvas);
  const QList<VQTrackView *> &lanes = timelineView->trackViews();
  // QRect::bottom() is one less than the edge, hence the + 1; the 10 is the gap. A lane at 100
  // that is 60 high has its bottom at 159, and the row goes to 170.
  const int top = lanes.isEmpty() ? 0 : lanes.last()->geometry().bottom() + 1 + 10;
  lane->setGeometry(0, top, canvas->width(), int(VQTrackView::defaultHeight));
  lane->show();
  requestThumbnails(drag);
  return actionFor(flags);
}

// The temporary row stays, because the pointer usually leaves the empty space by moving onto it.
void VQTimelineDragDropController::timelineViewDraggingExited(const VQDragInfo &drag) {
  hideDraggedSegmentViews(false, draggingSessionInfo(drag));
  hideInfo();
}

void VQTimelineDragDropController::removeTemporaryRow() {
  if (!tmpTrackController_)
    return;
  // Takes the row off the canvas at once; deleteLater only works when control is back in the event
  // loop.
  if (VQTrackView *lane = tmpTrackController_->trackView())
    lane->setParent(nullptr);
  tmpTrackController_->deleteLater();
  tmpTrackController_ = nullptr;
}

// ---- the drop ----

bool VQTimelineDragDropController::performDrop(DropRequest request) {
  if (!tab_ || !tab_->representedObject())
    return false;
  // Called for its effect: the perform functions read the session from cachedDraggingInfo, which
  // must belong to this drag.
  draggingSessionInfo(request.drag);
  // Used for the immediate and the deferred drop alike, so both are prepared, performed and
  // concluded in the same order. The conclusion also follows a perform that refused.
  auto run = [this](const DropRequest &dropped) {
    prepareTimelineDragOperation();
    // Named before the perform: the rows let go of the moved clips' boxes.
    const QString title = movedClipsTitle(cachedDraggingInfo());
    if (dropped.segmentView)
      performSegmentViewDragOperation(dropped);
    else
      performTrackViewDragOperation(dropped);
    concludeTimelineDragOperation(title);
  };
  if (canDropNow()) {
    run(request);
    return true;
  }
  // The drop waits for the import and keeps its target (the temporary row
  // too) until it runs.
  emit willPerformDrop();
  // The controller may be gone by the time the import ends. The lambda holds a plain this, so it
  // may only run while the guarded pointer is set.
  QPointer<VQTimelineDragDropController> self(this);
  const std::shared_ptr<VQOperation> deferred = VQOperation::create([self, run, request] {
    if (self)
      run(request);
  });
  // Set before the operation is queued, so that it cannot start ahead of the import.
  deferred->addDependency(importDidFinishOp_);
  VQOperationQueue::mainQueue().addOperation(deferred);
  return true;
}

// Empty for a drag with assets or with no clip shown in this tab. Two clips A and B give "Moved 2
// Clips: A B".
QString VQTimelineDragDropController::movedClipsTitle(const VQDragSession &session) const {
  qsizetype shown = 0;
  for (const VQSegmentModelPtr &segment : session.segments)
    shown += viewForSegment(segment) ? 1 : 0;
  if (!session.assets.isEmpty() || shown == 0)
    return {};
  QString title = QString::asprintf("Moved %d Clips:", int(shown));
  // Both values go into one arg call: a percent sign in a clip title is then not taken for a
  // placeholder.
  for (const VQSegmentModelPtr &segment : session.segments)
    title = QStringLiteral("%1 %2").arg(title, segment->title());
  return title;
}

// Each way out of a perform must come through here, or the moved clips stay hidden. An overwrite
// on a box gets here through the lane's perform.
void VQTimelineDragDropController::finishPerform(const VQDragSession &session) {
  hideDraggedSegmentViews(false, session);
  hideInfo();
}

// Works in two halves. First it settles the target, the operation and every refusal without
// touching the model; then it edits: remove the moved clips, clean up transitions, make room,
// insert the copies.
void VQTimelineDragDropController::performSegmentViewDragOperation(const DropRequest &request) {
  VQSegmentView *view = request.segmentView;
  VQSegmentModelPtr target = segmentForView(view);
  const VQTimelineModelPtr model = tab_->representedObject();
  // Looked up again because a deferred drop runs later, and the target may have left its track
  // meanwhile.
  const VQTrackModelPtr track = model && target ? model->trackContainingSegment(target) : nullptr;
  const VQDragSession session = cachedDraggingInfo();
  if (!track) {
    finishPerform(session);
    return;
  }
  const unsigned flags = timelineDragOperationFlagsForTarget(view, request.drag);
  const unsigned op = opOf(flags);
  auto *lane = qobject_cast<VQTrackView *>(view->parentWidget());
  if (op == VQTimelineDragOperationOverwrite) {
    if (lane)
      performTrackViewDragOperation({nullptr, lane, nullptr, inView(request.drag, view, lane)});
    return;
  }
  if (op == VQTimelineDragOperationNone) {
    finishPerform(session);
    return;
  }
  const bool moving = !copying(flags);
  // Moving a clip onto a transition it adjoins is refused, since taking the clip away would pull
  // the transition's neighbour from under the drop.
  if (moving && target->isTransition())
    for (const VQSegmentModelPtr &moved : session.timelineSegments)
      if (track->previousAdjoiningSegment(moved) == target || track->nextAdjoiningSegment(moved) == target) {
        finishPerform(session);
        return;
      }
  qsizetype transitions = 0;
  VQSegmentList list = dropList(session, &transitions);
  const bool onlyTransitions = qsizetype(list.size()) == transitions;
  // Decided before anything moves: a refused drop leaves the dragged
  // transitions where they were.
  if (onlyTransitions) {
    list = filterValidTransitions(list, target, op, track);
    if (list.empty()) {
      poof(tab_->timelineView(), view->mapTo(tab_->timelineView(), request.drag.location));
      finishPerform(session);
      return;
    }
  }
  model->setEditing(true);
  verifyTimescale();
  if (moving)
    removeMovedSegments(session);
  verifySegments(list);
  // Noted before the clean-up, which can remove the target and return null; the list is then
  // inserted at this time with nothing moved.
  const double original = target->bgn();
  target = cleanUpTransitionsNextToTarget(target, op, track);
  const double rate = timescale();
  double length = VQSegmentsFrameDuration(list, rate);
  // Sums the partial transitions at the cut. Inserts with real clips in the list move the later
  // clips by that much less.
  auto partials = [&](double at) {
    double sum = 0;
    for (const VQSegmentModelPtr &partial : track->partialTransitions(list, at, false))
      sum += partial->duration();
    return sum;
  };
  std::vector<std::shared_ptr<VQObject>> result;
  if (!target) {
    result = track->insertSegments(list, original);
  } else if (op == VQTimelineDragOperationReplace) {
    // Read before the shift, so the list goes where the target stood. The later clips move by the
    // difference: 5 s in place of 3 s moves them 2 s back, 2 s in place of 3 s moves them 1 s
    // forward.
    const double t = target->bgn();
    track->moveSegmentsFrom(target, nullptr, length - target->duration());
    if (target->isTransition())
      track->deleteSegment(target);
    else
      track->removeSegment(target, false);
    result = track->insertSegments(list, t);
  } else if (op == VQTimelineDragOperationInsertBefore) {
    const double t = target->bgn();
    if (!onlyTransitions)
      length -= partials(t);
    track->moveSegmentsFrom(target, nullptr, length);
    result = track->insertSegments(list, t);
  } else {
    const double e = target->end();
    if (!onlyTransitions)
      length -= partials(e);
    // The gap behind the target is used up first: 4 s dropped before a gap of 1.5 s moves the next
    // clip 2.5 s, and 1 s moves it not at all. With no next clip there is nothing to move.
    if (const VQSegmentModelPtr next = track->nextSegment(target))
      track->moveSegmentsFrom(next, nullptr, std::max(0.0, length - (next->bgn() - e)));
    result = track->insertSegments(list, e);
  }
  updateDraggedAssets(result);
  finishPerform(session);
}

void VQTimelineDragDropController::performTrackViewDragOperation(const DropRequest &request) {
  VQTrackView *lane = request.trackView;
  const VQTimelineModelPtr model = tab_->representedObject();
  const VQDragSession session = cachedDraggingInfo();
  const bool newTrack = request.temporaryRow != nullptr;
  const VQTrackModelPtr track = newTrack ? request.temporaryRow->track() : trackForView(lane);
  if (!lane || !model || !track || track->isLocked()) {
    finishPerform(session);
    return;
  }
  const unsigned flags = timelineDragOperationFlagsForTarget(lane, request.drag);
  const unsigned op = opOf(flags);
  // Position and time are fixed while the moved clips are still in the model, so they match the
  // last feedback; removing the clips comes later.
  const double x = dragOpLocationForTrackView(lane, request.drag);
  const double t = xToTime(x, lane);
  const double duration = session.duration;
  qsizetype transitions = 0;
  VQSegmentList list = dropList(session, &transitions);
  const bool refused = !positionChanged(lane, request.drag) || !validGapForDrop(lane, x, op) ||
                       (op != VQTimelineDragOperationInsertBefore && op != VQTimelineDragOperationOverwrite) ||
                       (op == VQTimelineDragOperationOverwrite && overwriteHitsLock(track, t, duration));
  // Transitions alone have no clips to join in a lane and end with the fade; the other refusals
  // end silently.
  if (refused || qsizetype(list.size()) == transitions) {
    if (!refused)
      poof(tab_->timelineView(), lane->mapTo(tab_->timelineView(), request.drag.location));
    finishPerform(session);
    return;
  }
  model->setEditing(true);
  verifyTimescale();
  if (track->timescale() == 0)
    track->setTimescale(model->timescale());
  if (!copying(flags))
    removeMovedSegments(session);
  verifySegments(list);
  // The new row becomes a real track only here, after all refusals, and goes behind the existing
  // ones.
  if (newTrack)
    model->insertTrack(track, qsizetype(model->tracks().size()));
  std::vector<std::shared_ptr<VQObject>> result;
  if (op == VQTimelineDragOperationOverwrite) {
    // Only the covered stretch is cleared and later clips keep their times, unlike the insert
    // below.
    track->deleteRangeBgn(t, t + duration);
  } else {
    for (const VQSegmentModelPtr &segment : track->segments())
      if (segment->bgn() > t) {
        // With a drop of 4 s at 10 s, a next clip at 12 s moves by 2 s and one at 15 s stays. One
        // call is enough, since it carries the later clips along.
        track->moveSegmentsFrom(segment, nullptr, std::max(0.0, duration - (segment->bgn() - t)));
        break;
      }
  }
  result = track->insertSegments(list, t);
  updateDraggedAssets(result);
  finishPerform(session);
}

// ---- read-out and preview frames ----

void VQTimelineDragDropController::displayInfo(VQTrackView *lane, const VQDragInfo &drag) {
  if (lane)
    displayInfoAt(lane, dragOpLocationForTrackView(lane, drag), drag);
}

void VQTimelineDragDropController::displayInfoAt(VQTrackView *lane, double x, const VQDragInfo &drag) {
  const double w = dragOpLengthForDrag(drag);
  const double t = xToTime(x, lane);
  const double top = lane->rect().top() + lane->rect().height();
  // The read-out is a child of its lane, so another lane needs a new one, and its difference
  // starts from zero again.
  if (infoView_ && infoView_->parentWidget() != lane)
    hideInfo();
  // Placed left of the start if there is room, otherwise right of the end. For x = 200 it covers
  // 65 to 195; for x = 100 and a length of 50 it starts at 158.
  const QRectF frame(x > 135 ? x - 135 : x + w + 8, top - 50, 130, 36);
  if (!infoView_) {
    infoView_ = VQDragInfoView::createWithFrame(frame, lane);
    infoView_->show();
    // The difference shown counts from where the read-out first appeared, not from where the clip
    // was before the drag.
    initialValue_ = t;
  }
  const double rate = timescale();
  QString value = VQAdditions::timecodeWithTimeInSeconds(t, rate);
  if (t > 0)
    value = QLatin1Char(' ') + value;
  const double delta = t - initialValue_;
  QString change = VQAdditions::timecodeWithTimeInSeconds(delta, rate);
  if (delta > 0)
    change = QLatin1Char('+') + change;
  infoView_->setGeometry(frame.toRect());
  infoView_->setHandleStr(QStringLiteral("Move"));
  infoView_->setValueStr(value);
  infoView_->setDeltaStr(change);
  infoView_->update();
}

void VQTimelineDragDropController::hideInfo() {
  if (!infoView_)
    return;
  infoView_->hide();
  infoView_->deleteLater();
  // Cleared at once although the widget is deleted later, so the next displayInfoAt builds a new
  // one.
  infoView_ = nullptr;
}

// The offset is in frames: 2 s at 25 frames per second with -1 is frame 49, or 1.96 s.
QVariantMap VQTimelineDragDropController::previewInfoForPin(const std::shared_ptr<VQObject> &pin, double seconds,
                                                           qint64 delta) const {
  const double rate = timescale();
  const int64_t frame = vq_time_to_frames(seconds, rate) + delta;
  return {{VQInfoPin, VQVariantFromObject(pin)},
          {VQInfoTimescale, rate},
          {VQInfoTimestamp, vq_time_from_frames(frame, rate)}};
}

// Plays the drop through on a scratch track and asks the document for the frames at both of its
// cuts. The shifts have to follow the perform functions, so a change in one place needs the other.
void VQTimelineDragDropController::sendPreview(const VQTrackModelPtr &track, const VQSegmentModelPtr &target,
                                               unsigned flags, double x, const VQDragSession &session) {
  VQDocumentProtocol *document = tab_ ? tab_->docDelegate() : nullptr;
  const vq_sptr<zi_track> base = track ? track->_track() : nullptr;
  if (!document || !base || session.segments.empty())
    return;
  // An editing copy of the one track: the model is not touched while dragging.
  const vq_sptr<zi_mtrack> scratch = zi_mtrack::create(base);
  const bool moving = !copying(flags);
  std::vector<vq_sptr<zi_object>> dragged;
  for (const VQSegmentModelPtr &segment : session.segments) {
    // A moved clip is taken out first, or the preview would show it at its old and its new place.
    if (moving)
      if (const vq_sptr<zi_clip> clip = clipOf(segment))
        scratch->_remove_clip(clip);
    const VQSegmentModelPtr shown = moving || target ? segment : segment->copy();
    if (const vq_sptr<zi_segment> engine = shown->_segment())
      dragged.push_back(engine);
  }
  // Reads the vector of smart pointers as an array of plain ones, which requires vq_sptr to hold
  // exactly one pointer. The vector keeps the segments alive during the call.
  const vq_sptr<zi_array> array = zi_array::create(reinterpret_cast<zi_object *const *>(dragged.data()), dragged.size());
  const double rate = timescale();
  const double d = vq_time_from_frames(vq_time_to_frames(session.duration, rate), rate);
  const unsigned op = opOf(flags);
  double t0 = 0;
  if (target) {
    const vq_sptr<zi_clip> clip = clipOf(target);
    if (!clip)
      return;
    // Read from the model's target, which the scratch shifts below do not move.
    t0 = op == VQTimelineDragOperationInsertAfter ? target->end() : target->bgn();
    if (op == VQTimelineDragOperationReplace) {
      // Shifted before the removal, because the clip is the reference for what comes after it.
      scratch->_shift_after(clip, d - target->duration());
      scratch->_remove_clip(clip);
    } else if (op == VQTimelineDragOperationInsertBefore) {
      // Shifting after the previous clip moves the target and all behind it; the first clip has no
      // previous one, so the whole track moves.
      if (const vq_sptr<zi_clip> previous = scratch->_previous_clip(clip))
        scratch->_shift_after(previous, d);
      else
        scratch->_shift_all(d);
    } else {
      scratch->_shift_after(clip, d);
    }
  } else {
    const int64_t f0 = vq_time_to_frames(xToTime(x, tab_->timelineView()->canvasView()), rate);
    const int64_t n = vq_time_to_frames(session.duration, rate);
    t0 = vq_time_from_frames(f0, rate);
    if (op == VQTimelineDragOperationOverwrite) {
      scratch->_extract_range(t0, vq_time_from_frames(f0 + n, rate));
    } else {
      for (const VQSegmentModelPtr &segment : track->segments()) {
        if (moving && contains(session.segments, segment))
          continue;
        const int64_t fs = vq_time_to_frames(segment->bgn(), rate);
        if (fs <= f0)
          continue;
        // In frames: 100 dropped at frame 50 with the next clip at 80 have a gap of 30, so the
        // shift is 70. From frame 150 on it is 0.
        const double shift = vq_time_from_frames(std::max<int64_t>(0, n - (fs - f0)), rate);
        const vq_sptr<zi_clip> clip = clipOf(segment);
        if (const vq_sptr<zi_clip> previous = clip ? scratch->_previous_clip(clip) : nullptr)
          scratch->_shift_after(previous, shift);
        else
          scratch->_shift_all(shift);
        break; // as the drop does: the first later clip carries the rest
      }
    }
  }
  scratch->_insert_clips_at_time(array, t0);
  const std::shared_ptr<VQObject> pin = VQObject::newWithObject(scratch->_track());
  const double t1 = t0 + d;
  // Four frames, the last before and the first at each cut. For a drop of 1 s at 2 s and 25 frames
  // per second these are 49, 50, 74 and 75.
  document->documentStateUpdateRequest(QVariantList{previewInfoForPin(pin, t0, -1), previewInfoForPin(pin, t0, 0),
                                                    previewInfoForPin(pin, t1, -1), previewInfoForPin(pin, t1, 0)});
}
