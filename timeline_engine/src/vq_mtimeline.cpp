// The editing copy of a timeline, and the timeline operations that go through it.
#include "vqtimeline/vq_mtimeline.h"

#include "vq_timeline_internal.h"
#include "vqbase/vq_dict_builder.h"

using vq_timeline::edit_times_finite;

// Edits a timeline as a list of tracks taken out of its dictionary, then packs the list and the
// graph back over that dictionary to make a new timeline. Tracks are matched by identity, and
// slots may be empty. A change inside a track goes through a zi_mtrack, whose result takes over
// the slot, so a track pointer held from before such an edit no longer matches. The zi_timeline
// operations at the end open an editing copy, change it and answer its _timeline().
zi_mtimeline::zi_mtimeline(const vq_sptr<zi_dict>& source) : source_(source) {
  if (!source) return;
  if (vq_sptr<zi_array> tracks = source->value_as<zi_array>(zi_timeline::kTracksKey()))
    for (uint64_t i = 0; i < tracks->_count(); ++i) tracks_.push_back(vq_query<zi_track>(tracks->_items()[i]));
  graph_ = source->value_as<zi_graph>(zi_timeline::kGraphKey());
}

vq_sptr<zi_mtimeline> zi_mtimeline::create(const vq_sptr<zi_timeline>& timeline) {
  return vq_new<zi_mtimeline>(timeline ? timeline->_dict() : nullptr);
}

vq_sptr<zi_mtimeline> zi_mtimeline::create(const vq_sptr<zi_dict>& dict) { return vq_new<zi_mtimeline>(dict); }

vq_sptr<zi_dict> zi_mtimeline::_dict() const {
  vq_sptr<zi_dict> fields = vq_dict_of({{zi_timeline::kTracksKey(), vq_array_from(tracks_)}, {zi_timeline::kGraphKey(), graph_}});
  return source_ ? source_->_merge(fields) : fields;
}

vq_sptr<zi_timeline> zi_mtimeline::_timeline() const {
  return vq_query<zi_timeline>(zi_class::create_instance(_dict()));
}

// An empty slot counts as a track that begins at 0, so tracks beginning at 3 and 5 next to an
// empty slot give 0, not 3.
double zi_mtimeline::_begin() const {
  if (tracks_.empty()) return 0.0;
  double best = tracks_[0] ? tracks_[0]->_begin() : 0.0;
  for (const vq_sptr<zi_track>& t : tracks_) {
    double b = t ? t->_begin() : 0.0;
    if (vq_time_compare(best, b) >= 0) best = b;
  }
  return best;
}

double zi_mtimeline::_end() const {
  if (tracks_.empty()) return 0.0;
  double best = tracks_[0] ? tracks_[0]->_end() : 0.0;
  for (const vq_sptr<zi_track>& t : tracks_) {
    double e = t ? t->_end() : 0.0;
    if (vq_time_compare(best, e) < 0) best = e;
  }
  return best;
}

vq_sptr<zi_track> zi_mtimeline::_track_for_clip(const vq_sptr<zi_clip>& clip) const {
  if (!clip) return {};
  for (const vq_sptr<zi_track>& t : tracks_)
    if (t && t->_segment_for_clip(clip)) return t;
  return {};
}

// Stores a new track built from the given one's dictionary, so later calls that match by identity
// need the returned track. _insert_track() stores the given object itself.
vq_sptr<zi_track> zi_mtimeline::_add_track(const vq_sptr<zi_track>& track) {
  vq_sptr<zi_track> added = zi_track::create(track ? track->_dict() : nullptr);
  tracks_.push_back(added);
  return added;
}

vq_sptr<zi_array> zi_mtimeline::_add_tracks(const vq_sptr<zi_array>& tracks) {
  std::vector<vq_sptr<zi_track>> added;
  for (uint64_t i = 0, n = tracks ? tracks->_count() : 0; i < n; ++i)
    added.push_back(_add_track(vq_query<zi_track>(tracks->_items()[i])));
  return vq_array_from(added);
}

void zi_mtimeline::_insert_track(const vq_sptr<zi_track>& track, int64_t index) {
  if (!track) return;
  // A track already in the list is not inserted a second time, nor moved.
  for (const vq_sptr<zi_track>& t : tracks_)
    if (t == track) return;
  // Positions form a ring of count + 1 places (the end, then each track); stepping
  // index places from the end lands on index modulo count + 1.
  const int64_t ring = static_cast<int64_t>(tracks_.size()) + 1;
  // With 3 tracks the ring is 4: index 0 or 4 gives 0 steps and appends, index 1 goes before the
  // first track, and index -1 gives -1, then 3 steps, which is before the last track.
  int64_t steps = index % ring;
  if (steps < 0) steps += ring;
  const size_t before = steps == 0 ? tracks_.size() : static_cast<size_t>(steps - 1);
  tracks_.insert(tracks_.begin() + static_cast<ptrdiff_t>(before), track);
}

