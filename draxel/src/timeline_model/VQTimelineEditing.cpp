// The timeline's side of an editing operation: prepare, one step per drag or
// key press on the track holding the segment (or on the palette), and the
// clean-up of transitions an overwrite left apart.
#include "timeline_model/VQTimelineModel.h"

#include "timeline_model/VQEditFrames.h"
#include "timeline_model/VQEditingOperations.h"
#include "timeline_model/VQEngineReading.h"

#include <QtDebug>

#include <algorithm>
#include <typeinfo>

// The macro turns each identifier into its own text, so renaming a constant also changes the
// string that an operation must carry to be recognised in performEdit.
#define VQ_OPERATION_NAME(name) const QString name = QStringLiteral(#name)
VQ_OPERATION_NAME(VQTimelineEditingOperationOverwriteIn);
VQ_OPERATION_NAME(VQTimelineEditingOperationOverwriteOut);
VQ_OPERATION_NAME(VQTimelineEditingOperationRippleIn);
VQ_OPERATION_NAME(VQTimelineEditingOperationRippleOut);
VQ_OPERATION_NAME(VQTimelineEditingOperationRollIn);
VQ_OPERATION_NAME(VQTimelineEditingOperationRollOut);
VQ_OPERATION_NAME(VQTimelineEditingOperationSlide);
VQ_OPERATION_NAME(VQTimelineEditingOperationSlip);
VQ_OPERATION_NAME(VQTimelineEditingOperationTransitionIn);
VQ_OPERATION_NAME(VQTimelineEditingOperationTransitionOut);
VQ_OPERATION_NAME(VQTimelineEditingOperationTransitionInSolo);
VQ_OPERATION_NAME(VQTimelineEditingOperationTransitionOutSolo);
VQ_OPERATION_NAME(VQTimelineEditingOperationTransitionCut);
#undef VQ_OPERATION_NAME

namespace {

QString describe(const std::shared_ptr<VQObservable> &object) {
  if (!object)
    return QStringLiteral("(null)");
  // typeid reports the object's dynamic type only through a dereferenced polymorphic object;
  // applied to the pointer it would give the declared type.
  const VQObservable &held = *object;
  return QStringLiteral("<%1: %2>")
      .arg(QString::fromLatin1(typeid(held).name()))
      .arg(quintptr(object.get()), 0, 16);
}

} // namespace

// Null comes back, with a warning, both for a missing argument and for one of another type. The
// operation itself must not be null; performEdit checks that first.
VQSegmentModelPtr VQTimelineModel::editedSegment(const std::shared_ptr<VQTimelineEditingInfo> &operation) {
  std::shared_ptr<VQObservable> argument = operation->editingOperationArgument();
  VQSegmentModelPtr segment = std::dynamic_pointer_cast<VQSegmentModel>(argument);
  if (!segment)
    qWarning().noquote() << QStringLiteral("VQSegmentModel required, but opArg is %1 ").arg(describe(argument));
  return segment;
}

// Slide is the one operation that needs setting up on the track. A rate below 1 is only warned
// about and does not stop the edit, and a segment that no track holds needs no preparation.
void VQTimelineModel::prepareEditingOperation(const std::shared_ptr<VQTimelineEditingInfo> &operation) {
  if (!operation)
    return;
  VQSegmentModelPtr segment = std::dynamic_pointer_cast<VQSegmentModel>(operation->editingOperationArgument());
  VQTrackModelPtr track = segment ? trackContainingSegment(segment) : nullptr;
  if (!track)
    return;
  if (timescale_ < 1.0)
    qWarning("warning: timeline has zero fps");
  if (operation->editingOperationName() == VQTimelineEditingOperationSlide)
    track->prepareToSlide(segment);
}

// Does not prepare, so a caller using this entry point calls prepareEditingOperation itself before
// the first step; makeEdit does both.
void VQTimelineModel::performEditingOperation(const std::shared_ptr<VQTimelineEditingInfo> &operation) {
  if (operation)
    performEdit(operation, operation->editingOperationValue());
}

void VQTimelineModel::makeEdit(const std::shared_ptr<VQTimelineEditingInfo> &operation, double value) {
  if (!operation)
    return;
  // Preparation happens on the step whose count is 1, so it runs once per drag as long as the
  // count rises with each step.
  if (operation->editingOperationCount() == 1)
    prepareEditingOperation(operation);
  performEdit(operation, value);
}

