// Edits that change which segments a track holds: laying out dropped
// segments, transitions at cuts, cuts, deletions. They change the models
// only; the timeline commits them.
#include "timeline_model/VQTrackModel.h"

#include "kit/VQDefaults.h"
#include "library/VQAssetGraphs.h"
#include "library/VQLevelDefaults.h"
#include "timeline_model/VQClipModel.h"
#include "timeline_model/VQEditFrames.h"
#include "timeline_model/VQEngineReading.h"

#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_transition.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace {

// A segment whose info has no type entry yields 0, which counts as two-sided.
qint32 transitionTypeOf(const VQSegmentModel &segment) {
  return segment.transitionInfo().value(QStringLiteral("transition-type")).toInt();
}

// Types 0 and 1 need a clip on both sides of the cut. Elsewhere here, type 2 needs just the clip
// after it and type 3 just the one before.
bool isTwoSided(qint32 type) { return type == 0 || type == 1; }

vq_sptr<zi_clip> engineClipOf(const VQSegmentModelPtr &segment) {
  std::shared_ptr<VQObject> object = segment ? segment->clip() : nullptr;
  return object ? vq_query<zi_clip>(object->base()) : nullptr;
}

// Compares by pointer and keeps the order of the list, so a segment that is not in the list, or a
// null, removes nothing.
VQSegmentList without(const VQSegmentList &list, const VQSegmentList &removed) {
  std::unordered_set<const VQSegmentModel *> gone;
  for (const VQSegmentModelPtr &s : removed)
    gone.insert(s.get());
  VQSegmentList kept;
  kept.reserve(list.size());
  for (const VQSegmentModelPtr &s : list)
    if (!gone.count(s.get()))
      kept.push_back(s);
  return kept;
}

} // namespace

// Lays the segments end to end from t, then creates the transitions that lack a neighbour in the
// dropped list. Returns the assets made for those transitions.
std::vector<std::shared_ptr<VQObject>> VQTrackModel::insertSegments(const VQSegmentList &a, double t) {
  const OperationHold hold(*this);
  // Has to come before the layout, because it compares the begins and ends the segments were
  // dropped with, and the loop below overwrites them.
  const VQSegmentList partial = partialTransitions(a, t, true);
  const VQSegmentList laid = without(a, partial);
  const double r = timescale_;
  // Positions add up in whole frames, so no gap can open between segments: lengths 30 and 20
  // dropped at 100 give 100 to 130 and 130 to 150.
  int64_t f = VQEditFrame(t, r);
  for (const VQSegmentModelPtr &s : laid) {
    const int64_t n = VQEditFrame(s->end() - s->bgn(), r);
    s->setBgnSample(f, r);
    f = VQSatAdd(f, n);
    s->setEndSample(f, r);
  }
  VQSegmentList list = segments_;
  list.insert(list.end(), laid.begin(), laid.end());
  // The track must hold the new clips before the transitions are made, since _insertTransition
  // looks up the clips at each cut.
  setSegmentsIfNeeded(std::move(list));
  std::vector<std::shared_ptr<VQObject>> assets;
  for (const VQSegmentModelPtr &transition : partial)
    if (InsertedTransition made = _insertTransition(transition); made.asset)
      assets.push_back(made.asset);
  return assets;
}

// Picks the transitions whose needed neighbours are not in the list or do not touch them exactly.
// With prepare set, each one's begin is set to the time of its cut in the coming layout. Partial
// ones take up no room there, so x does not advance for them: a 3 second clip dropped at 10,
// followed by a lone two-sided transition, puts that begin at 13.
VQSegmentList VQTrackModel::partialTransitions(const VQSegmentList &a, double t, bool prepare) {
  const OperationHold hold(*this);
  VQSegmentList partial;
  double x = t;
  for (size_t k = 0; k < a.size(); ++k) {
    const VQSegmentModelPtr &e = a[k];
    if (!e->isTransition()) {
      x += e->duration();
      continue;
    }
    const VQSegmentModelPtr q = k > 0 ? a[k - 1] : nullptr;
    const VQSegmentModelPtr n = k + 1 < a.size() ? a[k + 1] : nullptr;
    const bool qAdjoins = q && q->end() == e->bgn();
    const bool nAdjoins = n && e->end() == n->bgn();
    const qint32 type = transitionTypeOf(*e);
    bool complete = true;
    if (isTwoSided(type))
      complete = qAdjoins && nAdjoins;
    else if (type == 2)
      complete = nAdjoins;
    else if (type == 3)
      complete = qAdjoins;
    if (complete) {
      x += e->duration();
      continue;
    }
    if (prepare)
      e->setBgn(x);
    partial.push_back(e);
  }
  return partial;
}

