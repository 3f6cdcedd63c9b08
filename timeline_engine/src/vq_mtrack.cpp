// The editing copy of a track.
#include "vqtimeline/vq_mtrack.h"

#include <algorithm>
#include <cmath>

#include "vq_timeline_internal.h"
#include "vqbase/vq_dict_builder.h"

using namespace vq_timeline;

namespace {

// Edits one track: segments and transitions are unpacked from a dictionary into lists, changed
// there, and packed again by _dict() and _track(). A segment is not altered in place but replaced
// by one rebuilt with new fields, and clips are found by identity, so callers name a segment by
// its clip. The order of segments_ decides neighbours and what overlaps what. _insert_clip() and
// _add_segment() find their place through lists of running largest times and keep them up to date;
// other edits of segments_ must call changed() so that stale lists are not used.
constexpr size_t npos = static_cast<size_t>(-1);

// An empty entry reads as a segment with no clip whose times are all 0.
double begin_of(const vq_sptr<zi_segment>& s) { return s ? s->_begin() : 0.0; }
double end_of(const vq_sptr<zi_segment>& s) { return s ? s->_end() : 0.0; }
vq_sptr<zi_clip> clip_of(const vq_sptr<zi_segment>& s) { return s ? s->_clip() : nullptr; }

int64_t frames(double t, double rate) { return vq_time_to_frames(t, rate); }
double time_of(int64_t n, double rate) { return vq_time_from_frames(n, rate); }

}  // namespace

zi_mtrack::zi_mtrack(const vq_sptr<zi_dict>& source) : source_(source) {
  if (!source) return;
  if (vq_sptr<zi_array> segments = source->value_as<zi_array>(zi_track::kSegmentsKey()))
    for (uint64_t i = 0; i < segments->_count(); ++i) segments_.push_back(vq_query<zi_segment>(segments->_items()[i]));
  if (vq_sptr<zi_array> transitions = source->value_as<zi_array>(zi_track::kTransitionsKey()))
    for (uint64_t i = 0; i < transitions->_count(); ++i)
      transitions_.push_back(vq_query<zi_dict>(transitions->_items()[i]));
  graph_ = source->value_as<zi_graph>(zi_track::kGraphKey());
  mediatype_ = vq_media_type_bits(source->value_as<zi_string>(zi_track::kMediaTypeKey()));
}

vq_sptr<zi_mtrack> zi_mtrack::create() { return vq_new<zi_mtrack>(nullptr); }
vq_sptr<zi_mtrack> zi_mtrack::create(const vq_sptr<zi_dict>& dict) { return vq_new<zi_mtrack>(dict); }
vq_sptr<zi_mtrack> zi_mtrack::create(const vq_sptr<zi_track>& track) {
  return vq_new<zi_mtrack>(track ? track->_dict() : nullptr);
}

// Compares objects, not contents, and answers the first match. A null clip gives npos, so callers
// may pass clip.get() untested, and an index found here always holds a segment, which is why
// callers use it without a null check.
size_t zi_mtrack::index_of(const zi_clip* clip) const {
  if (clip == nullptr) return npos;
  for (size_t i = 0; i < segments_.size(); ++i)
    if (segments_[i] && segments_[i]->_clip().get() == clip) return i;
  return npos;
}

// An entry with an equal begin stays behind the new one. This scans the segments themselves, so
// unlike extent_position_for() it does not depend on the running lists.
size_t zi_mtrack::position_for(double begin) const {
  for (size_t i = 0; i < segments_.size(); ++i)
    if (vq_time_compare(begin, begin_of(segments_[i])) <= 0) return i;
  return segments_.size();
}

// The search by halves needs a list that never falls, which the running largest begin gives even
// where segments are out of order. Begins of 0, 8, 4 and 10 run as 0, 8, 8 and 10, so a begin of 5
// answers 1, the same as position_for().
size_t zi_mtrack::extent_position_for(double begin) {
  if (!extent_known_) learn_extent();
  // The first entry whose running largest begin reaches begin is the first whose own begin does.
  return static_cast<size_t>(std::partition_point(max_begin_upto_.begin(), max_begin_upto_.end(),
                                                  [begin](double m) { return vq_time_compare(begin, m) > 0; }) -
                             max_begin_upto_.begin());
}

void zi_mtrack::learn_extent() {
  max_begin_upto_.clear();
  max_end_upto_.clear();
  extend_from(0);
  extent_known_ = true;
}

// Running largest begin and end from entry `from` on; the lists gain one place
// when the list of segments has grown by one.
void zi_mtrack::extend_from(size_t from) {
  const size_t n = segments_.size();
  max_begin_upto_.resize(n);
  max_end_upto_.resize(n);
  // Places before `from` must already be right, because place `from` builds on the one before it.
  // An insertion leaves them right, as it changes nothing in front of itself.
  for (size_t i = from; i < n; ++i) {
    const double b = begin_of(segments_[i]), e = end_of(segments_[i]);
    max_begin_upto_[i] = i == 0 || vq_time_compare(b, max_begin_upto_[i - 1]) > 0 ? b : max_begin_upto_[i - 1];
    max_end_upto_[i] = i == 0 || vq_time_compare(e, max_end_upto_[i - 1]) > 0 ? e : max_end_upto_[i - 1];
  }
}

