// Groups and story groups: a timeline inside, a level, and for story groups the
// screenplay data and the storyline track marked among the timeline's tracks.
#include "vqtimeline/vq_group.h"

#include <unordered_set>
#include <vector>

#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_mtimeline.h"
#include "vqtimeline/vq_mtrack.h"
#include "vq_timeline_internal.h"

// Groups are immutable wrappers around one state dictionary, which holds the level, the tracks
// and, for story groups, the screenplay fields. A plain group builds a timeline from that
// dictionary and forwards timeline questions to it; a story group wraps a plain group in the same
// way and also finds its storyline among the tracks by a marker. An edit merges changed keys over
// the state and creates a new object, so the order of each merge decides which value survives. The
// level text, not the class, decides what counts as a story group when children are taken, dropped
// or filtered.
const vq_sptr<zi_string>& zi_group::kClassNameValue() { VQ_KEY_STRING("zi_group"); }
const vq_sptr<zi_string>& zi_group::kLevelKey() { VQ_KEY_STRING("level"); }
const vq_sptr<zi_string>& zi_group::kStorylineKey() { VQ_KEY_STRING("storyline"); }
const vq_sptr<zi_string>& zi_group::kInfoObjectKey() { VQ_KEY_STRING("object"); }
const vq_sptr<zi_string>& zi_group::kInfoMetadataKey() { VQ_KEY_STRING("metadata"); }
const vq_sptr<zi_string>& zi_group::kLevelGroup() { VQ_KEY_STRING("Group"); }
const vq_sptr<zi_string>& zi_group::kLevelSubEdit() { VQ_KEY_STRING("Sub-Edit"); }
const vq_sptr<zi_string>& zi_group::kLevelArc() { VQ_KEY_STRING("ArcClip"); }
const vq_sptr<zi_string>& zi_group::kLevelProject() { VQ_KEY_STRING("Project"); }
const vq_sptr<zi_string>& zi_group::kLevelShow() { VQ_KEY_STRING("Show"); }
// The stored text is "Story Group", so code must compare with this key and not with a literal
// "Sequence".
const vq_sptr<zi_string>& zi_group::kLevelSequence() { VQ_KEY_STRING("Story Group"); }
const vq_sptr<zi_string>& zi_group::kLevelScene() { VQ_KEY_STRING("Scene"); }
const vq_sptr<zi_string>& zi_group::kLevelShot() { VQ_KEY_STRING("Shot"); }
const vq_sptr<zi_string>& zi_group::kLevelSeries() { VQ_KEY_STRING("Series"); }
const vq_sptr<zi_string>& zi_group::kLevelSeason() { VQ_KEY_STRING("Season"); }
const vq_sptr<zi_string>& zi_group::kLevelEpisode() { VQ_KEY_STRING("Episode"); }
const vq_sptr<zi_string>& zi_group::kLevelAct() { VQ_KEY_STRING("Act"); }
// Besides naming the class, this string is the key under which a track carries its storyline
// marker.
const vq_sptr<zi_string>& zi_storygroup::kClassNameValue() { VQ_KEY_STRING("zi_storygroup"); }
const vq_sptr<zi_string>& zi_storygroup::kCharactersKey() { VQ_KEY_STRING("characters"); }
const vq_sptr<zi_string>& zi_storygroup::kLocationsKey() { VQ_KEY_STRING("locations"); }
const vq_sptr<zi_string>& zi_storygroup::kTextKey() { VQ_KEY_STRING("text"); }

vq_sptr<zi_object> zi_group::_query(vq_v2lu id) { return vq_query_as<zi_group, zi_timeline>(this, id); }
vq_sptr<zi_object> zi_storygroup::_query(vq_v2lu id) { return vq_query_as<zi_storygroup, zi_group>(this, id); }

// Compares by text against the table below. "Scene" and "Shot" pass; "Group", "Sub-Edit" and
// "ArcClip" do not, and neither does null.
bool zi_group::is_story_level(const zi_string* level) {
  if (level == nullptr) return false;
  using accessor = const vq_sptr<zi_string>& (*)();
  // The table holds accessor functions and not strings, because the key objects exist only at run
  // time and could not be part of a constexpr array.
  static constexpr accessor kStoryLevels[] = {kLevelProject, kLevelSeries, kLevelSeason,   kLevelEpisode, kLevelAct,
                                              kLevelShow,    kLevelSequence, kLevelScene, kLevelShot};
  for (accessor story : kStoryLevels)
    if (zi_string::compare(level, story().get()) == 0) return true;
  return false;
}