VQTrackModel::InsertedTransition VQTrackModel::_insertTransition(const VQSegmentModelPtr &transition) {
  const OperationHold hold(*this);
  if (!transition)
    return {};
  const qint32 k = transitionTypeOf(*transition);
  const double c = transition->bgn();
  const std::shared_ptr<VQSegmentPair> at = segmentsAtCutPoint(c);
  if (!at->first && !at->second)
    return {};
  // The clips really present at the cut decide the type: one side missing forces the one-sided
  // type for the other, and a one-sided request between two clips becomes type 1.
  qint32 type = k;
  if (!at->second)
    type = 3;
  else if (!at->first)
    type = 2;
  else if (type == 2 || type == 3)
    type = 1;
  return insertTransitionOfType(type, c);
}

VQTrackModel::InsertedTransition VQTrackModel::insertTransitionOfType(qint32 k, double t) {
  const OperationHold hold(*this);
  // A cut at no finite time has nowhere to put a transition.
  if (!std::isfinite(t))
    return {};
  const double length = VQDefaults::standard().doubleForKey(QStringLiteral("transitionDuration"));
  // Half the length lies on each side of the cut; an unusable default length falls back to one
  // second in all.
  const double h = std::isfinite(length) && length > 0 ? length / 2 : 0.5;
  const std::shared_ptr<VQSegmentPair> at = segmentsAtCutPoint(t);
  const VQSegmentModelPtr f = at->first;
  const VQSegmentModelPtr s = at->second;
  if (isTwoSided(k)) {
    // Shortage of spare media beyond the cut. With h at 0.5 and a tail of 0.2, the first clip is
    // trimmed by 0.3 to free that much more tail, and the cut moves 0.3 earlier with it.
    const double shortOut = f && f->isTrimmable() ? h - f->tail() : 0;
    const double shortIn = s && s->isTrimmable() ? h - s->head() : 0;
    if (shortOut > 0) {
      rippleOut(f, f->end() - shortOut, true);
      t -= shortOut;
    }
    if (shortIn > 0) {
      const double headBefore = s->bgn();
      rippleIn(s, s->bgn() + shortIn, true);
      // The ripple reads the committed end of the next clip, which the ripple
      // of the previous one moved: keep the out point and derive the in point.
      if (shortOut > 0) {
        const VQEditFrames now = VQCurrentFrames(*s, timescale_);
        s->setSrcInSample(VQSatSub(now.out, now.end - now.bgn), timescale_);
      }
      // The clips before the cut keep their place (so the timeline's start
      // stays): the trimmed clip and those after it move back instead.
      _shiftFrom(nullptr, nullptr, headBefore - s->bgn());
    }
  }
  // A one-sided transition covers just its own half, so it is h long. The stored cut point is the
  // offset from the begin: h for two-sided and type 3, 0 for type 2.
  double b = t - h, e = t + h;
  if (k == 2)
    b = t;
  else if (k == 3)
    e = t;
  vq_sptr<zi_dict> parameters = vq_dict_of({{zi_transition::kTransitionTypeKey(), VQIntValue(k)},
                                            {zi_transition::kCutPointKey(), VQDoubleValue(t - b)}});
  vq_sptr<zi_clip> first, second;
  if (f) {
    first = engineClipOf(f);
    overwriteOut(f, b, true);
  }
  if (s) {
    second = engineClipOf(s);
    overwriteIn(s, e, true);
  }
  vq_sptr<zi_graph> graph = VQCreateTransitionGraph(first, second, parameters);
  vq_sptr<zi_asset> asset = VQCreateAssetWithLevel(VQTransitionTypeName(k), QStringLiteral("TransitionClip"), graph);
  InsertedTransition made;
  made.asset = VQObject::newWithObject(asset);
  made.transition = VQTransition::transitionWithAsset(made.asset, b, e);
  insertSegment(made.transition, b, e, 1);
  return made;
}

// Closes the neighbours over the transition by extending them to its cut, or to its middle when it
// carries no info. The transition itself stays in the list; removing it is up to the caller.
void VQTrackModel::deleteTransition(const VQSegmentModelPtr &t, bool adjustPrev, bool adjustNext) {
  const OperationHold hold(*this);
  if (!t)
    return;
  const QVariantMap info = t->transitionInfo();
  // Read before any trimming, because overwriteOut also moves the begin of the transition that
  // follows the clip.
  const double c = info.isEmpty() ? t->bgn() + t->duration() * 0.5
                                  : t->bgn() + info.value(QStringLiteral("cut-point")).toDouble();
  if (adjustPrev)
    if (VQSegmentModelPtr p = previousAdjoiningSegment(t))
      overwriteOut(p, c, true);
  if (adjustNext)
    if (VQSegmentModelPtr n = nextAdjoiningSegment(t))
      overwriteIn(n, c, true);
}

