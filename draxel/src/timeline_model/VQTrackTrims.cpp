// Overwrite, ripple and roll of one edge of a segment, and the cut point of a
// transition. A step reads the committed engine segments, so a drag can go
// back and give a neighbour its committed length again.
#include "timeline_model/VQTrackModel.h"

#include "timeline_model/VQTransitionNodes.h"
#include "nodes/VQNode.h"
#include "timeline_model/VQEditFrames.h"
#include "timeline_model/VQEngineReading.h"

#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_transition.h"

#include <algorithm>
#include <cmath>

// Moves the begin and trims whatever lies before it. With transition set it works from the current
// edges, ignores the media limit and leaves uncovered neighbours alone. Otherwise it works from
// the committed edges and restores neighbours the edge has moved off.
void VQTrackModel::overwriteIn(const VQSegmentModelPtr &s, double v, bool transition) {
  const OperationHold hold(*this);
  if (!s)
    return;
  const double r = timescale_;
  const VQEditFrames c = transition ? VQCurrentFrames(*s, r) : VQCommittedFrames(*s, r);
  int64_t n = std::min(VQEditFrame(v, r), c.end);
  if (!transition)
    n = std::max(n, mediaStartFrame(*s, r));
  if (VQSegmentModelPtr p = previousSegment(s)) {
    const int64_t cut = transitionCutFrame(*p, r);
    // A negative value means there is no cut. An edge may cover a preceding transition up to its
    // cut but not past it.
    if (cut >= 0)
      n = std::max(n, cut);
  }
  // The out point stays, so the in point follows the begin: committed 50 to 100 with source 20 to
  // 70 and a new begin of 30 gives 70 - 100 + 30 = 0.
  n = VQWriteBgn(*s, n, VQSatAdd(VQSatSub(c.out, c.end), n), r);
  for (qsizetype i = indexOf(s) - 1; i >= 0; --i) {
    VQSegmentModel &q = *segments_[size_t(i)];
    const VQEditFrames qc = VQCommittedFrames(q, r);
    const VQEditFrames qf = transition ? VQCurrentFrames(q, r) : qc;
    // A fully covered segment shrinks to zero length at its own begin but stays in the list. If
    // the begin goes from 50 to 30, a neighbour at 0 to 50 ends at 30; dragged on to 60, the last
    // branch gives it back its end of 50.
    if (n <= qf.bgn)
      VQWriteEnd(q, qf.bgn, qf.in, r);
    else if (n < qf.end)
      VQWriteEnd(q, n, VQSatAdd(qf.in, n - qf.bgn), r);
    else if (!transition)
      VQWriteEnd(q, qc.end, qc.out, r);
  }
}

void VQTrackModel::overwriteOut(const VQSegmentModelPtr &s, double v, bool transition) {
  const OperationHold hold(*this);
  if (!s)
    return;
  const double r = timescale_;
  const VQEditFrames c = transition ? VQCurrentFrames(*s, r) : VQCommittedFrames(*s, r);
  int64_t n = std::max(VQEditFrame(v, r), c.bgn);
  if (!transition)
    n = std::min(n, mediaEndFrame(*s, r));
  const VQSegmentModelPtr next = nextSegment(s);
  // Noted before the write below changes the end of s.
  const bool adjoined = next && s->end() == next->bgn();
  if (next) {
    const int64_t cut = transitionCutFrame(*next, r);
    if (cut >= 0)
      n = std::min(n, cut);
  }
  const double endBefore = s->end();
  n = VQWriteEnd(*s, n, VQSatAdd(VQSatSub(c.out, c.end), n), r);
  const qsizetype at = indexOf(s);
  // A segment that is not in the track has index -1; starting at the size then skips the loop
  // instead of trimming from the first segment on.
  for (qsizetype i = at < 0 ? qsizetype(segments_.size()) : at + 1; i < qsizetype(segments_.size()); ++i) {
    VQSegmentModel &q = *segments_[size_t(i)];
    const VQEditFrames qc = VQCommittedFrames(q, r);
    const VQEditFrames qf = transition ? VQCurrentFrames(q, r) : qc;
    if (n >= qf.end)
      VQWriteBgn(q, qf.end, qf.out, r);
    else if (qf.bgn < n)
      VQWriteBgn(q, n, VQSatSub(qf.out, qf.end - n), r);
    else if (!transition)
      VQWriteBgn(q, qc.bgn, qc.in, r);
  }
  if (adjoined) {
    VQSegmentModelPtr now = nextAdjoiningSegment(s);
    // The loop has moved the transition's begin to n, so its cut offset must change by the
    // opposite amount. A begin going from 60 to 65 turns an offset of 10 into 5, and the cut stays
    // at 70.
    if (now && now->isTransition())
      adjustCutPoint(now, endBefore - VQTimeOfFrames(n, r));
  }
}