// Goes by level alone: a plain group at level "Scene" passes, while a story group with no level
// fails.
bool zi_group::is_storygroup(const vq_sptr<zi_group>& group) {
  return group && is_story_level(group->_level().get());
}

namespace {

// Lets a const method hand out its own object when an edit would change nothing, so no copy is
// made.
template <class T>
vq_sptr<T> self_of(const T* object) {
  return vq_sptr<T>::borrow(const_cast<T*>(object));
}

// Keys in over win against the same keys in under. Without under, the result is over itself, which
// may be null.
vq_sptr<zi_dict> merged(const vq_sptr<zi_dict>& under, const vq_sptr<zi_dict>& over) {
  if (!under) return over;
  return under->_merge(over);
}

// What a group answers as a timeline, asked of the timeline (or group) inside.
template <class Interface>
class inner_timeline : public Interface {
 public:
  explicit inner_timeline(const vq_sptr<zi_dict>& state) : Interface(state) {}

  // Answers with the wrapper's own state and not the inner timeline's dictionary, so the level and
  // story fields are part of what callers get.
  vq_sptr<zi_dict> _dict() const override { return this->state_; }
  vq_sptr<zi_value> _value(const vq_sptr<zi_context>& context) const override {
    return inner() ? inner()->_value(context) : nullptr;
  }
  vq_rectd _output_rect(vq_rectd rect, const vq_sptr<zi_context>& context) const override {
    // With nothing inside, the rectangle passes through unchanged, where the other questions
    // answer null or 0.
    return inner() ? inner()->_output_rect(rect, context) : rect;
  }
  double _begin() const override { return inner() ? inner()->_begin() : 0.0; }
  double _end() const override { return inner() ? inner()->_end() : 0.0; }
  vq_sptr<zi_graph> _graph() const override { return inner() ? inner()->_graph() : nullptr; }
  vq_sptr<zi_array> _tracks() const override { return inner() ? inner()->_tracks() : nullptr; }
  vq_sptr<zi_array> _handles() const override { return inner() ? inner()->_handles() : nullptr; }
  vq_sptr<zi_array> _clips_for_handle(const vq_sptr<zi_handle>& handle) const override {
    return inner() ? inner()->_clips_for_handle(handle) : nullptr;
  }
  vq_sptr<zi_segment> _segment_for_clip(const vq_sptr<zi_clip>& clip) const override {
    return inner() ? inner()->_segment_for_clip(clip) : nullptr;
  }
  vq_sptr<zi_track> _track_for_clip(const vq_sptr<zi_clip>& clip) const override {
    return inner() ? inner()->_track_for_clip(clip) : nullptr;
  }

 protected:
  // Returns a bare pointer that the derived object's own member keeps alive. A plain group gives
  // its timeline and a story group gives its plain group, so a story group's question takes two
  // steps to reach the timeline.
  virtual zi_timeline* inner() const = 0;
};

// The track without the clips of handle (the track itself when it has none).
vq_sptr<zi_track> without_handle(const vq_sptr<zi_track>& track, const vq_sptr<zi_handle>& handle) {
  vq_sptr<zi_array> segments = track->_segments();
  vq_sptr<zi_mtrack> editing;
  // Walks the segment list of the original track while the removals go to the editable copy, so
  // the indices stay valid.
  for (uint64_t i = 0; segments && i < segments->_count(); ++i) {
    vq_sptr<zi_segment> segment = vq_query<zi_segment>(segments->_element(i));
    vq_sptr<zi_clip> clip = segment ? segment->_clip() : nullptr;
    vq_sptr<zi_handle> on = clip ? clip->_handle() : nullptr;
    // A clip without a handle matches nothing and stays.
    if (!on || zi_handle::compare(on.get(), handle.get()) != 0) continue;
    // The editable copy is made at the first match, so a track without one costs no copy.
    if (!editing) editing = zi_mtrack::create(track);
    editing->_remove_clip(clip);
  }
  // Returning the same object when nothing matched matters: _drop_child compares addresses to
  // learn whether a track changed.
  return editing ? editing->_track() : track;
}

// The level and the timeline are both read from one dictionary, so neither may be changed alone:
// each edit builds a new dictionary and a new group from it.
class _zi_group final : public inner_timeline<zi_group> {
 public:
  explicit _zi_group(const vq_sptr<zi_dict>& state)
      : inner_timeline<zi_group>(state),
        level_(state ? state->value_as<zi_string>(kLevelKey()) : nullptr),
        timeline_(zi_timeline::create(state)) {}

