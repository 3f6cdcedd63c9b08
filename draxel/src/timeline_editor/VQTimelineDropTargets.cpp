// What a drop would do where the pointer is: the operation from the zone of
// the clip under it and the modifier keys, the story checks, where in a
// lane the dropped material starts (overlaps, snapping, frames) and which
// transitions next to the target the drop removes.
#include "timeline_editor/VQTimelineDragDropController.h"
#include "timeline_editor/VQTimeToScreenConverter.h"

#include "clip_view/VQSegmentView.h"
#include "clip_view/VQSegmentViewController.h"
#include "library/VQEngineBridge.h"
#include "timeline_editor/VQTimelineView.h"
#include "timeline_editor/VQTimelineViewController.h"
#include "timeline_editor/VQTrackView.h"
#include "timeline_editor/VQTrackViewController.h"
#include "timeline_model/VQTimelineModel.h"

#include "vqbase/vq_library.h"
#include "vqbase/vq_storynode.h"
#include "vqbase/vq_time.h"
#include "vqtimeline/vq_group.h"

#include <algorithm>
#include <cmath>

namespace {
// An unlisted or empty level gives -1 and so ranks below "Shot", which is 0; "Scene" is 1 and
// "Project" 4.
int storyLevelRank(const QString &level) {
  static const QStringList ranked{QStringLiteral("Shot"), QStringLiteral("Scene"), QStringLiteral("Story Group"),
                                  QStringLiteral("Show"), QStringLiteral("Project")};
  return int(ranked.indexOf(level));
}

// The level of the story group a node's asset holds, if any.
std::optional<QString> storyLevel(const vq_sptr<zi_storynode> &node, const vq_sptr<zi_library> &library) {
  const vq_sptr<zi_asset> asset = node && library && node->_handle() ? library->_asset(node->_handle()) : nullptr;
  const vq_sptr<zi_group> group = asset ? vq_query<zi_group>(asset->_object()) : nullptr;
  if (!group)
    return std::nullopt;
  // A group without a level gives an empty string, not nullopt: it still takes part in the level
  // check, with rank -1. Nullopt means there is no group at all, and that switches the check off.
  return group->_level() ? VQQString(group->_level()) : QString();
}

vq_sptr<zi_storynode> storyNodeOf(const std::shared_ptr<VQObject> &object) {
  return object ? vq_query<zi_storynode>(object->base()) : nullptr;
}

// A null segment is not a plain clip. Callers that accept "nothing there" have to test for null
// themselves, as plainOrNone does in filterValidTransitions.
bool isPlainClip(const VQSegmentModelPtr &segment) { return segment && !segment->isTransition() && !segment->isArc(); }

bool listHoldsSegment(const VQSegmentList &list, const VQSegmentModelPtr &segment) {
  return std::find(list.begin(), list.end(), segment) != list.end();
}
} // namespace

VQSegmentModelPtr VQTimelineDragDropController::segmentForView(const QWidget *view) const {
  const auto *segmentView = qobject_cast<const VQSegmentView *>(view);
  return tab_ && segmentView ? tab_->modelForSegmentView(segmentView) : nullptr;
}

VQSegmentView *VQTimelineDragDropController::viewForSegment(const VQSegmentModelPtr &segment) const {
  return tab_ && segment ? tab_->viewForSegmentModel(segment) : nullptr;
}

VQTrackModelPtr VQTimelineDragDropController::trackForView(const VQTrackView *lane) const {
  if (!tab_ || !lane)
    return nullptr;
  // The temporary row is looked up first because its controller is held here and not in the tab's
  // list until a drop turns its track into a real one.
  if (tmpTrackController_ && tmpTrackController_->trackView() == lane)
    return tmpTrackController_->track();
  for (VQTrackViewController *row : tab_->trackControllers())
    if (row->trackView() == lane)
      return row->track();
  return nullptr;
}

// The time is put on a whole frame, so at 25 frames per second results are multiples of 0.04 s.
// Without a timescale, or when the converter gives no finite number, the raw value goes back
// unrounded.
double VQTimelineDragDropController::xToTime(double x, const QWidget *view) const {
  const double rate = timescale();
  const double seconds = tab_->converter()->xPointToTime(x, view);
  return rate > 0 && std::isfinite(seconds) ? vq_time_from_frames(vq_time_to_frames(seconds, rate), rate) : seconds;
}