// The edits here pass the segment that stands earlier in the track as under and the later one as
// over.
vq_sptr<zi_dict> zi_mtrack::transition_record(const vq_sptr<zi_clip>& under, const vq_sptr<zi_clip>& over) {
  return vq_dict_of({{zi_track::kTransitionUnderKey(), under}, {zi_track::kTransitionOverKey(), over}});
}

// Answers 0 for no grid. Callers then work on the times directly; otherwise they count whole
// frames and turn the counts back into times.
double zi_mtrack::rate() const {
  double r = double_of(source_.get(), zi_track::kTimescaleKey());
  // A rate that is not finite would write NaN times: it counts as no grid.
  return std::isfinite(r) && vq_timescale_compare(r, 0.0) != 0 ? r : 0.0;
}

// New times only: the same as a record with begin and end set, without the record.
void zi_mtrack::rebuild(size_t i, double begin, double end) {
  // This refers to the slot itself, so nothing may be read through it once the slot has been
  // assigned.
  const vq_sptr<zi_segment>& s = segments_[i];
  if (!s) {
    vq_sptr<zi_msegment> record = zi_msegment::create(s);
    record->begin = begin;
    record->end = end;
    segments_[i] = record->_segment();
    return;
  }
  segments_[i] = segment_rebuilt(segment_others(s), {s->_clip(), begin, end, s->_src_in(), s->_src_out(), s->_tmpdata()});
}

// Makes sure the pair has a record with this clip under and that one over. A record in that order
// is left alone, and one in the opposite order is removed and written anew at the end of the list.
// The search starts at `from`, so the caller can skip records that cannot match.
void zi_mtrack::ensure_transition(const vq_sptr<zi_clip>& under, const vq_sptr<zi_clip>& over, size_t from) {
  const zi_object* u = under.get();
  const zi_object* o = over.get();
  for (size_t i = from; i < transitions_.size(); ++i) {
    const vq_sptr<zi_dict>& record = transitions_[i];
    if (!record) continue;
    const zi_object* ru = record->_value_for_key(zi_track::kTransitionUnderKey()).get();
    const zi_object* ro = record->_value_for_key(zi_track::kTransitionOverKey()).get();
    if (!((ru == u && ro == o) || (ru == o && ro == u))) continue;
    if (ru == u) return;
    transitions_.erase(transitions_.begin() + static_cast<ptrdiff_t>(i));
    break;
  }
  transitions_.push_back(transition_record(under, over));
}

// ---- queries

vq_sptr<zi_segment> zi_mtrack::_segment_for_clip(const vq_sptr<zi_clip>& clip) const {
  size_t i = index_of(clip.get());
  return i == npos ? nullptr : segments_[i];
}

// A segment holds its begin but not its end: one from 2 to 5 is found at 2 and not at 5. The scan
// stops at the first unfinished segment that begins after t, so it counts on segments being in
// order of begin.
vq_sptr<zi_array> zi_mtrack::_segments_at_time(double t) const {
  std::vector<vq_sptr<zi_segment>> found;
  for (const vq_sptr<zi_segment>& s : segments_) {
    if (t >= end_of(s)) continue;
    if (begin_of(s) > t) break;
    found.push_back(s);
  }
  return vq_array_from(found);
}

vq_sptr<zi_clip> zi_mtrack::_previous_clip(const vq_sptr<zi_clip>& clip) const {
  size_t i = index_of(clip.get());
  return i == npos || i == 0 ? nullptr : clip_of(segments_[i - 1]);
}

vq_sptr<zi_clip> zi_mtrack::_next_clip(const vq_sptr<zi_clip>& clip) const {
  size_t i = index_of(clip.get());
  return i == npos || i + 1 >= segments_.size() ? nullptr : clip_of(segments_[i + 1]);
}

// Measured from the end of a to the begin of b: if a ends at 4 and b begins at 6 the answer is 2,
// and if b begins at 3 it is -1. A clip that is not in the track gives 0, the same as two that
// touch.
double zi_mtrack::_gap_between(const vq_sptr<zi_clip>& a, const vq_sptr<zi_clip>& b) const {
  size_t ia = index_of(a.get()), ib = index_of(b.get());
  if (ia == npos || ib == npos) return 0.0;
  return vq_time_sub(begin_of(segments_[ib]), end_of(segments_[ia]));
}

void zi_mtrack::_gap_at_time(double t, double* begin, double* end) const {
  double b = 0.0, e = -1.0;
  for (const vq_sptr<zi_segment>& s : segments_) {
    if (t >= end_of(s)) {
      b = end_of(s);
    } else if (begin_of(s) > t) {
      e = begin_of(s);
      break;
    }
  }
  // With no segment after t the gap has no natural end, and twice its begin is used: after a last
  // segment that ends at 10, the gap at 12 runs from 10 to 20. An empty track gives 0 to 0.
  if (e == -1.0) e = b + b;
  if (begin) *begin = b;
  if (end) *end = e;
}