  vq_sptr<zi_string> _level() const override { return level_; }
  vq_sptr<zi_timeline> _timeline() const override { return timeline_; }

  // The new level can change the class of the result: going from "Group" to "Scene" returns a
  // story group, and other levels return a plain group. The tracks come along because they are in
  // the same state.
  vq_sptr<zi_group> _with_level(const vq_sptr<zi_string>& level) const override {
    if (zi_string::compare(level.get(), level_.get()) == 0) return self_of<zi_group>(this);
    vq_sptr<zi_dict> state = merged(state_, vq_dict_of({{kLevelKey(), level}}));
    if (is_story_level(level.get())) return zi_storygroup::create(state);
    return zi_group::create(state);
  }

  vq_sptr<zi_group> _with_timeline(const vq_sptr<zi_timeline>& timeline) const override {
    if (timeline.get() == timeline_.get()) return self_of<zi_group>(this);
    vq_sptr<zi_dict> dict = timeline ? timeline->_dict() : nullptr;
    // The timeline's dictionary may name its own class, so the group's class name is laid over it
    // before it goes over the state. Other keys of the timeline win against the group's, a level
    // included.
    vq_sptr<zi_dict> over = merged(dict, vq_dict_of({{zi_instance::kClassNameKey(), kClassNameValue()}}));
    return zi_group::create(merged(state_, over));
  }

  // This group's tracks, then other's; the result keeps other's level and state
  // when other is a group, this group's otherwise.
  vq_sptr<zi_timeline> _appended_to(const vq_sptr<zi_timeline>& other) const override {
    if (!other) return self_of<zi_group>(this);
    // With no timeline of its own the group has nothing to join, and the result is null.
    if (!timeline_) return {};
    if (vq_sptr<zi_group> group = vq_query<zi_group>(other)) {
      vq_sptr<zi_timeline> inner = group->_timeline();
      vq_sptr<zi_timeline> both = inner ? inner->_appended_to(timeline_) : nullptr;
      // The joined timeline is a copy of this group's and so carries this group's
      // level, which would replace other's: other keeps its own.
      vq_sptr<zi_dict> dict = both ? both->_dict() : nullptr;
      // Calling _with_timeline on the other group lets that group's class decide the result, so a
      // story group stays a story group.
      return dict ? group->_with_timeline(zi_timeline::create(dict->_without_key(kLevelKey()))) : nullptr;
    }
    return _with_timeline(other->_appended_to(timeline_));
  }
  vq_sptr<zi_timeline> _rebuilt() const override { return timeline_ ? _with_timeline(timeline_->_rebuilt()) : nullptr; }

  // Plain groups keep no storyline.
  vq_sptr<zi_group> _take_child(const vq_sptr<zi_handle>&, int32_t, const vq_sptr<zi_group>&,
                                const vq_sptr<zi_dict>&) const override {
    return self_of<zi_group>(this);
  }

  // The clips of handle go from every track; nothing moves, empty tracks stay.
  vq_sptr<zi_group> _drop_child(const vq_sptr<zi_handle>& handle, const vq_sptr<zi_object>&) const override {
    // Without a handle there is nothing to look for, so the group itself comes back.
    if (!handle) return self_of<zi_group>(this);
    vq_sptr<zi_array> tracks = _tracks();
    std::vector<vq_sptr<zi_object>> kept;
    bool changed = false;
    for (uint64_t i = 0; tracks && i < tracks->_count(); ++i) {
      vq_sptr<zi_track> track = vq_query<zi_track>(tracks->_element(i));
      vq_sptr<zi_track> without = track ? without_handle(track, handle) : nullptr;
      // An address that differs means without_handle removed at least one clip.
      changed = changed || (without && without.get() != track.get());
      // An element that is not a track is carried over as it is, so the order and number of
      // elements do not change.
      kept.push_back(without ? vq_sptr<zi_object>(without) : tracks->_element(i));
    }
    vq_sptr<zi_dict> over = vq_dict_of({{zi_instance::kClassNameKey(), kClassNameValue()}});
    // Tracks enter the merge only when one changed; otherwise the new group differs from the old
    // state at most in its class name.
    if (changed) over = merged(vq_dict_of({{zi_timeline::kTracksKey(), vq_array_from(kept)}}), over);
    return zi_group::create(merged(state_, over));
  }

