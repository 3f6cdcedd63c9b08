/*
 * Frame arithmetic for edits, kept in integers so that repeated steps gather no rounding error.
 * Committed frames come from the engine segment and current ones from the model, which an edit may
 * already have changed. The media limits are worked out from the committed frames, so writing new
 * edges to the model does not shift them; the write functions then put the chosen frames into the
 * model.
 */
#include "timeline_model/VQEditFrames.h"

#include "timeline_model/VQEngineReading.h"

#include <cmath>

// A sum overflows only when both terms have the same sign, so the sign of b tells which limit was
// passed.
int64_t VQSatAdd(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r))
    return b > 0 ? VQNoFrameLimitMax : VQNoFrameLimitMin;
  return r;
}

int64_t VQSatSub(int64_t a, int64_t b) {
  int64_t r;
  // Taking away a negative b can only overflow upwards, hence the test opposite to the one in
  // VQSatAdd.
  if (__builtin_sub_overflow(a, b, &r))
    return b < 0 ? VQNoFrameLimitMax : VQNoFrameLimitMin;
  return r;
}

int64_t VQEditFrame(double t, double rate) {
  // 2^60 frames: far beyond any media, yet sums of a few stay in range.
  constexpr double kFar = 1152921504606846976.0;
  const double x = t * VQGridRate(rate);
  // NaN fails both range checks below and would otherwise reach the integer conversion.
  if (std::isnan(x))
    return 0;
  if (x >= kFar)
    return int64_t(kFar);
  if (x <= -kFar)
    return -int64_t(kFar);
  return VQFramesOfTime(t, rate);
}

VQEditFrames VQCommittedFrames(const VQSegmentModel &segment, double rate) {
  VQEditFrames f;
  if (vq_sptr<zi_segment> s = segment._segment()) {
    f.bgn = VQEditFrame(s->_begin(), rate);
    f.end = VQEditFrame(s->_end(), rate);
    f.in = VQEditFrame(s->_src_in(), rate);
    f.out = VQEditFrame(s->_src_out(), rate);
  }
  return f;
}

VQEditFrames VQCurrentFrames(const VQSegmentModel &segment, double rate) {
  return {VQEditFrame(segment.bgn(), rate), VQEditFrame(segment.end(), rate), VQEditFrame(segment.srcIn(), rate),
          VQEditFrame(segment.srcOut(), rate)};
}

int64_t mediaStartFrame(const VQSegmentModel &segment, double rate) {
  const VQEditFrames c = VQCommittedFrames(segment, rate);
  // The track frame of media time 0: with end 100 and out 60 it is 40, so media beginning at frame
  // 10 starts at track frame 50.
  const int64_t held = VQSatSub(c.end, c.out);
  if (segment.mediaEnd() > segment.mediaBgn())
    return VQSatAdd(held, VQEditFrame(segment.mediaBgn(), rate));
  return held;
}

int64_t mediaEndFrame(const VQSegmentModel &segment, double rate) {
  if (segment.canExtendPastRange() || !(segment.mediaEnd() > segment.mediaBgn()))
    return VQNoFrameLimitMax;
  // With begin 40 and in 10, media time 0 lies at track frame 30, so media ending at frame 90 ends
  // at track frame 120.
  const VQEditFrames c = VQCommittedFrames(segment, rate);
  return VQSatAdd(VQSatSub(c.bgn, c.in), VQEditFrame(segment.mediaEnd(), rate));
}

int64_t transitionCutFrame(const VQSegmentModel &segment, double rate) {
  const QVariantMap info = segment.transitionInfo();
  if (info.isEmpty())
    return -1;
  const int type = info.value(QStringLiteral("transition-type")).toInt();
  if (type == 2 || type == 3)
    return -1;
  // The cut point counts from the segment's current begin: 2 s plus 0.5 s at 24 frames per second
  // is frame 60.
  return VQEditFrame(segment.bgn() + info.value(QStringLiteral("cut-point")).toDouble(), rate);
}

int64_t VQWriteBgn(VQSegmentModel &segment, int64_t bgn, int64_t srcIn, double rate) {
  const int64_t end = VQEditFrame(segment.end(), rate);
  // With the end at 100, a begin of 110 and source in of 30 become 100 and 20: both step back by
  // the 10 frames of excess.
  if (bgn > end) {
    srcIn = VQSatSub(srcIn, VQSatSub(bgn, end));
    bgn = end;
  }
  // Unchanged values are not written again: an edit passes over thousands.
  if (!(segment.bgn() == VQTimeOfFrames(bgn, rate)))
    segment.setBgnSample(bgn, rate);
  // Compared as exact times, not frames: a value slightly off the grid is still rewritten onto it,
  // and so is NaN.
  if (!(segment.srcIn() == VQTimeOfFrames(srcIn, rate)))
    segment.setSrcInSample(srcIn, rate);
  return bgn;
}

int64_t VQWriteEnd(VQSegmentModel &segment, int64_t end, int64_t srcOut, double rate) {
  const int64_t bgn = VQEditFrame(segment.bgn(), rate);
  // With the begin at 100, an end of 90 and source out of 50 become 100 and 60.
  if (end < bgn) {
    srcOut = VQSatAdd(srcOut, VQSatSub(bgn, end));
    end = bgn;
  }
  if (!(segment.end() == VQTimeOfFrames(end, rate)))
    segment.setEndSample(end, rate);
  if (!(segment.srcOut() == VQTimeOfFrames(srcOut, rate)))
    segment.setSrcOutSample(srcOut, rate);
  return end;
}
