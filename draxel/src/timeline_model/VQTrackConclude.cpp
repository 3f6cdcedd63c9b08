// The end of an edit on a track: segments left without length go.
#include "timeline_model/VQTrackModel.h"

void VQTrackModel::concludeEditingOperation() {
  VQSegmentList kept;
  kept.reserve(segments_.size());
  bool dropped = false;
  for (const VQSegmentModelPtr &segment : segments_) {
    // An inverted segment (end before begin) shows nothing either and would
    // be written to the engine as it is.
    if (segment->end() <= segment->bgn()) {
      dropped = true;
      continue;
    }
    kept.push_back(segment);
  }
  if (dropped)
    setSegmentsIfNeeded(std::move(kept));
}