 protected:
  zi_timeline* inner() const override { return timeline_.get(); }

 private:
  vq_sptr<zi_string> level_;
  vq_sptr<zi_timeline> timeline_;
};

const vq_sptr<zi_dict>& storyline_marker() {
  // Allocated once on first use and never freed, so the marker stays valid even for code that runs
  // while the program shuts down.
  static const vq_sptr<zi_dict>& marker = *::new vq_sptr<zi_dict>(vq_dict_of(
      {{zi_storygroup::kClassNameValue(), vq_dict_of({{zi_group::kStorylineKey(), vq_value_of<uint32_t>({1u})}})}}));
  return marker;
}

// The presence of the "storyline" key in the marker dictionary decides; its value is not looked
// at.
bool is_storyline(const vq_sptr<zi_track>& track) {
  vq_sptr<zi_dict> dict = track ? track->_dict() : nullptr;
  vq_sptr<zi_dict> mark = dict ? dict->value_as<zi_dict>(zi_storygroup::kClassNameValue()) : nullptr;
  if (!mark) return false;
  vq_sptr<zi_array> keys = mark->_keys();
  return keys && zi_array::find(keys.get(), zi_group::kStorylineKey().get()) != ~0ull;
}

class _zi_storygroup final : public inner_timeline<zi_storygroup> {
 public:
  // Builds the plain group first and hands it to the private constructor, which needs it both for
  // the state and for the search for the storyline.
  explicit _zi_storygroup(const vq_sptr<zi_dict>& given) : _zi_storygroup(given, zi_group::create(given)) {}

  vq_sptr<zi_string> _level() const override { return group_ ? group_->_level() : nullptr; }
  vq_sptr<zi_timeline> _timeline() const override { return group_ ? group_->_timeline() : nullptr; }

  // The inner group may come back as either class, but with_group uses just its state, so a story
  // group stays one even at a level such as "Sub-Edit".
  vq_sptr<zi_group> _with_level(const vq_sptr<zi_string>& level) const override {
    return with_group(group_ ? group_->_with_level(level) : nullptr);
  }
  vq_sptr<zi_group> _with_timeline(const vq_sptr<zi_timeline>& timeline) const override {
    return with_group(group_ ? group_->_with_timeline(timeline) : nullptr);
  }
  // Appending gives a plain group (or other's class when other is a group).
  vq_sptr<zi_timeline> _appended_to(const vq_sptr<zi_timeline>& other) const override {
    return group_ ? vq_query<zi_group>(group_->_appended_to(other)) : nullptr;
  }
  vq_sptr<zi_timeline> _rebuilt() const override { return group_ ? _with_timeline(group_->_rebuilt()) : nullptr; }

  vq_sptr<zi_group> _take_child(const vq_sptr<zi_handle>& handle, int32_t index, const vq_sptr<zi_group>& child,
                                const vq_sptr<zi_dict>& meta) const override;
  vq_sptr<zi_group> _drop_child(const vq_sptr<zi_handle>& handle, const vq_sptr<zi_object>& child) const override;

  vq_sptr<zi_array> _storyline_handles() const override {
    std::vector<vq_sptr<zi_handle>> handles;
    vq_sptr<zi_array> segments = storyline_ ? storyline_->_segments() : nullptr;
    for (uint64_t i = 0; segments && i < segments->_count(); ++i) {
      vq_sptr<zi_segment> segment = vq_query<zi_segment>(segments->_element(i));
      vq_sptr<zi_clip> clip = segment ? segment->_clip() : nullptr;
      // Clips without a handle are left out, so a position in this list need not match the
      // segment's index on the storyline.
      if (vq_sptr<zi_handle> h = clip ? clip->_handle() : nullptr) handles.push_back(h);
    }
    return vq_array_from(handles);
  }
  vq_sptr<zi_track> _storyline() const override { return storyline_; }
  vq_sptr<zi_array> _characters() const override { return characters_; }
  vq_sptr<zi_array> _locations() const override { return locations_; }
  vq_sptr<zi_string> _text() const override { return text_; }