template <class Edit>
void zi_mtimeline::edit_every_track(Edit edit) {
  // An empty slot is edited too and comes back as a track built from no source.
  for (vq_sptr<zi_track>& entry : tracks_) {
    vq_sptr<zi_mtrack> editing = zi_mtrack::create(entry);
    if (!editing) continue;
    edit(editing.get());
    entry = editing->_track();
  }
}

void zi_mtimeline::_insert_cut(double t) {
  // Tested before the loop, since the loop would rebuild every track even when the track's own
  // check refused the time.
  if (!edit_times_finite("insert_cut", {t})) return;
  edit_every_track([t](zi_mtrack* m) { m->_insert_cut(t); });
}

vq_sptr<zi_track> zi_mtimeline::_remove_clip(const vq_sptr<zi_clip>& clip) {
  vq_sptr<zi_track> found = _track_for_clip(clip);
  if (!found) return {};
  for (vq_sptr<zi_track>& entry : tracks_) {
    if (entry != found) continue;
    vq_sptr<zi_mtrack> editing = zi_mtrack::create(entry);
    if (!editing) return {};
    editing->_remove_clip(clip);
    // The rebuilt track replaces the found one, so the caller gets the new object and not the one
    // it may hold.
    entry = editing->_track();
    return entry;
  }
  return {};
}

vq_sptr<zi_track> zi_mtimeline::_remove_track(const vq_sptr<zi_track>& track) {
  if (!track) return {};
  for (size_t i = 0; i < tracks_.size(); ++i)
    if (tracks_[i] == track) {
      tracks_.erase(tracks_.begin() + static_cast<ptrdiff_t>(i));
      return track;
    }
  return {};
}

void zi_mtimeline::_replace_track(const vq_sptr<zi_track>& old_track, const vq_sptr<zi_track>& new_track) {
  if (!old_track || !new_track) return;
  for (vq_sptr<zi_track>& entry : tracks_)
    if (entry == old_track) {
      entry = new_track;
      return;
    }
}

void zi_mtimeline::_shift_all(double offset) {
  // A zero offset stops here, so the tracks stay the same objects.
  if (offset == 0.0 || !edit_times_finite("shift_all", {offset})) return;
  edit_every_track([offset](zi_mtrack* m) { m->_shift_all(offset); });
}

void zi_mtimeline::_remove_empty_tracks() {
  // Empty slots go as well as tracks without segments.
  std::erase_if(tracks_, [](const vq_sptr<zi_track>& t) {
    vq_sptr<zi_array> segments = t ? t->_segments() : nullptr;
    return !segments || segments->_count() == 0;
  });
}

// ---- the timeline operations that work through the editing copies

vq_sptr<zi_timeline> zi_timeline::boilerplate(const vq_sptr<zi_dict>& dict) {
  vq_sptr<zi_timeline> timeline = create(dict);
  vq_sptr<zi_mtimeline> editing = zi_mtimeline::create(timeline);
  if (!editing) return {};
  // The same dictionary describes both the timeline and its added track.
  editing->_add_track(zi_track::create(dict));
  return editing->_timeline();
}

// The result is built on the other timeline: its tracks come first, then copies of this one's, so
// 2 tracks there and 3 here give 5.
vq_sptr<zi_timeline> zi_timeline::_appended_to(const vq_sptr<zi_timeline>& other) const {
  vq_sptr<zi_mtimeline> editing = zi_mtimeline::create(other);
  if (!editing) return {};
  editing->_add_tracks(_tracks());
  return editing->_timeline();
}

vq_sptr<zi_timeline> zi_timeline::_rebuilt() const {
  vq_sptr<zi_mtimeline> editing = zi_mtimeline::create(_dict());
  if (!editing) return {};
  vq_sptr<zi_array> tracks = _tracks();
  for (uint64_t i = 0, n = tracks ? tracks->_count() : 0; i < n; ++i) {
    vq_sptr<zi_track> track = vq_query<zi_track>(tracks->_items()[i]);
    vq_sptr<zi_mtrack> copy = zi_mtrack::create(track);
    if (!track || !copy) continue;
    copy->_nop();
    // The match is by identity, so this needs _tracks() and _dict() to hand out the same track
    // objects.
    editing->_replace_track(track, copy->_track());
  }
  return editing->_timeline();
}
