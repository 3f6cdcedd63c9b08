#pragma once
// The selection lists clicks make, shared by the tab and its palette strip:
// a segment added at the end (moved there when already selected), or taken out.

#include "timeline_model/VQTrackModel.h"

#include <algorithm>
#include <optional>

inline VQSegmentList VQSelectionAppending(VQSegmentList selection, const VQSegmentModelPtr &segment) {
  selection.erase(std::remove(selection.begin(), selection.end(), segment), selection.end());
  selection.push_back(segment);
  return selection;
}

// None when the segment is not selected.
inline std::optional<VQSegmentList> VQSelectionWithout(VQSegmentList selection, const VQSegmentModelPtr &segment) {
  const auto it = std::find(selection.begin(), selection.end(), segment);
  if (!segment || it == selection.end())
    return std::nullopt;
  selection.erase(it);
  return selection;
}