  vq_sptr<zi_storygroup> _with_storyline(const vq_sptr<zi_track>& track) const override {
    vq_sptr<zi_array> tracks = _tracks();
    for (uint64_t i = 0; track && tracks && i < tracks->_count(); ++i)
      if (tracks->_items()[i] == track.get()) return self_of<zi_storygroup>(this);
    // A null track yields a track with nothing but the marker, which is an empty storyline. For a
    // given track the marker is merged over its dictionary, so its segments and other keys stay.
    return with_marked_storyline(zi_track::create(merged(track ? track->_dict() : nullptr, storyline_marker())));
  }
  // The story group with this track, already carrying the marker, as its storyline.
  vq_sptr<zi_storygroup> with_marked_storyline(const vq_sptr<zi_track>& marked) const {
    if (!marked) return {};
    vq_sptr<zi_array> tracks = _tracks();
    std::vector<vq_sptr<zi_object>> kept;
    bool replaced = false;
    for (uint64_t i = 0; tracks && i < tracks->_count(); ++i) {
      vq_sptr<zi_object> t = tracks->_element(i);
      // The old storyline is replaced at its own position, so the order of the tracks holds.
      if (!replaced && storyline_ && t.get() == storyline_.get()) {
        kept.push_back(marked);
        replaced = true;
      } else {
        kept.push_back(t);
      }
    }
    // A group that had no storyline gets it as the first track, and the other tracks move up by
    // one.
    if (!replaced) kept.insert(kept.begin(), marked);
    return zi_storygroup::create(merged(state_, vq_dict_of({{zi_timeline::kTracksKey(), vq_array_from(kept)}})));
  }
  vq_sptr<zi_storygroup> _with_characters(const vq_sptr<zi_array>& characters) const override {
    return zi_storygroup::create(merged(state_, vq_dict_of({{kCharactersKey(), characters}})));
  }
  vq_sptr<zi_storygroup> _with_locations(const vq_sptr<zi_array>& locations) const override {
    return zi_storygroup::create(merged(state_, vq_dict_of({{kLocationsKey(), locations}})));
  }
  vq_sptr<zi_storygroup> _with_text(const vq_sptr<zi_string>& text) const override {
    return zi_storygroup::create(merged(state_, vq_dict_of({{kTextKey(), text}})));
  }

 protected:
  zi_timeline* inner() const override { return group_.get(); }

 private:
  _zi_storygroup(const vq_sptr<zi_dict>& given, const vq_sptr<zi_group>& group)
      : inner_timeline<zi_storygroup>(merged(given, group ? group->_state() : nullptr)), group_(group) {
    vq_sptr<zi_array> tracks = group_ ? group_->_tracks() : nullptr;
    // Stops at the first marked track, so if several carry the marker, the lowest one in the list
    // is the storyline.
    for (uint64_t i = 0; tracks && i < tracks->_count() && !storyline_; ++i) {
      vq_sptr<zi_track> track = vq_query<zi_track>(tracks->_element(i));
      if (is_storyline(track)) storyline_ = track;
    }
    if (state_) {
      characters_ = state_->value_as<zi_array>(kCharactersKey());
      locations_ = state_->value_as<zi_array>(kLocationsKey());
      text_ = state_->value_as<zi_string>(kTextKey());
    }
  }

  // Lays the changed group's state over this one's, so characters, locations and text survive
  // unless that state has them too. The group's class name comes along as well, and create() sets
  // it back to the story group's.
  vq_sptr<zi_group> with_group(const vq_sptr<zi_group>& group) const {
    if (!group) return {};
    return zi_storygroup::create(merged(state_, group->_state()));
  }