double VQTimelineDragDropController::timeToX(double seconds, const QWidget *view) const {
  return tab_->converter()->timeToXPoint(seconds, view);
}

QPointF VQTimelineDragDropController::windowLocation(const VQDragInfo &drag, const QWidget *target) const {
  return target ? target->mapTo(target->window(), drag.location) : drag.location;
}

// The result is one operation plus, with Option held, the copy bit; compare operations only after
// masking with VQTimelineDragOperationMask. The checks run in a fixed order: story nodes first,
// then Command, then the place on the target. The drop calls this again with its own drag info, so
// feedback and drop follow the same rules.
unsigned VQTimelineDragDropController::timelineDragOperationFlagsForTarget(QWidget *target, const VQDragInfo &drag) {
  const VQDragSession session = draggingSessionInfo(drag);
  // One unsuitable story node refuses the whole drag, not just that node.
  for (const std::shared_ptr<VQObject> &node : session.storynodes)
    if (targetIsDescendantOf(node) || targetIsSameLevelOrBelow(node))
      return VQTimelineDragOperationNone;
  const unsigned flags = drag.modifiers & VQModifierOption ? unsigned(VQTimelineDragOperationCopy) : 0u;
  const VQTimelineModelPtr model = tab_ ? tab_->representedObject() : nullptr;
  auto *view = qobject_cast<VQSegmentView *>(target);
  const VQSegmentModelPtr segment = view ? segmentForView(view) : nullptr;
  const VQTrackModelPtr track = segment && model ? model->trackContainingSegment(segment)
                                                 : trackForView(qobject_cast<VQTrackView *>(target));
  // Command is tested before the zones, so an overwrite applies wherever the pointer is on a clip
  // box.
  if (drag.modifiers & VQModifierCommand) {
    // Overwriting never cuts into a locked track or clip.
    const bool locked = (track && track->isLocked()) || (segment && segment->isLocked());
    return locked ? VQTimelineDragOperationNone : flags | VQTimelineDragOperationOverwrite;
  }
  if (view) {
    if (!segment || !model)
      return VQTimelineDragOperationNone;
    const double x = drag.location.x(), w = view->width();
    // On a box 100 wide, x = 10 inserts before, x = 50 replaces and x = 90 inserts after; exactly
    // 20 and 80 still replace.
    if (x < 0.2 * w)
      return segment->isLocked() ? VQTimelineDragOperationNone : flags | VQTimelineDragOperationInsertBefore;
    // The right zone asks for the lock of the track, not of the clip: material can go in behind a
    // locked clip, since only what follows it has to move.
    if (x > 0.8 * w)
      return track && track->isLocked() ? VQTimelineDragOperationNone : flags | VQTimelineDragOperationInsertAfter;
    return segment->isLocked() ? VQTimelineDragOperationNone : flags | VQTimelineDragOperationReplace;
  }
  // On a lane or empty space the operation says nothing about the position;
  // dragOpLocationForTrackView works that out.
  if (qobject_cast<VQTrackView *>(target) || qobject_cast<VQTimelineView *>(target))
    return flags | VQTimelineDragOperationInsertBefore;
  return flags;
}

// Climbs from the timeline's own node through its parents. It is true when the dragged node is the
// own node or one of its ancestors, which would put the timeline inside itself.
bool VQTimelineDragDropController::targetIsDescendantOf(const std::shared_ptr<VQObject> &nodeObject) const {
  const vq_sptr<zi_storynode> node = storyNodeOf(nodeObject);
  const VQTimelineModelPtr model = tab_ ? tab_->representedObject() : nullptr;
  const vq_sptr<zi_library> library = model ? model->library() : nullptr;
  vq_sptr<zi_storynode> walk = model ? model->node() : nullptr;
  if (!node || !walk)
    return false;
  // A damaged library may hold a loop of parents: never more steps than nodes.
  const vq_sptr<zi_array> nodes = library ? library->_nodes() : nullptr;
  // Without a node list the limit is 1, so the own node and its parent are still compared.
  for (uint64_t steps = 0, limit = nodes ? nodes->_count() + 1 : 1; walk && steps <= limit; ++steps) {
    if (walk->_compare(node) == 0)
      return true;
    walk = library && walk->_parent_id() ? library->_node(walk->_parent_id()) : nullptr;
  }
  return false;
}