// ---- conversion

vq_sptr<zi_dict> zi_mtrack::_dict() const {
  vq_sptr<zi_dict> fields = vq_dict_of({{zi_track::kSegmentsKey(), vq_array_from(segments_)},
                                        {zi_track::kTransitionsKey(), vq_array_from(transitions_)},
                                        {zi_track::kGraphKey(), graph_},
                                        {zi_track::kMediaTypeKey(), vq_media_type_name(mediatype_)}});
  // The source keeps the entries not edited here, among them the timescale that rate() reads.
  return source_ ? source_->_merge(fields) : fields;
}

vq_sptr<zi_track> zi_mtrack::_track() const { return zi_track::create(_dict()); }

// ---- insertion, removal, replacement

void zi_mtrack::_remove_clip(const vq_sptr<zi_clip>& clip) {
  changed();
  size_t i = index_of(clip.get());
  if (i == npos) return;
  segments_.erase(segments_.begin() + static_cast<ptrdiff_t>(i));
  const zi_object* c = clip.get();
  std::erase_if(transitions_, [c](const vq_sptr<zi_dict>& record) {
    return record && (record->_value_for_key(zi_track::kTransitionUnderKey()).get() == c ||
                      record->_value_for_key(zi_track::kTransitionOverKey()).get() == c);
  });
}

void zi_mtrack::_remove_clip_ripple(const vq_sptr<zi_clip>& clip) {
  changed();
  size_t at = index_of(clip.get());
  if (at == npos) return;
  const double r = rate();
  const vq_sptr<zi_segment> removed = segments_[at];
  // The length is taken before the loop, as the loop rewrites the removed entry too before it is
  // erased. Removing 4 to 6 turns a following 6 to 9 into 4 to 7.
  if (r == 0.0) {
    const double d = vq_time_sub(end_of(removed), begin_of(removed));
    for (size_t i = at; i < segments_.size(); ++i) rebuild(i, begin_of(segments_[i]) - d, end_of(segments_[i]) - d);
  } else {
    // Both ends are converted to frames separately, so segments that shared a time still share one
    // after the shift.
    const int64_t d = frames(end_of(removed), r) - frames(begin_of(removed), r);
    for (size_t i = at; i < segments_.size(); ++i)
      rebuild(i, time_of(frames(begin_of(segments_[i]), r) - d, r), time_of(frames(end_of(segments_[i]), r) - d, r));
  }
  segments_.erase(segments_.begin() + static_cast<ptrdiff_t>(at));
}

vq_sptr<zi_clip> zi_mtrack::_append_clip(const vq_sptr<zi_clip>& clip, double duration) {
  // This is the end of the last entry in list order, which need not be the latest end when
  // segments overlap.
  const double e = segments_.empty() ? 0.0 : end_of(segments_.back());
  return _insert_clip(clip, e, e + duration);
}

// Places a copy of the clip and answers that copy, which later calls must use. Nothing else moves
// and no transition is made. A range of no length is accepted, unlike in _add_segment().
vq_sptr<zi_clip> zi_mtrack::_insert_clip(const vq_sptr<zi_clip>& clip, double begin, double end) {
  if (!clip || !edit_times_finite("insert_clip", {begin, end}) || begin > end) return {};
  vq_sptr<zi_mclip> editing = zi_mclip::create(clip);
  vq_sptr<zi_clip> fresh = editing ? editing->_clip() : nullptr;
  if (!fresh) return {};
  // Finding the position also learns the running lists if they are out of date, which
  // extend_from() below depends on.
  const size_t at = extent_position_for(begin);
  segments_.insert(segments_.begin() + static_cast<ptrdiff_t>(at),
                   zi_segment::create(fresh, begin, end, 0.0, vq_time_add(0.0, end - begin)));
  // Appending (the usual case) extends the running extent by one entry.
  extend_from(at);
  return fresh;
}

// Makes room by shifting what follows, then places a copy. With segments 0 to 4 and 4 to 10, a
// clip of length 3 at index 1 starts at 4, pushes the second to 7 to 13 and takes 4 to 7. An index
// past the end appends.
vq_sptr<zi_clip> zi_mtrack::_insert_clip_at_index(const vq_sptr<zi_clip>& clip, uint64_t index) {
  changed();
  const double d = clip ? vq_time_sub(clip->_end(), clip->_begin()) : 0.0;
  // A clip of no length would shift the track and then fail to be placed.
  if (!edit_times_finite("insert_clip_at_index", {d}) || !(d > 0)) return {};
  double start;
  if (index == 0) {
    start = segments_.empty() ? 0.0 : begin_of(segments_.front());
    _shift_all(d);
  } else if (index >= segments_.size()) {
    start = segments_.empty() ? 0.0 : end_of(segments_.back());
  } else {
    // Read before the shift, which gives this segment a later begin.
    start = begin_of(segments_[index]);
    _shift_after(clip_of(segments_[index - 1]), d);
  }
  // The source length is taken from the placed times rather than from d, so it equals the length
  // in the track even after rounding.
  vq_sptr<zi_segment> placed = _add_segment(zi_segment::create(clip, start, start + d, 0.0, vq_time_add(0.0, (start + d) - start)));
  return placed ? placed->_clip() : nullptr;
}