// Trims the begin and moves everything before it by the same amount, so those clips stay attached
// and later ones keep their place.
void VQTrackModel::rippleIn(const VQSegmentModelPtr &s, double v, bool checkRange) {
  const OperationHold hold(*this);
  if (!s)
    return;
  const double r = timescale_;
  const VQEditFrames c = VQCommittedFrames(*s, r);
  const int64_t current = VQEditFrame(s->bgn(), r);
  const int64_t f0 = segments_.empty() ? 0 : VQCommittedFrames(*segments_.front(), r).bgn;
  int64_t n = std::min(VQEditFrame(v, r), c.end);
  int64_t d = VQSatSub(n, c.bgn);
  // The first segment moves along and must not pass frame 0: if it begins at 10, a move of -25 is
  // cut to -10.
  if (VQSatAdd(f0, d) < 0)
    d = VQSatSub(0, f0);
  n = VQSatAdd(c.bgn, d);
  if (checkRange)
    n = std::max(n, mediaStartFrame(*s, r));
  n = s->clampRippleIn(n, r);
  n = VQWriteBgn(*s, n, VQSatAdd(VQSatSub(c.out, c.end), n), r);
  const qsizetype at = indexOf(s);
  // The shift is measured from the current begin, not the committed one, because earlier steps of
  // the drag have already moved the other clips. Committed 50, now 45 and going to 40 shifts them
  // by -5.
  if (at > 0)
    _shiftFrom(nullptr, segments_[size_t(at) - 1], VQTimeOfFrames(VQSatSub(n, current), r));
}

// Trims the end and moves all later segments by the change since the last step. The in point stays
// and the out point follows the end.
void VQTrackModel::rippleOut(const VQSegmentModelPtr &s, double v, bool checkRange) {
  const OperationHold hold(*this);
  if (!s)
    return;
  const double r = timescale_;
  const VQEditFrames c = VQCommittedFrames(*s, r);
  const int64_t current = VQEditFrame(s->end(), r);
  int64_t n = std::max(VQEditFrame(v, r), c.bgn);
  if (checkRange)
    n = std::min(n, mediaEndFrame(*s, r));
  n = s->clampRippleOut(n, r);
  n = VQWriteEnd(*s, n, VQSatAdd(VQSatSub(c.in, c.bgn), n), r);
  const qsizetype at = indexOf(s);
  if (at >= 0 && size_t(at) + 1 < segments_.size())
    _shiftFrom(segments_[size_t(at) + 1], nullptr, VQTimeOfFrames(VQSatSub(n, current), r));
}

// Moves the begin together with the end of a segment that touched it when committed, so one grows
// as the other shrinks.
void VQTrackModel::rollIn(const VQSegmentModelPtr &s, double v, bool checkRange) {
  const OperationHold hold(*this);
  if (!s)
    return;
  const double r = timescale_;
  const VQEditFrames c = VQCommittedFrames(*s, r);
  int64_t n = std::min(VQEditFrame(v, r), VQEditFrame(s->end(), r));
  if (checkRange) {
    n = std::max(n, mediaStartFrame(*s, r));
    const VQSegmentModelPtr p = previousSegment(s);
    if (p && VQCommittedFrames(*p, r).end == c.bgn) {
      n = std::min(n, mediaEndFrame(*p, r));
      const int64_t cut = transitionCutFrame(*p, r);
      if (cut >= 0) {
        // A preceding transition can stretch only as far as the spare tail of the clip before it,
        // and must not end before its cut. The cut is applied last and wins.
        n = std::min(n, transitionMaxEnd(p, r));
        n = std::max(n, cut);
      }
    }
  }
  n = VQWriteBgn(*s, n, VQSatAdd(VQSatSub(c.in, c.bgn), n), r);
  for (qsizetype i = indexOf(s) - 1; i >= 0; --i) {
    VQSegmentModel &q = *segments_[size_t(i)];
    const VQEditFrames qc = VQCommittedFrames(q, r);
    if (n <= qc.bgn)
      VQWriteEnd(q, qc.bgn, qc.in, r);
    else if (n < qc.end || qc.end == c.bgn)
      VQWriteEnd(q, n, VQSatAdd(qc.in, n - qc.bgn), r);
    else
      VQWriteEnd(q, qc.end, qc.out, r);
  }
}

