// Clean-up after an operation, before the tracks conclude: a transition an
// overwrite left apart from its clip goes, unless it is a fade on the far side.
#include "timeline_model/VQTimelineModel.h"

#include "timeline_model/VQEditingOperations.h"

void VQTimelineModel::finishEdit(const std::shared_ptr<VQTimelineEditingInfo> &operation) {
  if (!operation)
    return;
  // Only an overwrite leaves a transition apart. Commands, razor cuts and
  // drops conclude with an info that names no operation and no segment.
  const QString name = operation->editingOperationName();
  if (name != VQTimelineEditingOperationOverwriteOut && name != VQTimelineEditingOperationOverwriteIn)
    return;
  VQSegmentModelPtr segment = editedSegment(operation);
  if (!segment)
    return;
  VQTrackModelPtr track = trackContainingSegment(segment);
  if (!track)
    return;
  auto typeOf = [](const VQSegmentModelPtr &s) {
    return s->transitionInfo().value(QStringLiteral("transition-type")).toInt();
  };
  if (name == VQTimelineEditingOperationOverwriteOut) {
    VQSegmentModelPtr next = track->nextSegment(segment);
    if (next && next->isTransition() && next->bgn() > segment->end() && typeOf(next) != 2)
      track->removeSegment(next, false);
  } else if (name == VQTimelineEditingOperationOverwriteIn) {
    VQSegmentModelPtr previous = track->previousSegment(segment);
    if (previous && previous->isTransition() && segment->bgn() > previous->end() && typeOf(previous) != 3)
      track->removeSegment(previous, false);
  }
}