  vq_sptr<zi_group> group_;
  vq_sptr<zi_track> storyline_;
  vq_sptr<zi_array> characters_;
  vq_sptr<zi_array> locations_;
  vq_sptr<zi_string> text_;
};

// A copy of a segment moved later by shift.
vq_sptr<zi_segment> moved(const vq_sptr<zi_segment>& segment, double shift) {
  // Moves the segment's place on the track but not its source range, so the same part of the clip
  // shows later. A zero shift returns the very same segment.
  if (shift == 0.0) return segment;
  return vq_timeline::segment_rebuilt(vq_timeline::segment_others(segment),
                                      {segment->_clip(), segment->_begin() + shift, segment->_end() + shift,
                                       segment->_src_in(), segment->_src_out(), segment->_tmpdata()});
}

// The storyline with the segments at lo and hi changing places; the ones between
// follow by the difference of the two lengths.
vq_sptr<zi_track> swapped(const std::vector<vq_sptr<zi_segment>>& segments, size_t lo, size_t hi) {
  // With A at 0 to 2, X at 2 to 3 and B at 3 to 8, the lengths are 2 and 5 and s is 3. A goes to 6
  // to 8, B to 0 to 5 and X to 5 to 6, so the total span stays 0 to 8.
  const vq_sptr<zi_segment>& a = segments[lo];
  const vq_sptr<zi_segment>& b = segments[hi];
  const double da = a->_end() - a->_begin(), db = b->_end() - b->_begin(), s = db - da;
  // This track is made from the segments alone and has no marker; the caller adds it through
  // _with_storyline.
  vq_sptr<zi_mtrack> editing = zi_mtrack::create(zi_track::create(vq_dict_of({{zi_track::kSegmentsKey(), vq_array_from(segments)}})));
  const double a_begin = a->_begin(), b_begin = b->_begin();
  editing->_set_clip_range(a->_clip(), b_begin + s, b_begin + s + da);
  editing->_set_clip_range(b->_clip(), a_begin, a_begin + db);
  // What lies between keeps its length and slides by s, which is negative when the later segment
  // is the shorter one.
  for (size_t k = lo + 1; k < hi; ++k)
    editing->_set_clip_range(segments[k]->_clip(), segments[k]->_begin() + s, segments[k]->_end() + s);
  return editing->_track();
}

// A child with a story level is taken off the storyline and the gap closes. For another child the
// plain group's removal runs, which takes the handle's clips off each track and leaves gaps.
vq_sptr<zi_group> _zi_storygroup::_drop_child(const vq_sptr<zi_handle>& handle, const vq_sptr<zi_object>& child) const {
  vq_sptr<zi_group> obtained;
  if (vq_sptr<zi_group> group = vq_query<zi_group>(child); group && is_storygroup(group)) {
    // Only the storyline's own segments close up: a clip of the handle on another
    // track is not on the storyline and must not pull the storyline back.
    vq_sptr<zi_array> segments = storyline_ ? storyline_->_segments() : nullptr;
    vq_sptr<zi_mtrack> editing;
    for (uint64_t i = 0; segments && i < segments->_count(); ++i) {
      vq_sptr<zi_segment> segment = vq_query<zi_segment>(segments->_element(i));
      vq_sptr<zi_clip> clip = segment ? segment->_clip() : nullptr;
      vq_sptr<zi_handle> on = clip ? clip->_handle() : nullptr;
      if (!on || !handle || zi_handle::compare(on.get(), handle.get()) != 0) continue;
      if (!editing) editing = zi_mtrack::create(storyline_);
      // Must be asked before the removal, while the clip still has a neighbour on the track.
      vq_sptr<zi_clip> previous = editing->_previous_clip(clip);
      editing->_remove_clip(clip);
      // The length comes from the original segment, and shifts do not alter a length. Dropping 2
      // to 5 from 0 to 2, 2 to 5 and 5 to 6 gives -3, and the last segment lands on 2 to 3.
      const double d = -(segment->_end() - segment->_begin());
      if (previous)
        editing->_shift_after(previous, d);
      else
        editing->_shift_all(d);
    }
    // No clip matched, so the result is a new story group with the same state.
    if (!editing) return zi_storygroup::create(_state());
    // The copy keeps the storyline's dictionary, marker included.
    vq_sptr<zi_track> closed = editing->_track();
    return is_storyline(closed) ? with_marked_storyline(closed) : _with_storyline(closed);
  }
  obtained = group_ ? group_->_drop_child(handle, child) : nullptr;
  return obtained ? zi_storygroup::create(merged(state_, obtained->_state())) : nullptr;
}

// Puts a child on the storyline at index, or, if its handle is already there, swaps it with the
// segment at that index. A child whose level is not a story level leaves the group as it is.
vq_sptr<zi_group> _zi_storygroup::_take_child(const vq_sptr<zi_handle>& handle, int32_t index,
                                              const vq_sptr<zi_group>& child, const vq_sptr<zi_dict>& meta) const {
  if (!is_storygroup(child)) return self_of<zi_group>(this);
  vq_sptr<zi_storygroup> placed;
  if (zi_string::compare(_level().get(), kLevelScene().get()) == 0) {
    // A scene keeps no clips for its children; at most it gains an empty storyline.
    placed = _with_storyline(zi_track::create(storyline_ ? storyline_->_dict() : nullptr));
  } else {
    vq_sptr<zi_value> end = meta ? meta->value_as<zi_value>(zi_clip::kEndKey()) : nullptr;
    // A missing end or one below 0.1 would give a clip too short to use, so it becomes 10.0; an
    // end of 0.05 is replaced, 0.1 is kept.
    if (meta && (!end || end->element_as<double>(0) < 0.1)) end = vq_value_of<double>({10.0});
    vq_sptr<zi_clip> clip = zi_clip::create(vq_dict_of({
        {zi_clip::kHandleKey(), handle},
        {zi_clip::kTitleKey(), meta ? meta->value_as<zi_string>(zi_string::create("name")) : nullptr},
        {zi_clip::kBeginKey(), meta ? meta->value_as<zi_value>(zi_string::create("start")) : nullptr},
        {zi_clip::kEndKey(), end},
    }));
    std::vector<vq_sptr<zi_segment>> segments;
    vq_sptr<zi_array> existing = storyline_ ? storyline_->_segments() : nullptr;
    for (uint64_t i = 0; existing && i < existing->_count(); ++i)
      if (auto segment = vq_query<zi_segment>(existing->_element(i))) segments.push_back(segment);
    for (size_t j = 0; j < segments.size(); ++j) {
      vq_sptr<zi_clip> on = segments[j]->_clip();
      if (!on || on->_handle().get() != handle.get()) continue;
      // Already on the storyline: at its own index, or at one that names no
      // segment, it stays where it is; else it swaps places with the segment there.
      if (index < 0 || static_cast<size_t>(index) >= segments.size() || static_cast<size_t>(index) == j)
        return zi_storygroup::create(_state());
      // The swap needs the lower index first. The checks above have ruled out a negative index, so
      // the conversion to size_t is sound.
      placed = _with_storyline(swapped(segments, std::min<size_t>(index, j), std::max<size_t>(index, j)));
      return placed ? zi_storygroup::create(merged(state_, placed->_state())) : nullptr;
    }
    const double length = clip ? clip->_end() - clip->_begin() : 0.0;
    // A negative index, or one past the last segment, means append.
    const size_t at = index < 0 || static_cast<size_t>(index) >= segments.size() ? segments.size() : size_t(index);
    // Testing for 0 first also covers an empty storyline, where back() would be undefined. With
    // segments 0 to 2 and 2 to 5, index 1 begins at 2 and index -1 begins at 5.
    const double begin = at == 0 ? 0.0 : at < segments.size() ? segments[at]->_begin() : segments.back()->_end();
    // Runs after begin has been read and before the insertion, so the new segment is not shifted
    // itself. A length of 10 at index 1 turns 2 to 5 into 12 to 15 and leaves 2 to 12 free.
    for (size_t i = at; i < segments.size(); ++i) segments[i] = moved(segments[i], length);
    segments.insert(segments.begin() + static_cast<ptrdiff_t>(at), zi_segment::create(clip, begin, begin + length));
    // Merging over the old storyline's dictionary replaces the segments and keeps its other keys.
    vq_sptr<zi_dict> track = merged(storyline_ ? storyline_->_dict() : nullptr,
                                    vq_dict_of({{zi_track::kSegmentsKey(), vq_array_from(segments)}}));
    // Marked as it is made, so the new storyline track is built once.
    return with_marked_storyline(zi_track::create(merged(track, storyline_marker())));
  }
  if (!placed) return {};
  return zi_storygroup::create(merged(state_, placed->_state()));
}

vq_sptr<zi_dict> group_defaults() {
  return vq_dict_of({{zi_instance::kClassNameKey(), zi_group::kClassNameValue()}, {zi_group::kLevelKey(), nullptr}});
}

vq_sptr<zi_dict> storygroup_defaults() {
  return vq_dict_of({{zi_instance::kClassNameKey(), zi_storygroup::kClassNameValue()},
                     {zi_group::kLevelKey(), nullptr},
                     {zi_storygroup::kCharactersKey(), nullptr},
                     {zi_storygroup::kLocationsKey(), nullptr},
                     {zi_storygroup::kTextKey(), nullptr}});
}

zi_class* group_class() {
  // The class record is made on the first call and reused by later ones, even if several threads
  // arrive together.
  static zi_class* const record = vq_class_declare<_zi_group>("zi_group", "zi_timeline", group_defaults());
  return record;
}

zi_class* storygroup_class() {
  static zi_class* const record =
      vq_class_declare<_zi_storygroup>("zi_storygroup", "zi_group", storygroup_defaults());
  return record;
}

// Initializing this constant declares both classes when the program loads, before ordinary code
// asks for them. The group goes first because the story group names it as its parent.
[[maybe_unused]] const bool declared = [] {
  group_class();
  storygroup_class();
  return true;
}();

}  // namespace