void VQTrackModel::rollOut(const VQSegmentModelPtr &s, double v, bool checkRange) {
  const OperationHold hold(*this);
  if (!s)
    return;
  const double r = timescale_;
  const VQEditFrames c = VQCommittedFrames(*s, r);
  int64_t n = std::max(VQEditFrame(v, r), VQEditFrame(s->bgn(), r));
  if (checkRange) {
    n = std::min(n, mediaEndFrame(*s, r));
    const VQSegmentModelPtr next = nextSegment(s);
    if (next && VQCommittedFrames(*next, r).bgn == c.end) {
      // A plain clip limits the edge by its media. A transition limits it by its cut and by the
      // spare head of the clip after it.
      const int64_t cut = next->isTransition() ? transitionCutFrame(*next, r) : -1;
      if (!next->isTransition()) {
        n = std::max(n, mediaStartFrame(*next, r));
      } else if (cut >= 0) {
        n = std::max(n, transitionMinBgn(next, r));
        n = std::min(n, cut);
      }
    }
  }
  const double endBefore = s->end();
  n = VQWriteEnd(*s, n, VQSatAdd(VQSatSub(c.out, c.end), n), r);
  const qsizetype at = indexOf(s);
  for (qsizetype i = at < 0 ? qsizetype(segments_.size()) : at + 1; i < qsizetype(segments_.size()); ++i) {
    VQSegmentModel &q = *segments_[size_t(i)];
    const VQEditFrames qc = VQCommittedFrames(q, r);
    if (n >= qc.end)
      VQWriteBgn(q, qc.end, qc.out, r);
    else if (qc.bgn < n || qc.bgn == c.end)
      VQWriteBgn(q, n, VQSatSub(qc.out, qc.end - n), r);
    else
      VQWriteBgn(q, qc.bgn, qc.in, r);
  }
  VQSegmentModelPtr now = nextAdjoiningSegment(s);
  if (now && now->isTransition())
    adjustCutPoint(now, endBefore - VQTimeOfFrames(n, r));
}

// Earliest begin at which the clip after the transition still has media to show. Without such a
// clip the result sets no limit.
int64_t VQTrackModel::transitionMinBgn(const VQSegmentModelPtr &t, double rate) const {
  VQSegmentModelPtr next = t && t->isTransition() ? nextAdjoiningSegment(t) : nullptr;
  if (!next)
    return VQNoFrameLimitMin;
  return VQEditFrame(next->bgn() - next->head(), rate);
}

int64_t VQTrackModel::transitionMaxEnd(const VQSegmentModelPtr &t, double rate) const {
  VQSegmentModelPtr previous = t && t->isTransition() ? previousAdjoiningSegment(t) : nullptr;
  if (!previous)
    return VQNoFrameLimitMax;
  return VQEditFrame(previous->end() + previous->tail(), rate);
}

// v is a time on the timeline, stored as an offset from the begin. The change is based on the
// committed graph and goes into a new clip set on the model, so the committed clip is not edited.
void VQTrackModel::transitionEditCut(const VQSegmentModelPtr &t, double v) {
  const OperationHold hold(*this);
  vq_sptr<zi_segment> committed = t ? t->_segment() : nullptr;
  vq_sptr<zi_clip> clip = committed ? committed->_clip() : nullptr;
  vq_sptr<zi_graph> graph = clip ? clip->_graph() : nullptr;
  if (!graph)
    return;
  vq_sptr<zi_context> root = zi_context::create(lib_, v, nullptr);
  vq_sptr<zi_context> context = root ? root->_with_evaluator(graph) : nullptr;
  vq_sptr<zi_transition> node = firstTransitionNode(graph);
  if (!node)
    return;
  double cut = std::min(std::max(v - t->bgn(), 0.0), t->duration());
  // The clamp lets NaN through, so it is caught here; an infinite v has already become 0 or the
  // duration.
  if (!std::isfinite(cut))
    cut = 0;
  vq_sptr<zi_graph> changed =
      VQNode::updateGraph(graph, node, zi_transition::kCutPointKey(), VQDoubleValue(cut), context);
  if (!changed)
    return;
  t->setClip(VQObject::newWithObject(zi_clip::create(clip->_state()->_merge(
      vq_dict_of({{zi_clip::kGraphKey(), changed}})))));
}

// Expects the begin to have been moved already. transitionEditCut subtracts that begin again, so
// the stored offset changes by exactly delta, within its limits.
void VQTrackModel::adjustCutPoint(const VQSegmentModelPtr &t, double delta) {
  const OperationHold hold(*this);
  if (!t || delta == 0)
    return;
  const double cut = t->transitionInfo().value(QStringLiteral("cut-point")).toDouble();
  transitionEditCut(t, cut + t->bgn() + delta);
}