// Places a copy of the segment with a copy of its clip, and records a transition for each overlap.
// Adding 4 to 9 to a track of 0 to 5 and 8 to 12 puts it between them and makes two: the first
// segment's clip under the new one, and the new one under the last. A segment without length is
// refused.
vq_sptr<zi_segment> zi_mtrack::_add_segment(const vq_sptr<zi_segment>& segment) {
  if (!segment || vq_time_compare(segment->_begin(), segment->_end()) >= 0) return {};
  const double b = segment->_begin();
  const size_t at = extent_position_for(b);
  vq_sptr<zi_msegment> record = zi_msegment::create(segment);
  vq_sptr<zi_clip> c = record->clip ? vq_query<zi_clip>(record->clip->_copy()) : nullptr;
  record->clip = c;
  vq_sptr<zi_segment> placed = record->_segment();
  std::vector<vq_sptr<zi_clip>> later, earlier;
  // Collected before the insertion, so the new segment is not counted as overlapping itself.
  for (size_t i = at; i < segments_.size(); ++i)
    if (vq_time_compare(begin_of(segments_[i]), placed->_end()) < 0) later.push_back(clip_of(segments_[i]));
  // Only entries whose running largest end is past the new begin can overlap it.
  for (size_t i = at; i-- > 0 && vq_time_compare(b, max_end_upto_[i]) < 0;)
    if (vq_time_compare(b, end_of(segments_[i])) < 0) earlier.push_back(clip_of(segments_[i]));
  // The walk above ran backwards; turning the list round makes the transitions follow track order.
  std::reverse(earlier.begin(), earlier.end());
  segments_.insert(segments_.begin() + static_cast<ptrdiff_t>(at), placed);
  extend_from(at);
  // A copy C is a new object that no earlier record names: only the records made
  // here are searched. A segment of no clip searches them all.
  const size_t made_here = c ? transitions_.size() : 0;
  for (const vq_sptr<zi_clip>& x : later) ensure_transition(c, x, made_here);
  for (const vq_sptr<zi_clip>& y : earlier) ensure_transition(y, c, made_here);
  // Built by a second call, so find the entry in segments_ by its clip and not by comparing with
  // this segment.
  return record->_segment();
}

// Lays the given segments end to end from t on, in their given order. Segments already in the
// track are not moved, and no transitions are made.
vq_sptr<zi_array> zi_mtrack::_insert_clips_at_time(const vq_sptr<zi_array>& segments, double t) {
  changed();
  if (!edit_times_finite("insert_clips_at_time", {t})) return vq_array_from(std::vector<vq_sptr<zi_segment>>{});
  // All times are tested before the first insertion, so one bad segment leaves the list of
  // segments as it was.
  for (uint64_t i = 0, n = segments ? segments->_count() : 0; i < n; ++i)
    if (vq_sptr<zi_segment> given = vq_query<zi_segment>(segments->_items()[i]);
        given && !edit_times_finite("insert_clips_at_time", {given->_begin(), given->_end(), given->_src_in(), given->_src_out()}))
      return vq_array_from(std::vector<vq_sptr<zi_segment>>{});
  std::vector<vq_sptr<zi_segment>> placed;
  size_t at = segments_.size();
  for (size_t i = 0; i < segments_.size(); ++i)
    if (t <= begin_of(segments_[i])) {
      at = i;
      break;
    }
  const double r = rate();
  double cursor = t;
  // Counting in frames keeps rounding from adding up along the run: from frame 30, lengths of 10
  // and 5 give 30 to 40 and 40 to 45. Here the length comes from begin and end, but without a grid
  // from the source range.
  int64_t frame = r == 0.0 ? 0 : frames(t, r);
  for (uint64_t i = 0, n = segments ? segments->_count() : 0; i < n; ++i) {
    vq_sptr<zi_segment> given = vq_query<zi_segment>(segments->_items()[i]);
    if (!given) continue;
    vq_sptr<zi_msegment> record = zi_msegment::create(given);
    if (r == 0.0) {
      record->begin = cursor;
      cursor = cursor + (record->src_out - record->src_in);
      record->end = cursor;
    } else {
      const int64_t k = frames(record->end - record->begin, r);
      record->begin = time_of(frame, r);
      record->end = time_of(frame + k, r);
      frame += k;
    }
    vq_sptr<zi_segment> segment = record->_segment();
    segments_.insert(segments_.begin() + static_cast<ptrdiff_t>(at++), segment);
    placed.push_back(segment);
  }
  return vq_array_from(placed);
}