// True when the timeline's level is the same as the dragged one or lower. A "Scene" timeline (1)
// refuses a "Scene" (1) or a "Show" (3), while a "Show" timeline accepts a "Scene". If either side
// has no group, the check does not object.
bool VQTimelineDragDropController::targetIsSameLevelOrBelow(const std::shared_ptr<VQObject> &nodeObject) const {
  const VQTimelineModelPtr model = tab_ ? tab_->representedObject() : nullptr;
  const vq_sptr<zi_library> library = model ? model->library() : nullptr;
  const auto dragged = storyLevel(storyNodeOf(nodeObject), library);
  const auto own = storyLevel(model ? model->node() : nullptr, library);
  return dragged && own && storyLevelRank(*own) <= storyLevelRank(*dragged);
}

double VQTimelineDragDropController::dragOpLengthForDrag(const VQDragInfo &drag) {
  return tab_ ? tab_->durationToLength(draggingSessionInfo(drag).duration) : 0;
}

namespace {
// The boxes a drag carries are hidden while it lasts; a box without a widget is never one.
bool isDragged(const VQSegmentViewController &box) {
  // The hidden flag is the only mark of a dragged box, and hideDraggedSegmentViews sets it. It has
  // to run before positions are computed, otherwise a moved clip gets in its own way. When
  // copying, the boxes stay visible and count as obstacles.
  const VQSegmentView *view = box.liveView();
  return view && view->isHidden();
}
} // namespace

// Returns the boxes lying wholly inside the dragged span. As a side effect, a box overlapped only
// in part changes dragLocationOffset_, which dragOpLocationForTrackView adds to the pointer
// position.
QList<VQSegmentViewController *> VQTimelineDragDropController::overlappedSegments(VQTrackView *lane,
                                                                                 const VQDragInfo &drag) {
  QList<VQSegmentViewController *> result;
  if (!lane)
    return result;
  const VQDragSession session = draggingSessionInfo(drag);
  // The movement is taken in window coordinates because the drag may have started in another lane.
  const double dx = windowLocation(drag, lane).x() - draggingStartingLocation_.x();
  double x0 = INFINITY, x1 = -INFINITY;
  for (const VQSegmentModelPtr &segment : session.segments)
    if (VQSegmentView *view = viewForSegment(segment)) {
      const QRect frame = VQTrackView::frameOf(*view);
      // The right edge is left plus width, as QRect::right() is one less than that.
      x0 = std::min(x0, double(frame.left()));
      x1 = std::max(x1, double(frame.left() + frame.width()));
    }
  if (std::isfinite(x0)) {
    x0 += dx;
    x1 += dx;
  } else {
    // None of the dragged segments has a box in this tab, as with library material: the span then
    // starts at the pointer and is as long as the drag.
    x0 = drag.location.x();
    x1 = x0 + dragOpLengthForDrag(drag);
  }
  for (VQSegmentViewController *box : lane->boxes()) {
    if (isDragged(*box))
      continue;
    const QRect frame = lane->frameOf(*box);
    const double left = frame.left(), right = left + frame.width();
    // With a span of 100 to 200, a box at 120 to 180 is covered. A box at 60 to 130 sets the
    // offset to 30, which moves the start to its end; one at 180 to 260 sets -20, which moves the
    // end to its start. Once a covered box is found, later partial overlaps leave the offset
    // alone.
    if (x0 < left && right < x1)
      result << box;
    else if (left < x0 && x0 < right && result.isEmpty())
      dragLocationOffset_ = right - x0;
    else if (left < x1 && x1 < right && result.isEmpty())
      dragLocationOffset_ = -(x1 - left);
  }
  return result;
}

