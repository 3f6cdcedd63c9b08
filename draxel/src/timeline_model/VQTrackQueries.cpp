// The read-only lookups of a track over its sorted segment list.
#include "timeline_model/VQTrackIndex.h"
#include "timeline_model/VQTrackModel.h"

#include <algorithm>
#include <cmath>

// Fills two parallel arrays for the binary searches: the begins as they stand, and for each
// position the largest end seen so far. Ends of 10, 4 and 12 become 10, 10 and 12, so that array
// stays sorted even where a segment ends before an earlier one. A NaN time or a begin smaller than
// its predecessor clears `usable`, and the lookups then scan the list instead.
void VQTrackModel::Index::rebuild(const VQSegmentList &segments) {
  begins.resize(segments.size());
  maxEnds.resize(segments.size());
  usable = true;
  double running = -INFINITY;
  for (size_t i = 0; i < segments.size(); ++i) {
    const double b = segments[i]->bgn();
    const double e = segments[i]->end();
    if (std::isnan(b) || std::isnan(e) || (i > 0 && b < begins[i - 1]))
      usable = false;
    begins[i] = b;
    running = std::max(running, e);
    maxEnds[i] = running;
  }
}

// Counts the begins at or before t, provided `usable` holds: for begins 0, 5, 5, 9 and t = 5 the
// answer is 3.
size_t VQTrackModel::Index::upperBound(double t) const {
  return size_t(std::upper_bound(begins.begin(), begins.end(), t) - begins.begin());
}

// Every segment before the returned position ends before t. Later ones may do so too, since the
// array holds running maxima, so callers still have to test each end.
size_t VQTrackModel::Index::firstReaching(double t) const {
  return size_t(std::lower_bound(maxEnds.begin(), maxEnds.end(), t) - maxEnds.begin());
}

const VQTrackModel::Index &VQTrackModel::index() const {
  if (!index_)
    index_ = std::make_unique<Index>();
  // The rebuild is put off until a lookup needs it, so a run of edits costs one pass. The index
  // holds copies of the times, so a change to the list or to a member's bgn or end must set the
  // dirty flag first.
  if (indexDirty_) {
    index_->rebuild(segments_);
    indexDirty_ = false;
  }
  return *index_;
}

bool VQTrackModel::containsSegment(const VQSegmentModelPtr &segment) const { return indexOf(segment) >= 0; }

qsizetype VQTrackModel::indexAtTime(double t) const {
  const Index &idx = index();
  // The position comes after all segments that begin exactly at t; the scan below gives the same
  // answer for an ordered list.
  if (idx.usable && !std::isnan(t))
    return qsizetype(idx.upperBound(t));
  for (size_t i = 0; i < segments_.size(); ++i)
    if (segments_[i]->bgn() > t)
      return qsizetype(i);
  return qsizetype(segments_.size());
}

// Both edges count as inside, so at a cut the two neighbours are found: [0, 10] and [10, 20] both
// match t = 10, and `segmentAtTime` then picks the earlier one.
VQSegmentList VQTrackModel::segmentsAtTime(double t) const {
  VQSegmentList found;
  size_t from = 0, to = segments_.size();
  const Index &idx = index();
  if (idx.usable && !std::isnan(t)) {
    from = idx.firstReaching(t);
    to = idx.upperBound(t);
  }
  for (size_t i = from; i < to; ++i) {
    const VQSegmentModelPtr &segment = segments_[i];
    // Still needed with the narrowed range: for [0, 10] and [2, 4] at t = 6 both positions are in
    // range, but the second has already ended.
    if (segment->end() < t)
      continue;
    if (segment->bgn() > t)
      break;
    found.push_back(segment);
  }
  return found;
}

VQSegmentModelPtr VQTrackModel::segmentAtTime(double t) const {
  VQSegmentList found = segmentsAtTime(t);
  return found.empty() ? nullptr : found.front();
}

std::optional<VQSegmentList> VQTrackModel::segmentsAtTime(double t, double within) const {
  VQSegmentList found;
  // Only edges are tested, both limits included, so a segment that spans the whole window without
  // an edge in it is not found.
  auto near = [&](double x) { return x >= t - within && x <= t + within; };
  for (const VQSegmentModelPtr &segment : segments_)
    if (near(segment->bgn()) || near(segment->end()))
      found.push_back(segment);
  if (found.empty())
    return std::nullopt;
  return found;
}

// The pair itself is never null; a side is assigned only when an edge equals t exactly. A segment
// of zero length at t matches both tests.
std::shared_ptr<VQSegmentPair> VQTrackModel::segmentsAtCutPoint(double t) const {
  auto pair = std::make_shared<VQSegmentPair>();
  for (const VQSegmentModelPtr &segment : segments_) {
    if (segment->end() < t)
      continue;
    if (segment->end() == t)
      pair->first = segment;
    if (segment->bgn() == t)
      pair->second = segment;
    if (segment->bgn() > t)
      break;
  }
  return pair;
}

