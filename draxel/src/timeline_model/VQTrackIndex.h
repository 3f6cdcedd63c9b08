#pragma once
// The begins and running maximum of ends of a track's segments, rebuilt after
// any member's bgn or end or the list changes. Binary searches over it answer
// as the plain scan of the list does while the begins ascend and no time is NaN.

#include "timeline_model/VQTrackModel.h"

#include <vector>

struct VQTrackModel::Index {
  bool usable = false;
  std::vector<double> begins;
  std::vector<double> maxEnds;
  void rebuild(const VQSegmentList &segments);
  // One past the last segment whose bgn <= t.
  size_t upperBound(double t) const;
  // The first segment that can still reach t (running maximum of ends >= t).
  size_t firstReaching(double t) const;
};