// Gives the lane x where the material would start. The order decides: nothing before the lane's
// zero, an overwrite only on a frame, then the edge of a covered box, then snapping to clip ends
// and starts, then time zero, and last the plain position.
double VQTimelineDragDropController::dragOpLocationForTrackView(VQTrackView *lane, const VQDragInfo &drag) {
  if (!tab_ || !lane)
    return 0;
  const unsigned flags = timelineDragOperationFlagsForTarget(lane, drag);
  const double p = drag.location.x();
  // This uses the offset left by an earlier call; the overlappedSegments call below may set a new
  // one, which counts from the next call on.
  const double x = dragLocationOffset_ + p + initialLocationOffset_;
  if (x < 0)
    return 0;
  if ((flags & VQTimelineDragOperationMask) == VQTimelineDragOperationOverwrite)
    return timeToX(xToTime(x, lane), lane); // overwrite lands on a frame, never on a clip
  const VQDragSession session = draggingSessionInfo(drag);
  const double length = tab_->durationToLength(session.duration);
  const QList<VQSegmentViewController *> covered = overlappedSegments(lane, drag);
  // Finds the nearest covered box on each side of the pointer; a box right under it counts for
  // neither. With the pointer at 150, a length of 100 and a covered box at 160, the result is 60,
  // so the material ends where that box starts. The right side wins over the left.
  std::optional<double> firstRight, lastLeft;
  for (VQSegmentViewController *box : covered) {
    const QRect frame = lane->frameOf(*box);
    const double left = frame.left(), right = left + frame.width();
    if (left > p)
      firstRight = std::min(firstRight.value_or(left), left);
    if (right < p)
      lastLeft = std::max(lastLeft.value_or(right), right);
  }
  if (firstRight)
    return *firstRight - length;
  if (lastLeft)
    return *lastLeft;
  const double rate = timescale();
  const int64_t snap = vq_time_to_frames(tab_->lengthToDuration(snapDistance), rate);
  const int64_t start = vq_time_to_frames(xToTime(x, lane), rate);
  const int64_t dropped = vq_time_to_frames(session.duration, rate);
  const VQTrackModelPtr track = trackForView(lane);
  const bool copying = flags & VQTimelineDragOperationCopy;
  static const VQSegmentList none;
  for (const VQSegmentModelPtr &segment : track ? track->segments() : none) {
    const int64_t b = vq_time_to_frames(segment->bgn(), rate), e = vq_time_to_frames(segment->end(), rate);
    // Distances are in whole frames and must be below the snap distance. With a snap of 5, a start
    // at frame 103 goes to a clip end at 100; 100 dropped frames starting at 98 move to 100 when
    // the next clip starts at 200. The first matching clip in track order wins, its end before its
    // start.
    const bool toEnd = std::llabs(e - start) < snap, toStart = std::llabs(b - (start + dropped)) < snap;
    // Only a clip within reach is looked at further: most of a long track never is.
    if (!toEnd && !toStart)
      continue;
    const VQSegmentViewController *box = tab_->controllerForSegment(segment);
    // A moved clip leaves its old place, so its own edges attract nothing. When copying, the
    // original stays and its edges count.
    if ((box && isDragged(*box)) || (!copying && listHoldsSegment(session.segments, segment)))
      continue;
    if (toEnd)
      return timeToX(vq_time_from_frames(e, rate), lane);
    return timeToX(vq_time_from_frames(b - dropped, rate), lane);
  }
  return start < snap ? timeToX(0, lane) : x;
}

// Only the start is tested: it must not lie inside a clip, while a missing gap behind it is made
// by moving later clips. For a clip from frame 100 to 150, starts at 100 and 150 pass and 120
// fails. An overwrite may start anywhere.
bool VQTimelineDragDropController::validGapForDrop(VQTrackView *lane, double x, unsigned op) {
  if (op == VQTimelineDragOperationOverwrite)
    return true;
  if (!lane)
    return false;
  const double rate = timescale();
  const int64_t start = vq_time_to_frames(xToTime(x, lane), rate);
  // The lane's boxes share one offset from the canvas: mapped once, not per box.
  VQTimeToScreenConverter *converter = tab_->converter();
  // If time zero is at 40 on the canvas and 0 in the lane, this is 40, and adding it turns a lane
  // x into a canvas x.
  const double toCanvas = converter->timeToXPoint(0) - timeToX(0, lane);
  auto frameAt = [&](double laneX) { return vq_time_to_frames(converter->xPointToTime(laneX + toCanvas), rate); };
  // Boxes more than a frame away from the start cannot hold it: no times for them.
  const double startX = timeToX(vq_time_from_frames(start, rate), lane);
  // One frame's length plus one unit for box edges that were rounded to whole pixels.
  const double reach = (rate > 0 ? tab_->durationToLength(1 / rate) : 0) + 1;
  for (VQSegmentViewController *box : lane->boxes()) {
    const QRect frame = lane->frameOf(*box);
    if (frame.left() - reach > startX || frame.left() + frame.width() + reach < startX || isDragged(*box))
      continue;
    // Compared in frames, not pixels, so that a rounded box edge does not refuse a start exactly
    // on a cut.
    if (frameAt(frame.left()) < start && start < frameAt(frame.left() + frame.width()))
      return false;
  }
  return true;
}