vq_sptr<zi_clip> zi_mtrack::_replace_clip_dict(const vq_sptr<zi_clip>& clip, const vq_sptr<zi_clip>& new_clip) {
  changed();
  size_t i = index_of(clip.get());
  if (i == npos) return {};
  vq_sptr<zi_clip> fresh = zi_clip::create(new_clip ? new_clip->_dict() : nullptr);
  vq_sptr<zi_dict> dict = segments_[i]->_dict();
  vq_sptr<zi_dict> addition = vq_dict_of({{zi_segment::kClipKey(), fresh}});
  // Merging just the clip entry keeps the segment's times and other entries.
  segments_[i] = zi_segment::create(dict ? dict->_merge(addition) : addition);
  return fresh;
}

void zi_mtrack::_replace_segment(const vq_sptr<zi_segment>& segment, const vq_sptr<zi_segment>& new_segment) {
  changed();
  if (!segment) return;
  size_t i = 0;
  while (i < segments_.size() && segments_[i] != segment) ++i;
  if (i == segments_.size()) return;
  vq_sptr<zi_clip> clip = segment->_clip();
  const double nb = begin_of(new_segment), ne = end_of(new_segment);
  // With equal times the position holds, and without a clip _move_clip() could not find the entry,
  // so both cases swap in place.
  if ((vq_time_compare(segment->_begin(), nb) == 0 && vq_time_compare(segment->_end(), ne) == 0) || !clip) {
    segments_[i] = new_segment;
    return;
  }
  // The old segment is moved first, which finds the new position and records overlaps; the new
  // segment then takes its slot. The index is looked up again because the move may have changed
  // it.
  _move_clip(clip, nb, ne);
  size_t now = index_of(clip.get());
  if (now != npos) segments_[now] = new_segment;
}

// ---- moving and shifting

vq_sptr<zi_segment> zi_mtrack::_move_clip(const vq_sptr<zi_clip>& clip, double begin, double end) {
  changed();
  if (!clip || !edit_times_finite("move_clip", {begin, end}) || begin > end) return {};
  size_t i = index_of(clip.get());
  if (i == npos) return {};
  vq_sptr<zi_segment> s = segments_[i];
  if (s->_begin() == begin && s->_end() == end) return s;
  vq_sptr<zi_msegment> record = zi_msegment::create(s);
  record->begin = begin;
  record->end = end;
  // An unchanged begin keeps the position, so the entry is replaced where it stands and just the
  // segments behind it are tested for overlap.
  if (s->_begin() == begin) {
    record->src_out = record->src_in + (s->_end() - s->_begin());
    vq_sptr<zi_segment> n = record->_segment();
    segments_[i] = n;
    for (size_t k = i + 1; k < segments_.size(); ++k)
      if (vq_time_compare(begin_of(segments_[k]), n->_end()) < 0)
        transitions_.push_back(transition_record(clip, clip_of(segments_[k])));
    return n;
  }
  record->src_out = record->src_in + (end - begin);
  vq_sptr<zi_segment> n = record->_segment();
  // Overlaps are judged from the new position. Moving 0 to 4 to 6 to 10 in front of a segment 5 to
  // 8 puts it at index 1 and makes a transition with the other clip under it.
  size_t at = place_moved(i, n);
  std::vector<vq_sptr<zi_clip>> later, earlier;
  for (size_t k = at + 1; k < segments_.size(); ++k)
    if (vq_time_compare(begin_of(segments_[k]), n->_end()) < 0) later.push_back(clip_of(segments_[k]));
  for (size_t k = 0; k < at; ++k)
    if (vq_time_compare(n->_begin(), end_of(segments_[k])) < 0) earlier.push_back(clip_of(segments_[k]));
  for (const vq_sptr<zi_clip>& x : later) ensure_transition(clip, x);
  for (const vq_sptr<zi_clip>& y : earlier) ensure_transition(y, clip);
  return n;
}

// Inserts moved before the first begin at or after its own (the old entry i still
// counted), removes entry i, and answers the new entry's index.
size_t zi_mtrack::place_moved(size_t i, const vq_sptr<zi_segment>& moved) {
  const size_t p = position_for(moved->_begin());
  segments_.insert(segments_.begin() + static_cast<ptrdiff_t>(p), moved);
  // When the new entry went in at or before i, the old one has slid to i + 1. Otherwise the old
  // one is still at i, and erasing it pulls the new one back by one: with i 0 and p 2 the answer
  // is 1.
  if (p <= i) {
    segments_.erase(segments_.begin() + static_cast<ptrdiff_t>(i + 1));
    return p;
  }
  segments_.erase(segments_.begin() + static_cast<ptrdiff_t>(i));
  return p - 1;
}

// Unlike _move_clip(), this leaves the source range and the transitions as they are.
vq_sptr<zi_segment> zi_mtrack::_set_clip_range(const vq_sptr<zi_clip>& clip, double begin, double end) {
  changed();
  if (!clip || !edit_times_finite("set_clip_range", {begin, end}) || begin > end) return {};
  size_t i = index_of(clip.get());
  if (i == npos) return {};
  vq_sptr<zi_segment> s = segments_[i];
  if (s->_begin() == begin && s->_end() == end) return s;
  vq_sptr<zi_msegment> record = zi_msegment::create(s);
  record->begin = begin;
  record->end = end;
  vq_sptr<zi_segment> n = record->_segment();
  if (s->_begin() == begin)
    segments_[i] = n;
  else
    place_moved(i, n);
  return n;
}