void VQTrackModel::deleteSegment(const VQSegmentModelPtr &segment) {
  const OperationHold hold(*this);
  setSegmentsIfNeeded(without(segments_, {segment}));
}

// Transitions touching the removed clip go with it, and each outer neighbour is extended to the
// cut of its transition. In those cases, and when a transition itself is removed, nothing ripples.
void VQTrackModel::removeSegment(const VQSegmentModelPtr &s, bool ripple) {
  const OperationHold hold(*this);
  if (!s)
    return;
  VQSegmentList removed;
  if (s->isTransition()) {
    deleteTransition(s, true, true);
    ripple = false;
  } else {
    const VQSegmentModelPtr p = previousAdjoiningSegment(s);
    const VQSegmentModelPtr n = nextAdjoiningSegment(s);
    if (p && p->isTransition()) {
      deleteTransition(p, true, false);
      removed.push_back(p);
      ripple = false;
    }
    if (n && n->isTransition()) {
      deleteTransition(n, false, true);
      removed.push_back(n);
      ripple = false;
    }
  }
  removed.push_back(s);
  VQSegmentList list = without(segments_, removed);
  if (list.size() < segments_.size()) {
    s->setExtLocked(false);
    // The shift starts from s, so it runs while s is still in the list.
    if (ripple)
      _shiftFrom(s, nullptr, -s->duration());
    setSegmentsIfNeeded(std::move(list));
  }
}

// Splits the segment at t. When there is nothing to split, as with an arc or a transition, both
// members of the pair are the same pointer, possibly null.
std::shared_ptr<VQSegmentPair> VQTrackModel::insertCutAt(double t) {
  const OperationHold hold(*this);
  auto pair = std::make_shared<VQSegmentPair>();
  const VQSegmentModelPtr s = segmentAtTime(t);
  pair->first = s;
  pair->second = s;
  if (!s || s->arc() || s->isTransition())
    return pair;
  vq_sptr<zi_clip> clip = engineClipOf(s);
  // The second half gets a copy of the clip state with the UID cleared, so the two halves do not
  // share one.
  vq_sptr<zi_dict> state = clip ? clip->_state()->_merge(vq_dict_of({{zi_clip::kUIDKey(), nullptr}})) : nullptr;
  vq_sptr<zi_clip> fresh = state ? zi_clip::create(state) : nullptr;
  VQSegmentModelPtr second = VQSegmentModel::newWithClip(VQClipModel::newWithClip(VQObject::newWithObject(fresh)));
  // The end is saved before the move shortens s. The source out point is read after it, so the
  // second half's media starts where the first half's now stops.
  const double e = s->end();
  moveSegment(s, s->bgn(), t, 1);
  second->setSrcIn(s->srcOut());
  insertSegment(second, t, e, 1);
  pair->second = second;
  return pair;
}

VQSegmentList VQTrackModel::deleteRangeBgn(double b, double e) {
  const OperationHold hold(*this);
  // Both bounds go onto the frame grid first, so that they can match segment edges in the
  // comparisons below.
  b = VQSnappedTime(b, timescale_);
  e = VQSnappedTime(e, timescale_);
  const std::shared_ptr<VQSegmentPair> cb = insertCutAt(b);
  // An empty range still makes the cut but removes nothing.
  if (b == e)
    return {};
  const std::shared_ptr<VQSegmentPair> ce = insertCutAt(e);
  VQSegmentList removed;
  // After the cuts, a clip at 0 to 100 with range 30 to 60 is three pieces, and just 30 to 60 lies
  // inside. The hole stays open, as nothing is shifted.
  for (const VQSegmentModelPtr &s : segments_)
    if (s->bgn() >= b && s->end() <= e)
      removed.push_back(s);
  // A transition at a bound is not cut, so it goes as a whole.
  for (const VQSegmentModelPtr &bound : {cb->first, ce->second})
    if (bound && bound->isTransition() && std::find(removed.begin(), removed.end(), bound) == removed.end())
      removed.push_back(bound);
  setSegmentsIfNeeded(without(segments_, removed));
  return removed;
}