void VQTimelineModel::performEdit(const std::shared_ptr<VQTimelineEditingInfo> &operation, double v) {
  if (!operation)
    return;
  VQSegmentModelPtr segment = editedSegment(operation);
  if (!segment)
    return;
  VQTrackModelPtr track = trackContainingSegment(segment);
  if (!track) {
    if (std::find(palette_.begin(), palette_.end(), segment) != palette_.end())
      performPaletteOperation(operation);
    return;
  }
  if (auto d = delegate())
    d->timelineWillPerformEditingOperation(this, operation);
  // Editing stays switched on after this method returns, so that it spans all steps of a drag;
  // concludeEditingOperation switches it off.
  setEditing(true);
  invalidate();
  const QString name = operation->editingOperationName();
  const bool check = checkMediaTimerange_;
  // The chain compares texts, and an unknown name edits no track though the delegate still hears
  // both calls. Overwrites pass false where the ripples, rolls, slide and slip pass the model's
  // media range setting.
  if (name == VQTimelineEditingOperationOverwriteIn)
    track->overwriteIn(segment, v, false);
  else if (name == VQTimelineEditingOperationOverwriteOut)
    track->overwriteOut(segment, v, false);
  else if (name == VQTimelineEditingOperationRippleIn)
    track->rippleIn(segment, v, check);
  else if (name == VQTimelineEditingOperationRippleOut)
    track->rippleOut(segment, v, check);
  else if (name == VQTimelineEditingOperationRollIn)
    track->rollIn(segment, v, check);
  else if (name == VQTimelineEditingOperationRollOut)
    track->rollOut(segment, v, check);
  else if (name == VQTimelineEditingOperationSlide)
    track->slide(segment, v, check);
  else if (name == VQTimelineEditingOperationSlip)
    track->slip(segment, v, check);
  else if (name == VQTimelineEditingOperationTransitionIn)
    symmetricTransitionEdit(track, segment, v, true);
  else if (name == VQTimelineEditingOperationTransitionOut)
    symmetricTransitionEdit(track, segment, v, false);
  else if (name == VQTimelineEditingOperationTransitionInSolo)
    track->transitionRollIn(segment, v);
  else if (name == VQTimelineEditingOperationTransitionOutSolo)
    track->transitionRollOut(segment, v);
  else if (name == VQTimelineEditingOperationTransitionCut)
    track->transitionEditCut(segment, v);
  if (auto d = delegate())
    d->timelineDidPerformEditingOperation(this, operation);
}

// Moves both edges by equal amounts in opposite directions. For a transition from 10 to 14,
// dragging the in edge to 9 gives an end of 14 - (9 - 10) = 15; dragging the out edge to 15 gives
// a start of 10 - (15 - 14) = 9.
void VQTimelineModel::symmetricTransitionEdit(const VQTrackModelPtr &track, const VQSegmentModelPtr &t, double v,
                                              bool drivenByIn) {
  const VQSegmentModelPtr previous = track->previousSegment(t);
  const VQSegmentModelPtr next = track->nextSegment(t);
  const double b = t->bgn(), e = t->end();
  const double newBgn = drivenByIn ? v : b - (v - e);
  const double newEnd = drivenByIn ? e - (v - b) : v;
  const double r = timescale_;
  // The transition draws on the next clip's head and the previous clip's
  // tail; a step reaching beyond either is refused as a whole.
  if (previous && previous->isTrimmable() &&
      VQEditFrame(newEnd, r) > VQEditFrame(previous->end() + previous->tail(), r))
    return;
  // Limits are compared in whole frames, so a difference below one frame cannot refuse a step.
  // With the next clip starting at 12 and a head of 2, a start of 9 is refused because 9 is below
  // 10. A missing neighbour, or one that may extend past its range, sets no limit.
  if (next && next->isTrimmable() && VQEditFrame(newBgn, r) < VQEditFrame(next->bgn() - next->head(), r))
    return;
  // The dragged edge rolls first. Both targets were computed before either roll, so the first call
  // cannot shift the second one's target.
  if (drivenByIn) {
    track->transitionRollIn(t, newBgn);
    track->transitionRollOut(t, newEnd);
  } else {
    track->transitionRollOut(t, newEnd);
    track->transitionRollIn(t, newBgn);
  }
}