vq_sptr<zi_group> zi_group::create() { return create(vq_dict_of({{kLevelKey(), zi_string::create("")}})); }

// Passes the dictionary on as it is; the overloads that start from a timeline set the class name
// before they call this one.
vq_sptr<zi_group> zi_group::create(const vq_sptr<zi_dict>& dict) {
  return vq_query<zi_group>(group_class()->_create(dict));
}

vq_sptr<zi_group> zi_group::create(const vq_sptr<zi_timeline>& timeline) {
  vq_sptr<zi_dict> dict = timeline ? timeline->_dict() : nullptr;
  return create(merged(dict, vq_dict_of({{zi_instance::kClassNameKey(), kClassNameValue()}})));
}

// Makes a group of the chosen tracks and clips. The loops read the original timeline while the
// removals go to an editable copy, so the indices stay valid.
vq_sptr<zi_group> zi_group::create(const vq_sptr<zi_timeline>& timeline, const vq_sptr<zi_array>& selection) {
  std::unordered_set<const zi_object*> chosen;
  // Membership goes by address, so the selection must hold the very objects found in the timeline
  // and not equal copies.
  for (uint64_t i = 0, n = selection ? selection->_count() : 0; i < n; ++i) chosen.insert(selection->_element(i).get());
  vq_sptr<zi_mtimeline> editing = zi_mtimeline::create(timeline);
  if (!editing) return {};
  vq_sptr<zi_array> tracks = timeline ? timeline->_tracks() : nullptr;
  for (uint64_t t = 0, n = tracks ? tracks->_count() : 0; t < n; ++t) {
    vq_sptr<zi_track> track = vq_query<zi_track>(tracks->_element(t));
    vq_sptr<zi_array> segments = track ? track->_segments() : nullptr;
    // Choosing a track keeps it whole, whether or not its clips were chosen too.
    if (!segments || chosen.count(track.get())) continue;
    for (uint64_t i = 0; i < segments->_count(); ++i) {
      vq_sptr<zi_segment> segment = vq_query<zi_segment>(segments->_element(i));
      vq_sptr<zi_clip> clip = segment ? segment->_clip() : nullptr;
      if (clip && !chosen.count(clip.get())) editing->_remove_clip(clip);
    }
  }
  editing->_remove_empty_tracks();
  // Moves the rest so that it begins at 0: clips that started at 4 and 9 now start at 0 and 5.
  editing->_shift_all(-editing->_begin());
  return create(merged(editing->_dict(), vq_dict_of({{zi_instance::kClassNameKey(), kClassNameValue()}})));
}