void zi_mtrack::_shift_all(double offset) {
  changed();
  if (!edit_times_finite("shift_all", {offset})) return;
  // All entries move by the same amount, so their order needs no repair. The offset is added as it
  // is, without rounding to the grid.
  for (size_t i = 0; i < segments_.size(); ++i)
    rebuild(i, begin_of(segments_[i]) + offset, end_of(segments_[i]) + offset);
}

void zi_mtrack::_shift_after(const vq_sptr<zi_clip>& clip, double offset) {
  changed();
  if (!clip || !edit_times_finite("shift_after", {offset})) return;
  size_t at = index_of(clip.get());
  // A clip that is not in this track shifts the whole track, while a null clip shifts nothing.
  size_t start = at == npos ? 0 : at + 1;
  if (start >= segments_.size()) return;
  const double r = rate();
  // On a grid the offset is converted to whole frames once, and an offset that comes to 0 frames
  // does nothing.
  const int64_t d = r == 0.0 ? 0 : frames(offset, r);
  if (r == 0.0 ? offset == 0.0 : d == 0) return;
  if (r == 0.0 ? offset < 0 : d < 0) {
    // The first moved segment is placed anew, so its new overlaps become transitions.
    vq_sptr<zi_segment> first = segments_[start];
    _move_clip(clip_of(first), begin_of(first) + offset, end_of(first) + offset);
    ++start;
  }
  for (size_t i = start; i < segments_.size(); ++i) {
    if (r == 0.0)
      rebuild(i, begin_of(segments_[i]) + offset, end_of(segments_[i]) + offset);
    else
      rebuild(i, time_of(frames(begin_of(segments_[i]), r) + d, r), time_of(frames(end_of(segments_[i]), r) + d, r));
  }
}

void zi_mtrack::_shift_before(const vq_sptr<zi_clip>& clip, double offset) {
  changed();
  if (offset == 0.0 || !clip || !edit_times_finite("shift_before", {offset})) return;
  size_t at = index_of(clip.get());
  if (at == npos || at == 0) return;
  // These move first, so that the overlaps _move_clip() records below are judged against their new
  // times.
  for (size_t i = 0; i < at; ++i) rebuild(i, begin_of(segments_[i]) + offset, end_of(segments_[i]) + offset);
  // Moving forward takes the clip along; moving back leaves it in place and opens a gap before it.
  if (offset > 0) {
    vq_sptr<zi_segment> s = segments_[at];
    _move_clip(clip, s->_begin() + offset, s->_end() + offset);
  }
}

// ---- trims, rolls, slides and slips

void zi_mtrack::roll_begin(const vq_sptr<zi_clip>& clip, double t, bool lengthen, bool move_source) {
  changed();
  const size_t i = index_of(clip.get());
  if (i == npos) return;
  const vq_sptr<zi_segment> s = segments_[i];
  // Here -1 stands for doubling the length towards the front: 6 to 10 gets a begin of 2.
  if (lengthen && t == -1.0) t = s->_begin() - (s->_end() - s->_begin());
  vq_sptr<zi_msegment> m = zi_msegment::create(s);
  // Both values are worked out from the original segment, so calling this again with a tighter
  // limit does not add up two shifts.
  auto set_begin = [&](double b) {
    m->begin = b;
    if (move_source) m->src_in = s->_src_in() + (b - s->_begin());
  };
  set_begin(std::min(std::max(t, 0.0), s->_end()));
  if (i == 0) {
    segments_[i] = m->_segment();
    return;
  }
  const vq_sptr<zi_segment> p = segments_[i - 1];
  // The begin may not pass the begin of the previous segment, which can shrink to nothing but not
  // turn round.
  const double t2 = std::max(m->begin, begin_of(p));
  set_begin(t2);
  // There was a gap before the clip and some of it is left, so the previous segment is not
  // touched.
  if (s->_begin() > end_of(p) && t2 > end_of(p)) {
    segments_[i] = m->_segment();
    return;
  }
  const double d = t2 - s->_begin();
  // Segments that touch share the moved edge: with 0 to 5 and 5 to 10, a begin of 3 gives 0 to 3
  // and 3 to 10, and a begin of 7 lengthens the previous one to 7. Across a gap the previous end
  // is the limit, so that segment can shrink but not grow.
  const double x = s->_begin() <= end_of(p) ? s->_end() : end_of(p);
  vq_sptr<zi_msegment> mp = zi_msegment::create(p);
  mp->end = std::min(t2, x);
  mp->src_out = (p ? p->_src_out() : 0.0) + d;
  segments_[i] = m->_segment();
  segments_[i - 1] = mp->_segment();
}

