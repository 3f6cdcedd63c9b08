#pragma once
// Whole-frame arithmetic of the editing operations: frames of a time at a
// track's rate, a segment's committed and current frames, and the limits
// that the media and the transitions put on an edge. The limits use the
// largest and smallest 64-bit integers for "none", so sums saturate.

#include "timeline_model/VQSegmentModel.h"

#include <cstdint>
#include <limits>

inline constexpr int64_t VQNoFrameLimitMax = std::numeric_limits<int64_t>::max();
inline constexpr int64_t VQNoFrameLimitMin = std::numeric_limits<int64_t>::min();

int64_t VQSatAdd(int64_t a, int64_t b);
int64_t VQSatSub(int64_t a, int64_t b);

// The nearest frame of t; NaN gives frame 0 and times beyond the 64-bit
// range stop at a far frame, so a wild drag value cannot overflow a sum.
int64_t VQEditFrame(double t, double rate);

struct VQEditFrames {
  int64_t bgn = 0, end = 0, in = 0, out = 0;
};
// The engine segment the model mirrors; all 0 without one.
VQEditFrames VQCommittedFrames(const VQSegmentModel &segment, double rate);
VQEditFrames VQCurrentFrames(const VQSegmentModel &segment, double rate);

// Track frame where the media starts with the committed out point held.
int64_t mediaStartFrame(const VQSegmentModel &segment, double rate);
// Track frame where the media ends with the committed in point held; no limit
// for a segment that can extend past its range or has an empty media range.
int64_t mediaEndFrame(const VQSegmentModel &segment, double rate);
// Frame of a two-sided transition's cut; -1 for a fade or a non-transition.
int64_t transitionCutFrame(const VQSegmentModel &segment, double rate);

// Writes that never leave an edge beyond the other edge of its segment: the
// edge stops there and the source point moves with it by the same frames.
// Both answer the frame written.
int64_t VQWriteBgn(VQSegmentModel &segment, int64_t bgn, int64_t srcIn, double rate);
int64_t VQWriteEnd(VQSegmentModel &segment, int64_t end, int64_t srcOut, double rate);