vq_sptr<zi_array> zi_group::filter_storygroup(const vq_sptr<zi_array>& objects) {
  std::vector<vq_sptr<zi_object>> kept;
  for (uint64_t i = 0, n = objects ? objects->_count() : 0; i < n; ++i) {
    vq_sptr<zi_object> element = objects->_element(i);
    // An element that is not a group queries to null and is left out; the others keep their order.
    if (is_storygroup(vq_query<zi_group>(element))) kept.push_back(element);
  }
  return vq_array_from(kept);
}

vq_sptr<zi_group> zi_group::create(const vq_sptr<zi_string>& level) {
  vq_sptr<zi_group> group = create();
  // The result is a story group when the level is a story level, since _with_level picks the
  // class.
  return group ? group->_with_level(level) : nullptr;
}

vq_sptr<zi_storygroup> zi_storygroup::create() { return create(vq_sptr<zi_dict>()); }

vq_sptr<zi_storygroup> zi_storygroup::create(const vq_sptr<zi_dict>& dict) {
  // The class name is laid over the given dictionary, so the state of a plain group can be passed
  // in and still yields a story group.
  vq_sptr<zi_dict> named = merged(dict, vq_dict_of({{zi_instance::kClassNameKey(), kClassNameValue()}}));
  return vq_query<zi_storygroup>(storygroup_class()->_create(named));
}

vq_sptr<zi_storygroup> zi_storygroup::create(const vq_sptr<zi_group>& group) {
  return create(group ? group->_state() : nullptr);
}

vq_sptr<zi_storygroup> zi_storygroup::create(const vq_sptr<zi_track>& track) {
  vq_sptr<zi_storygroup> group = create();
  // Goes through _with_storyline, so the track needs no marker beforehand; a null track gives an
  // empty storyline.
  return group ? group->_with_storyline(track) : nullptr;
}
