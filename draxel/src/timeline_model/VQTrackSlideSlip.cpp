// Slide of a whole segment between its neighbours, slip of the media under a
// segment, and the two edges of a transition.
#include "timeline_model/VQTrackModel.h"

#include "timeline_model/VQEditFrames.h"
#include "timeline_model/VQEngineReading.h"

#include <algorithm>

// Measures how far the segment may move and stores that range in deltaMin and deltaMax, with the
// edges of the segment and its neighbours. slide works from these values, so this has to run first
// for the same segment. Take a segment at 40 to 60 between clips at 0 to 40 and 60 to 100: if the
// previous clip's media ends at 55 and the next one's starts at 50, the range is -10 to 15.
void VQTrackModel::prepareToSlide(const VQSegmentModelPtr &s) {
  const OperationHold hold(*this);
  if (!s)
    return;
  const double r = timescale_;
  const int64_t sb = VQEditFrame(s->bgn(), r);
  const int64_t se = VQEditFrame(s->end(), r);
  deltaMin = 0;
  deltaMax = VQNoFrameLimitMax;
  segment_bgn = s->bgn();
  segment_end = s->end();
  const qsizetype at = indexOf(s);
  if (at == 0) {
    deltaMin = VQSatSub(0, sb);
  } else if (VQSegmentModelPtr p = previousSegment(s)) {
    const VQEditFrames pf = VQCurrentFrames(*p, r);
    prev_bgn = pf.bgn;
    prev_end = pf.end;
    prev_in = pf.in;
    // Across a gap the previous clip stays as it is and bounds the move. Where it touches, it is
    // trimmed instead: down to nothing one way, out to the end of its media the other way.
    if (prev_end < sb) {
      deltaMin = prev_end - sb;
    } else {
      deltaMin = VQSatSub(prev_bgn, sb);
      deltaMax = VQSatSub(mediaEndFrame(*p, r), prev_end);
    }
  }
  if (VQSegmentModelPtr n = nextSegment(s)) {
    const VQEditFrames nf = VQCurrentFrames(*n, r);
    next_bgn = nf.bgn;
    next_end = nf.end;
    next_out = nf.out;
    if (se < next_bgn) {
      deltaMax = std::min<int64_t>(deltaMax, VQSatSub(next_bgn, se));
    } else {
      deltaMax = std::min<int64_t>(deltaMax, VQSatSub(next_end, se));
      deltaMin = std::max<int64_t>(deltaMin, VQSatSub(mediaStartFrame(*n, r), next_bgn));
    }
  }
}

// v is the wanted begin time. Each step starts from the edges stored by prepareToSlide, not from
// where the last step left them, so the steps of a drag do not add up.
void VQTrackModel::slide(const VQSegmentModelPtr &s, double v, bool) {
  const OperationHold hold(*this);
  if (!s)
    return;
  const double r = timescale_;
  const int64_t sb = VQEditFrame(segment_bgn, r);
  const int64_t se = VQEditFrame(segment_end, r);
  int64_t d = VQEditFrame(v - segment_bgn, r);
  d = std::max<int64_t>(d, deltaMin);
  // Applied last, so the upper limit wins should the two cross.
  d = std::min<int64_t>(d, deltaMax);
  const int64_t nb = VQSatAdd(sb, d);
  const int64_t ne = VQSatAdd(se, d);
  if (VQSegmentModelPtr p = previousSegment(s); p && sb <= prev_end)
    VQWriteEnd(*p, nb, VQSatSub(VQSatAdd(prev_in, nb), prev_bgn), r);
  // The next clip keeps its end and out point, and its in point is counted back from them: with
  // out 80, end 100 and a new begin of 65, it becomes 80 - 35 = 45.
  if (VQSegmentModelPtr n = nextSegment(s); n && se >= next_bgn)
    VQWriteBgn(*n, ne, VQSatSub(next_out, VQSatSub(next_end, ne)), r);
  // Both edges move together, so the segment keeps its length and media.
  s->setBgnSample(nb, r);
  s->setEndSample(ne, r);
}

void VQTrackModel::slip(const VQSegmentModelPtr &s, double v, bool checkRange) {
  const OperationHold hold(*this);
  if (!s)
    return;
  const double r = timescale_;
  const VQEditFrames c = VQCommittedFrames(*s, r);
  vq_sptr<zi_segment> committed = s->_segment();
  // With a committed segment v is the wanted in point; without one it is the offset itself.
  int64_t d = VQEditFrame(committed ? v - committed->_src_in() : v, r);
  if (checkRange) {
    if (s->mediaEnd() > s->mediaBgn()) {
      d = std::max(d, VQSatSub(VQEditFrame(s->mediaBgn(), r), c.in));
      // Committed source 10 to 30 in media 0 to 50, asked for an in point of 45: the offset 35 is
      // cut to 50 - 30 = 20, giving 30 to 50.
      d = std::min(d, VQSatSub(VQEditFrame(s->mediaEnd(), r), c.out));
    } else {
      d = std::max(d, VQSatSub(0, c.in));
    }
  }
  s->setSrcInSample(VQSatAdd(c.in, d), r);
  s->setSrcOutSample(VQSatAdd(c.out, d), r);
}