void zi_mtrack::roll_end(const vq_sptr<zi_clip>& clip, double t, bool lengthen) {
  changed();
  const size_t i = index_of(clip.get());
  if (i == npos) return;
  const vq_sptr<zi_segment> s = segments_[i];
  // As in roll_begin(), -1 doubles the length, here towards the back: 2 to 5 gets an end of 8.
  if (lengthen && t == -1.0) t = s->_end() + (s->_end() - s->_begin());
  vq_sptr<zi_msegment> m = zi_msegment::create(s);
  m->end = std::max(t, s->_begin());
  if (i + 1 == segments_.size()) {
    segments_[i] = m->_segment();
    return;
  }
  const vq_sptr<zi_segment> n = segments_[i + 1];
  // The end may not pass the end of the next segment.
  const double e2 = std::min(m->end, end_of(n));
  m->end = e2;
  if (begin_of(n) > s->_end() && begin_of(n) > e2) {
    segments_[i] = m->_segment();
    return;
  }
  const double d = e2 - s->_end();
  // With 0 to 5 and 5 to 10, an end of 7 makes the next segment 7 to 10 with its source in moved
  // on by 2, and an end of 3 makes it begin at 3. Across a gap the next segment never begins
  // earlier than it did.
  const double y = begin_of(n) <= s->_end() ? s->_begin() : begin_of(n);
  vq_sptr<zi_msegment> mn = zi_msegment::create(n);
  mn->begin = std::max(y, e2);
  mn->src_in = (n ? n->_src_in() : 0.0) + d;
  segments_[i] = m->_segment();
  segments_[i + 1] = mn->_segment();
}

// Leaves the clip's source in alone, whereas _trim_in() moves it with the edge. There -1 has no
// special meaning and is raised to 0 like other negative times.
void zi_mtrack::_set_begin(const vq_sptr<zi_clip>& clip, double t) {
  if (edit_times_finite("set_begin", {t})) roll_begin(clip, t, true, false);
}
void zi_mtrack::_trim_in(const vq_sptr<zi_clip>& clip, double t) {
  if (edit_times_finite("trim_in", {t})) roll_begin(clip, t, false, true);
}
void zi_mtrack::_set_end(const vq_sptr<zi_clip>& clip, double t) {
  if (edit_times_finite("set_end", {t})) roll_end(clip, t, true);
}
void zi_mtrack::_trim_out(const vq_sptr<zi_clip>& clip, double t) {
  if (edit_times_finite("trim_out", {t})) roll_end(clip, t, false);
}

void zi_mtrack::_set_in(const vq_sptr<zi_clip>& clip, double t) {
  if (!edit_times_finite("set_in", {t})) return;
  vq_sptr<zi_segment> s = _segment_for_clip(clip);
  if (s) _move_clip(clip, std::min(std::max(t, 0.0), s->_end()), s->_end());
}

// Moves the whole segment so that it ends at t and keeps its length: 2 to 6 with t 9 becomes 5 to
// 9.
void zi_mtrack::_set_out(const vq_sptr<zi_clip>& clip, double t) {
  if (!edit_times_finite("set_out", {t})) return;
  vq_sptr<zi_segment> s = _segment_for_clip(clip);
  if (!s) return;
  const double t1 = std::max(t, s->_begin());
  _move_clip(clip, s->_begin() + t1 - s->_end(), t1);
}

void zi_mtrack::_move_by(const vq_sptr<zi_clip>& clip, double offset) {
  if (!edit_times_finite("move_by", {offset})) return;
  vq_sptr<zi_segment> s = _segment_for_clip(clip);
  if (!s) return;
  // The move stops at time 0 with the length kept: 2 to 6 moved by -5 becomes 0 to 4.
  if (s->_begin() + offset < 0) offset = -s->_begin();
  _move_clip(clip, s->_begin() + offset, s->_end() + offset);
}

void zi_mtrack::_slip(const vq_sptr<zi_clip>& clip, double offset) {
  changed();
  if (!edit_times_finite("slip", {offset})) return;
  const size_t i = index_of(clip.get());
  if (i == npos) return;
  vq_sptr<zi_msegment> m = zi_msegment::create(segments_[i]);
  // The segment keeps its place in the track and its source range moves against the offset: 3 to 7
  // slipped by 1 reads 2 to 6.
  m->src_in -= offset;
  m->src_out -= offset;
  segments_[i] = m->_segment();
}

void zi_mtrack::_slide(const vq_sptr<zi_clip>& clip, double t) {
  changed();
  if (!edit_times_finite("slide", {t})) return;
  const size_t i = index_of(clip.get());
  if (i == npos) return;
  const vq_sptr<zi_segment> s = segments_[i];
  const double e = s->_end();
  double t1 = std::min(t, e);
  double d = t1 - s->_begin();
  // A target below 0 slides just far enough for the first segment to reach 0. If that one begins
  // at 1 and the clip at 4, d is -1 and the clip begins at 3.
  if (t1 < 0) {
    const double first = begin_of(segments_.front());
    d = -first;
    t1 = s->_begin() - first;
  }
  vq_sptr<zi_msegment> m = zi_msegment::create(s);
  m->src_in = s->_src_in() + d;
  segments_[i] = m->_segment();
  if (i != 0) _shift_before(clip, d);
  // Comes last because a forward _shift_before() moves the whole clip, and this puts its end back.
  // For 0 to 4 and 4 to 10 with t 6, the first becomes 2 to 6 and the clip 6 to 10.
  _set_clip_range(clip, t1, e);
}

