// The end of an editing operation: clean-up, zero-length segments dropped,
// one commit, and the delegate told.
#include "timeline_model/VQTimelineModel.h"

void VQTimelineModel::concludeEditingOperation(const std::shared_ptr<VQTimelineEditingInfo> &operation) {
  setEditing(true);
  finishEdit(operation);
  const VQTrackList list = tracks_;
  for (const VQTrackModelPtr &track : list)
    track->concludeEditingOperation();
  commitBase();
  setEditing(false);
  if (auto d = delegate())
    d->timelineDidConcludeEditingOperation(this, operation);
}