void VQTrackModel::transitionRollIn(const VQSegmentModelPtr &t, double v) {
  const OperationHold hold(*this);
  if (!t)
    return;
  const double r = timescale_;
  int64_t n = std::min(VQEditFrame(v, r), VQEditFrame(t->end(), r));
  const int64_t cut = transitionCutFrame(*t, r);
  if (cut >= 0)
    n = std::min(n, cut);
  const int64_t b = VQCommittedFrames(*t, r).bgn;
  const VQSegmentModelPtr p = previousSegment(t);
  if (p) {
    const VQEditFrames pc = VQCommittedFrames(*p, r);
    const bool touched = pc.end == b;
    // The order of these limits matters, since a later one overrides an earlier one when both
    // cannot hold.
    if (touched) {
      n = std::min(n, mediaEndFrame(*p, r));
      n = std::max(n, pc.bgn);
      if (p->isTrimmable())
        n = std::min(n, VQEditFrame(p->end() + p->tail(), r));
      const VQSegmentModelPtr next = nextSegment(t);
      if (next && next->isTrimmable() && VQCommittedFrames(*next, r).bgn == VQEditFrame(t->end(), r))
        n = std::max(n, VQEditFrame(next->bgn() - next->head(), r));
    } else if (pc.end < b) {
      n = std::max(n, pc.end);
    }
  }
  // Later limits may cross the first; the begin still stops at the end.
  n = std::min(n, VQEditFrame(t->end(), r));
  if (p) {
    const VQEditFrames pc = VQCommittedFrames(*p, r);
    const bool touched = pc.end == b;
    if (n > pc.bgn) {
      if (touched || n < pc.end)
        VQWriteEnd(*p, n, VQSatAdd(VQSatSub(pc.in, pc.bgn), n), r);
    } else {
      VQWriteEnd(*p, pc.bgn, pc.in, r);
    }
  }
  const double bgnBefore = t->bgn();
  t->setBgnSample(n, r);
  // The cut is stored as an offset from the begin, so it has to change by as much as the begin
  // moved. A begin going from 50 to 45 turns an offset of 10 into 15, and the cut stays at 60.
  adjustCutPoint(t, bgnBefore - VQTimeOfFrames(n, r));
}

void VQTrackModel::transitionRollOut(const VQSegmentModelPtr &t, double v) {
  const OperationHold hold(*this);
  if (!t)
    return;
  const double r = timescale_;
  int64_t n = std::max(VQEditFrame(v, r), VQEditFrame(t->bgn(), r));
  const int64_t cut = transitionCutFrame(*t, r);
  if (cut >= 0)
    n = std::max(n, cut);
  const int64_t e = VQCommittedFrames(*t, r).end;
  const VQSegmentModelPtr next = nextSegment(t);
  if (next) {
    const VQEditFrames nc = VQCommittedFrames(*next, r);
    const bool touched = e == nc.bgn;
    if (touched) {
      n = std::max(n, mediaStartFrame(*next, r));
      n = std::min(n, nc.end);
      const VQSegmentModelPtr p = previousSegment(t);
      if (p && p->isTrimmable() && VQCommittedFrames(*p, r).end == VQEditFrame(t->bgn(), r))
        n = std::min(n, VQEditFrame(p->end() + p->tail(), r));
      if (next->isTrimmable())
        n = std::max(n, VQEditFrame(next->bgn() - next->head(), r));
    } else if (e < nc.bgn) {
      n = std::min(n, nc.bgn);
    }
  }
  // The tail limit above may have pulled the end before the begin.
  n = std::max(n, VQEditFrame(t->bgn(), r));
  if (next) {
    const VQEditFrames nc = VQCommittedFrames(*next, r);
    const bool touched = e == nc.bgn;
    if (n < nc.end) {
      if (touched || nc.bgn < n)
        VQWriteBgn(*next, n, VQSatSub(nc.out, VQSatSub(nc.end, n)), r);
    } else {
      VQWriteBgn(*next, nc.end, nc.out, r);
    }
  }
  // No cut adjustment is needed here: the offset counts from the begin, which has not moved.
  t->setEndSample(n, r);
}