VQSegmentModelPtr VQTrackModel::findSegmentWithClip(const vq_sptr<zi_clip> &clip) const {
  if (!clip)
    return nullptr;
  for (const VQSegmentModelPtr &segment : segments_) {
    vq_sptr<zi_segment> committed = segment->_segment();
    // Matches by identity of the engine clip object, so an equal but separate clip is not found.
    if (committed && committed->_clip().get() == clip.get())
      return segment;
  }
  return nullptr;
}

VQSegmentModelPtr VQTrackModel::segmentWithClip(const std::shared_ptr<VQObject> &clip) const {
  return findSegmentWithClip(clip ? vq_query<zi_clip>(clip->base()) : nullptr);
}

VQSegmentList VQTrackModel::findSegmentsWithHandle(const vq_sptr<zi_handle> &handle) const {
  VQSegmentList found;
  if (!handle)
    return found;
  for (const VQSegmentModelPtr &segment : segments_) {
    vq_sptr<zi_segment> committed = segment->_segment();
    vq_sptr<zi_clip> clip = committed ? committed->_clip() : nullptr;
    vq_sptr<zi_handle> held = clip ? clip->_handle() : nullptr;
    // Handles are matched by `compare` rather than by pointer, so separate handle objects can
    // match, and several segments may share one.
    if (held && zi_handle::compare(held.get(), handle.get()) == 0)
      found.push_back(segment);
  }
  return found;
}

bool VQTrackModel::gapAtTime(double t, double *gapBgn, double *gapEnd) const {
  for (const VQSegmentModelPtr &segment : segments_) {
    // A segment's end belongs to the gap after it, unlike in `segmentsAtTime`. For [0, 10] and
    // [15, 20], t = 10 or 12 gives the gap 10 to 15, while t = 15 is inside the second segment.
    if (t >= segment->end()) {
      // Written for each segment passed, before it is known whether a gap follows, so the value
      // means something only when the result is true. Before the first segment it is left
      // untouched.
      if (gapBgn)
        *gapBgn = segment->end();
      continue;
    }
    if (t < segment->end()) {
      if (segment->bgn() > t) {
        if (gapEnd)
          *gapEnd = segment->bgn();
        return true;
      }
      return false;
    }
  }
  // Time after the last segment is open-ended and does not count as a gap.
  return false;
}

bool VQTrackModel::gapAtIndex(qsizetype i, double *gapBgn, double *gapEnd) const {
  // An empty track reports a gap but leaves both outputs unset.
  if (segments_.empty())
    return true;
  // An index outside the list, negative ones included, selects the last segment: with three
  // segments both -1 and 7 become 2.
  const size_t at = i < 0 || size_t(i) >= segments_.size() ? segments_.size() - 1 : size_t(i);
  return gapAtTime(segments_[at]->bgn(), gapBgn, gapEnd);
}

VQSegmentModelPtr VQTrackModel::previousSegment(const VQSegmentModelPtr &segment) const {
  const qsizetype i = indexOf(segment);
  return i > 0 ? segments_[size_t(i) - 1] : nullptr;
}

VQSegmentModelPtr VQTrackModel::nextSegment(const VQSegmentModelPtr &segment) const {
  const qsizetype i = indexOf(segment);
  // The test for i >= 0 has to come first: -1 cast to size_t and increased by one wraps to 0,
  // which would pass the size check and return the first segment.
  return i >= 0 && size_t(i) + 1 < segments_.size() ? segments_[size_t(i) + 1] : nullptr;
}

VQSegmentModelPtr VQTrackModel::previousAdjoiningSegment(const VQSegmentModelPtr &segment) const {
  VQSegmentModelPtr previous = previousSegment(segment);
  // The times must be exactly equal, so either a gap or an overlap, however small, gives null.
  return previous && previous->end() == segment->bgn() ? previous : nullptr;
}

VQSegmentModelPtr VQTrackModel::nextAdjoiningSegment(const VQSegmentModelPtr &segment) const {
  VQSegmentModelPtr next = nextSegment(segment);
  return next && segment->end() == next->bgn() ? next : nullptr;
}

QString VQTransitionTypeName(qint32 type) {
  switch (type) {
  case 0:
    return QStringLiteral("Cross Dissolve");
  case 1:
    return QStringLiteral("Dip To Color");
  case 2:
    return QStringLiteral("Fade In");
  case 3:
    return QStringLiteral("Fade Out");
  default:
    return QStringLiteral("Transition");
  }
}