// Handles ripple in, ripple out and slip; other names leave the segments alone, yet still
// invalidate the timeline and notify the delegate.
void VQTimelineModel::performPaletteOperation(const std::shared_ptr<VQTimelineEditingInfo> &operation) {
  if (!operation)
    return;
  VQSegmentModelPtr segment = std::dynamic_pointer_cast<VQSegmentModel>(operation->editingOperationArgument());
  if (!segment || std::find(palette_.begin(), palette_.end(), segment) == palette_.end())
    return;
  const QString name = operation->editingOperationName();
  const double value = operation->editingOperationValue();
  if (auto d = delegate())
    d->timelineWillPerformPaletteOperation(this, operation);
  setEditing(true);
  invalidate();
  if (name == VQTimelineEditingOperationRippleIn)
    paletteRippleIn(segment, value);
  else if (name == VQTimelineEditingOperationRippleOut)
    paletteRippleOut(segment, value);
  else if (name == VQTimelineEditingOperationSlip)
    paletteSlip(segment, value);
  if (auto d = delegate())
    d->timelineDidPerformPaletteOperation(this, operation);
}

void VQTimelineModel::paletteRippleIn(const VQSegmentModelPtr &s, double v) {
  const double r = timescale_;
  const VQEditFrames c = VQCommittedFrames(*s, r);
  // Capping at the end keeps the length from going negative. The source in is then counted back
  // from the source out: with end 200, out 150 and target 110, it becomes 150 - (200 - 110) = 60.
  const int64_t target = std::min(VQEditFrame(v, r), c.end);
  // Taken before the setter runs, because the neighbours move by this step's change only. If the
  // last step left the start at 105 and the target is 110, the earlier segments shift by 5 frames.
  const int64_t before = VQEditFrame(s->bgn(), r);
  s->setBgnSample(target, r);
  s->setSrcInSample(VQSatSub(c.out, VQSatSub(c.end, target)), r);
  const auto at = std::find(palette_.begin(), palette_.end(), s);
  if (at != palette_.end() && at != palette_.begin())
    paletteShiftFrom(nullptr, *(at - 1), VQTimeOfFrames(VQSatSub(target, before), r));
}

// Mirror of paletteRippleIn: the start stays put and the segments after this one shift. With start
// 100, source in 50 and target 190, the source out becomes 50 + (190 - 100) = 140.
void VQTimelineModel::paletteRippleOut(const VQSegmentModelPtr &s, double v) {
  const double r = timescale_;
  const VQEditFrames c = VQCommittedFrames(*s, r);
  const int64_t target = std::max(VQEditFrame(v, r), c.bgn);
  const int64_t before = VQEditFrame(s->end(), r);
  s->setEndSample(target, r);
  s->setSrcOutSample(VQSatAdd(c.in, VQSatSub(target, c.bgn)), r);
  const auto at = std::find(palette_.begin(), palette_.end(), s);
  if (at != palette_.end() && at + 1 != palette_.end())
    paletteShiftFrom(*(at + 1), nullptr, VQTimeOfFrames(VQSatSub(target, before), r));
}

// Here the value is an offset, not a position as in the ripples. Both source points move by the
// same number of frames, so the source length and the place in the palette stay unchanged.
void VQTimelineModel::paletteSlip(const VQSegmentModelPtr &s, double d) {
  const double r = timescale_;
  const VQEditFrames c = VQCommittedFrames(*s, r);
  const int64_t frames = VQEditFrame(d, r);
  s->setSrcInSample(VQSatAdd(c.in, frames), r);
  s->setSrcOutSample(VQSatAdd(c.out, frames), r);
}

// Shifts an inclusive run of segments by d seconds. A null a means from the first segment and a
// null b means to the last; a segment not in the palette cancels the whole shift.
void VQTimelineModel::paletteShiftFrom(const VQSegmentModelPtr &a, const VQSegmentModelPtr &b, double d) {
  if (palette_.empty())
    return;
  auto indexOf = [&](const VQSegmentModelPtr &s, qsizetype whenNull) -> qsizetype {
    if (!s)
      return whenNull;
    auto it = std::find(palette_.begin(), palette_.end(), s);
    return it == palette_.end() ? -1 : qsizetype(it - palette_.begin());
  };
  const qsizetype from = indexOf(a, 0);
  const qsizetype to = indexOf(b, qsizetype(palette_.size()) - 1);
  if (from < 0 || to < 0)
    return;
  // Iterates over a copy, since the setters notify observers and one that altered palette_ would
  // otherwise disturb the loop.
  const VQSegmentList list = palette_;
  for (qsizetype i = from; i <= to; ++i) {
    list[size_t(i)]->setBgn(list[size_t(i)]->bgn() + d, timescale_);
    list[size_t(i)]->setEnd(list[size_t(i)]->end() + d, timescale_);
  }
}

// Does nothing for a null segment or one that no track holds.
void VQTimelineModel::removeSegment(const VQSegmentModelPtr &segment, bool ripple) {
  if (VQTrackModelPtr track = segment ? trackContainingSegment(segment) : nullptr)
    track->removeSegment(segment, ripple);
}