void zi_mtrack::_extend_out_ripple(const vq_sptr<zi_clip>& clip, double t) {
  changed();
  if (!edit_times_finite("extend_out_ripple", {t})) return;
  vq_sptr<zi_segment> s = _segment_for_clip(clip);
  if (!s) return;
  const double begin = s->_begin();
  const double t1 = std::max(t, begin);
  // The segments behind move by as much as the end does: taking 2 to 5 out to 8 turns a following
  // 5 to 9 into 8 to 12.
  _shift_after(clip, t1 - s->_end());
  _set_clip_range(clip, begin, t1);
}

// ---- cuts

void zi_mtrack::_insert_cut(double t) {
  changed();
  if (!edit_times_finite("insert_cut", {t})) return;
  const double r = rate();
  if (r == 0.0) {
    for (size_t i = 0; i < segments_.size(); ++i) {
      vq_sptr<zi_segment> s = segments_[i];
      // The time must lie strictly inside, so a cut at an existing edge does nothing, and just the
      // first segment that holds t is cut. A segment 2 to 10 with source 0 to 8 cut at 5 gives 2
      // to 5 with source 0 to 3, and 5 to 10 with source 3 to 8.
      if (!(begin_of(s) < t && t < end_of(s))) continue;
      // Both halves are records of the segment, so its flags and data stay on both.
      vq_sptr<zi_msegment> later = zi_msegment::create(s);
      later->begin = t;
      later->src_in = s->_src_in() + (t - s->_begin());
      vq_sptr<zi_msegment> earlier = zi_msegment::create(s);
      earlier->end = t;
      earlier->src_out = s->_src_out() + (t - s->_end());
      // The shortened half must be stored before the other is added, or _add_segment() would see
      // the uncut segment as an overlap and record a transition. The later half gets its own copy
      // of the clip there.
      segments_[i] = earlier->_segment();
      _add_segment(later->_segment());
      return;
    }
    return;
  }
  const int64_t f = frames(t, r);
  for (size_t i = 0; i < segments_.size(); ++i) {
    vq_sptr<zi_segment> s = segments_[i];
    // Edges are compared as frames, so a time that falls on the same frame as an edge cuts
    // nothing.
    if (!(frames(begin_of(s), r) < f && f < frames(end_of(s), r))) continue;
    vq_sptr<zi_msegment> later = zi_msegment::create(s);
    later->src_in = time_of(frames(s->_src_in(), r) + f - frames(s->_begin(), r), r);
    later->begin = time_of(f, r);
    vq_sptr<zi_msegment> earlier = zi_msegment::create(s);
    earlier->src_out = time_of(f + frames(s->_src_out(), r) - frames(s->_end(), r), r);
    earlier->end = time_of(f, r);
    segments_[i] = earlier->_segment();
    _add_segment(later->_segment());
    return;
  }
}

vq_sptr<zi_track> zi_mtrack::_extract_range(double a, double b) {
  changed();
  if (!edit_times_finite("extract_range", {a, b})) return {};
  if (segments_.empty() || begin_of(segments_.front()) > b) return {};
  std::vector<vq_sptr<zi_segment>> run;
  // A reversed range takes nothing and leaves the track as it was, uncut.
  if (a <= b) run = cut_out(a, b);
  // The taken track receives just the segments, at the times they had, and nothing closes the gap
  // they leave here.
  vq_sptr<zi_mtrack> taken = create(vq_dict_of({{zi_track::kSegmentsKey(), vq_array_from(run)}}));
  return taken ? taken->_track() : nullptr;
}

std::vector<vq_sptr<zi_segment>> zi_mtrack::cut_out(double a, double b) {
  // Cutting at both ends first leaves whole segments to take. For 0 to 10 and the range 3 to 6 the
  // cuts give 0 to 3, 3 to 6 and 6 to 10; the last begin before 3 is at index 0, the last end up
  // to 6 at index 1, so index 1 is taken.
  _insert_cut(a);
  _insert_cut(b);
  size_t last_before = npos, last_inside = npos;
  for (size_t i = 0; i < segments_.size(); ++i) {
    if (begin_of(segments_[i]) < a) last_before = i;
    if (end_of(segments_[i]) <= b) last_inside = i;
  }
  const size_t first = last_before == npos ? 0 : last_before + 1;
  std::vector<vq_sptr<zi_segment>> run;
  // A run that would end before it starts (overlapping segments) takes nothing.
  if (last_inside != npos && first <= last_inside) {
    // Copied out before the erase, which drops the track's own references to these segments.
    run.assign(segments_.begin() + static_cast<ptrdiff_t>(first), segments_.begin() + static_cast<ptrdiff_t>(last_inside + 1));
    segments_.erase(segments_.begin() + static_cast<ptrdiff_t>(first), segments_.begin() + static_cast<ptrdiff_t>(last_inside + 1));
    changed();  // the cuts above added segments
  }
  return run;
}