// Only a drag of one single transition can come out as unchanged: when it is let go over its own
// hidden box. The lane drop then ends without an edit.
bool VQTimelineDragDropController::positionChanged(VQTrackView *lane, const VQDragInfo &drag) {
  const VQDragSession session = draggingSessionInfo(drag);
  if (session.timelineSegments.size() != 1 || !session.timelineSegments.front()->isTransition())
    return true;
  for (VQSegmentViewController *box : lane->boxes())
    if (isDragged(*box) && lane->frameOf(*box).contains(drag.location.toPoint()))
      return false;
  return true;
}

// The flag does more than hide: dropTargetAt and isDragged skip hidden boxes. Whoever hides must
// therefore show the boxes again on exit and after the drop.
void VQTimelineDragDropController::hideDraggedSegmentViews(bool hide, const VQDragSession &session) {
  for (const VQSegmentModelPtr &segment : session.segments)
    if (VQSegmentView *view = viewForSegment(segment))
      view->setHidden(hide);
}

// Removes the transitions that the drop would tear from their clip and returns the segment to
// place the drop against. That can be another one than the target, or null when the removed
// transition had no neighbour there; the caller then uses the start it noted before.
VQSegmentModelPtr VQTimelineDragDropController::cleanUpTransitionsNextToTarget(const VQSegmentModelPtr &target,
                                                                              unsigned op,
                                                                              const VQTrackModelPtr &track) {
  if (!target || !track)
    return target;
  if (!target->isTransition()) {
    const VQSegmentModelPtr before = track->previousAdjoiningSegment(target);
    // With A, a transition and B in a row, replacing B or inserting before it removes the
    // transition; inserting after B leaves it.
    if ((op == VQTimelineDragOperationReplace || op == VQTimelineDragOperationInsertBefore) && before &&
        before->isTransition())
      track->removeSegment(before, false);
    const VQSegmentModelPtr after = track->nextAdjoiningSegment(target);
    if ((op == VQTimelineDragOperationReplace || op == VQTimelineDragOperationInsertAfter) && after &&
        after->isTransition())
      track->removeSegment(after, false);
    return target;
  }
  // "After a transition" becomes "after the clip before it", and "before" becomes "before the clip
  // behind it". The neighbour is fetched while the transition is still in the track. A replaced
  // transition is returned as it is, and the drop deletes it itself.
  VQSegmentModelPtr neighbour;
  if (op == VQTimelineDragOperationInsertAfter)
    neighbour = track->previousSegment(target);
  else if (op == VQTimelineDragOperationInsertBefore)
    neighbour = track->nextSegment(target);
  else
    return target;
  track->removeSegment(target, false);
  return neighbour;
}

// The drop calls this only for a list made of nothing but transitions, so trimming either end
// empties it, and an empty list means the drop is refused. A transition passes only beside a plain
// clip whose other neighbour at that cut is plain too or absent; it never replaces anything.
VQSegmentList VQTimelineDragDropController::filterValidTransitions(VQSegmentList list, const VQSegmentModelPtr &target,
                                                                  unsigned op, const VQTrackModelPtr &track) {
  auto dropLeading = [&] {
    while (!list.empty() && list.front()->isTransition())
      list.erase(list.begin());
  };
  auto dropTrailing = [&] {
    while (!list.empty() && list.back()->isTransition())
      list.pop_back();
  };
  auto plainOrNone = [](const VQSegmentModelPtr &segment) { return !segment || isPlainClip(segment); };
  if (op == VQTimelineDragOperationReplace)
    dropLeading();
  else if (op == VQTimelineDragOperationInsertBefore &&
           !(isPlainClip(target) && track && plainOrNone(track->previousAdjoiningSegment(target))))
    dropLeading();
  else if (op == VQTimelineDragOperationInsertAfter &&
           !(isPlainClip(target) && track && plainOrNone(track->nextAdjoiningSegment(target))))
    dropTrailing();
  return list;
}
