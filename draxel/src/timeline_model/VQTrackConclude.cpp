// The end of an edit on a track: segments left without length go, and the
// list is in time order again (an edge step may move a begin past another's).
#include "timeline_model/VQTrackModel.h"

void VQTrackModel::concludeEditingOperation() {
  VQSegmentList kept;
  kept.reserve(segments_.size());
  for (const VQSegmentModelPtr &segment : segments_) {
    // An inverted segment (end before begin) shows nothing either and would
    // be written to the engine as it is.
    if (segment->end() <= segment->bgn())
      continue;
    kept.push_back(segment);
  }
  setSegmentsIfNeeded(std::move(kept));
}
