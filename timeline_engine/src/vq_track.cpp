// Tracks: the segment under a time, evaluated at clip time; a requested stretch
// crossing cuts is cut into pieces whose sounds play one after the other.
#include "vqtimeline/vq_track.h"

#include "vq_segment_index.h"
#include "vq_timeline_internal.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media_keys.h"

using namespace vq_timeline;

// Evaluates a row of segments at a time and answers one sample. `_value` takes the stretch asked
// for from the context and has the index look for cuts inside it. Without a cut the segment at the
// current time is evaluated once; with cuts each piece is evaluated, the sounds are joined and the
// first piece gives the picture. Both ways shift track time to the clip's own axis and go through
// `sample_of`, which hands a transition the times and output pins of its array neighbours.
const vq_sptr<zi_string>& zi_track::kClassNameValue() { VQ_KEY_STRING("zi_track"); }
const vq_sptr<zi_string>& zi_track::kTimescaleKey() { VQ_KEY_STRING("timescale"); }
const vq_sptr<zi_string>& zi_track::kAudioGainKey() { VQ_KEY_STRING("audio_gain"); }
const vq_sptr<zi_string>& zi_track::kSegmentsKey() { VQ_KEY_STRING("segments"); }
const vq_sptr<zi_string>& zi_track::kTransitionsKey() { VQ_KEY_STRING("transitions"); }
const vq_sptr<zi_string>& zi_track::kGraphKey() { VQ_KEY_STRING("graph"); }
const vq_sptr<zi_string>& zi_track::kMediaTypeKey() { VQ_KEY_STRING("mediatype"); }
const vq_sptr<zi_string>& zi_track::kSettingsKey() { VQ_KEY_STRING("settings"); }
const vq_sptr<zi_string>& zi_track::kDisabledKey() { VQ_KEY_STRING("disabled"); }
const vq_sptr<zi_string>& zi_track::kLockedKey() { VQ_KEY_STRING("locked"); }
const vq_sptr<zi_string>& zi_track::kMutedKey() { VQ_KEY_STRING("muted"); }
const vq_sptr<zi_string>& zi_track::kUIDKey() { VQ_KEY_STRING("uid"); }
const vq_sptr<zi_string>& zi_track::kTransitionUnderKey() { VQ_KEY_STRING("transition.under"); }
const vq_sptr<zi_string>& zi_track::kTransitionOverKey() { VQ_KEY_STRING("transition.over"); }

const vq_sptr<zi_string>& vq_transition_keys::kPrevBeginKey() { VQ_KEY_STRING("prev-start"); }
const vq_sptr<zi_string>& vq_transition_keys::kPrevSrcInKey() { VQ_KEY_STRING("prev-srcIn"); }
const vq_sptr<zi_string>& vq_transition_keys::kNextSrcInKey() { VQ_KEY_STRING("next-srcIn"); }
const vq_sptr<zi_string>& vq_transition_keys::kPrevPinKey() { VQ_KEY_STRING("prev-pin"); }
const vq_sptr<zi_string>& vq_transition_keys::kNextPinKey() { VQ_KEY_STRING("next-pin"); }

vq_sptr<zi_object> zi_track::_query(vq_v2lu id) { return vq_query_as<zi_track, zi_node>(this, id); }

namespace {

vq_sptr<zi_value> seconds(double t) { return vq_value_of<double>({t}); }

bool is_transition(const zi_segment* segment) {
  vq_sptr<zi_clip> clip = segment->_clip();
  return clip && int_of(clip->_dict().get(), zi_clip::kTransitionKey()) == 1;
}

// The clip a segment shows: none when disabled, unless it is a transition.
vq_sptr<zi_clip> shown_clip(const zi_segment* segment) {
  if (!segment) return {};
  // A disabled transition still has to be evaluated, because it then answers one neighbour's
  // picture unmixed; dropping it here would leave its span empty.
  if (int_of(segment->_dict().get(), zi_segment::kDisabledKey()) != 0 && !is_transition(segment)) return {};
  return segment->_clip();
}

// Just the value 1 mutes a segment, whereas a track is muted by any nonzero value. A null segment,
// as in a gap, is not muted.
bool segment_muted(const zi_segment* segment) {
  return segment && int_of(segment->_dict().get(), zi_segment::kMutedKey()) == 1;
}

class _zi_track final : public zi_track {
 public:
  // Delegates so that the uid is settled once, before the base class and the fields are built; the
  // kept dictionary and `uid_` then agree.
  explicit _zi_track(const vq_sptr<zi_dict>& dict) : _zi_track(live_state::of(dict)) {}

  // A null dictionary leaves the fields read from it null. `index_` is built from `segments_` and
  // must stay declared after it: members are initialised in declaration order, not in the order of
  // this list.
  explicit _zi_track(const live_state& live)
      : zi_track(live.dict),
        segments_(live.dict ? live.dict->value_as<zi_array>(kSegmentsKey()) : nullptr),
        settings_(live.dict ? live.dict->value_as<zi_dict>(kSettingsKey()) : nullptr),
        transitions_(live.dict ? live.dict->value_as<zi_array>(kTransitionsKey()) : nullptr),
        graph_(live.dict ? live.dict->value_as<zi_graph>(kGraphKey()) : nullptr),
        mediatype_(vq_media_type_bits(live.dict ? live.dict->value_as<zi_string>(kMediaTypeKey()) : nullptr)),
        uid_(live.uid),
        index_(segments_.get()) {}
  ~_zi_track() override { release_uid(uid_); }

  vq_sptr<zi_dict> _dict() const override { return state_; }
  // Begin and end come from the first and last array elements without a search, so they bound the
  // track just when the array is in time order. An empty track answers 0 for both.
  double _begin() const override { return edge(0) ? edge(0)->_begin() : 0.0; }
  double _end() const override { return edge(1) ? edge(1)->_end() : 0.0; }
  vq_sptr<zi_string> _mediatype() const override { return vq_media_type_name(mediatype_); }
  uint32_t _mediatype_bits() const override { return mediatype_; }
  vq_sptr<zi_array> _segments() const override { return segments_; }
  vq_sptr<zi_dict> _settings() const override { return settings_; }
  vq_sptr<zi_array> _transitions() const override { return transitions_; }
  vq_sptr<zi_graph> _graph() const override { return graph_; }
  vq_sptr<zi_string> _uid() const override { return uid_; }

  vq_sptr<zi_segment> _segment_for_clip(const vq_sptr<zi_clip>& clip) const override {
    if (!clip || !segments_) return {};
    vq_sptr<zi_string> uid = clip->_uid();
    for (uint64_t i = 0, n = segments_->_count(); i < n; ++i) {
      vq_sptr<zi_segment> segment = vq_query<zi_segment>(segments_->_items()[i]);
      vq_sptr<zi_clip> held = segment ? segment->_clip() : nullptr;
      if (!held) continue;
      if (held == clip || zi_string::compare(held->_uid().get(), uid.get()) == 0) return segment;
    }
    return {};
  }

  vq_sptr<zi_array> _segments_at_time(vq_timestamp t) const override {
    std::vector<const segment_index::entry*> found = index_.at_time(t);
    std::vector<vq_sptr<zi_segment>> refs;
    refs.reserve(found.size());
    for (const segment_index::entry* e : found) refs.push_back(vq_sptr<zi_segment>::borrow(e->segment));
    return vq_array_from(refs);
  }

  vq_sptr<zi_dict> _transition_between(const vq_sptr<zi_clip>& under, const vq_sptr<zi_clip>& over) const override {
    if (!transitions_) return {};
    for (uint64_t i = 0, n = transitions_->_count(); i < n; ++i) {
      vq_sptr<zi_dict> record = vq_query<zi_dict>(transitions_->_items()[i]);
      if (!record) continue;
      // Clips are compared by object identity, unlike in `_segment_for_clip`: another clip object
      // with the same uid does not match.
      if (record->_value_for_key(kTransitionUnderKey()).get() == static_cast<zi_object*>(under.get()) &&
          record->_value_for_key(kTransitionOverKey()).get() == static_cast<zi_object*>(over.get()))
        return record;
    }
    return {};
  }

  vq_sptr<zi_value> _value(const vq_sptr<zi_context>& context) const override {
    if (!context || int_of(state_.get(), kDisabledKey()) != 0) return zi_pin::_value(context);
    vq_sptr<zi_context> working = without_sound_when_muted(context);
    if (!working) return {};
    vq_sptr<zi_dict> dict = working->_dict();
    const double now = working->_time();

    // The stretch is the requested range (start, duration) if there is one, else one frame at the
    // context's timescale, for example 0.04 s at 25, else it has zero length.
    double start = now, duration = 0.0;
    if (vq_sptr<zi_value> range = dict ? dict->value_as<zi_value>(MediaTimeRangeKey()) : nullptr) {
      double r[2] = {0, 0};
      zi_value::copy_values(range.get(), vq_type_float64, 0, r, 2);
      start = r[0];
      duration = r[1];
    } else if (double rate = rate_of(dict.get())) {
      duration = vq_time_from_frames(1, rate);
    }
    const double end = vq_time_add(start, duration);

    std::vector<double> points = index_.split_points(start, end);
    // The range's own ends bound the first and last pieces whenever a cut lies inside it.
    if (!points.empty() && vq_time_compare(points.back(), start) > 0) {
      // With a stretch from 9.9 to 10.1 and a single cut at 10, the list grows to 9.9, 10, 10.1
      // and gives two pieces. A first point already at the start is not added again, as that would
      // make a piece of zero length.
      if (vq_time_compare(points.front(), start) > 0) points.insert(points.begin(), start);
      points.push_back(end);
      return pieces(working, points);
    }
    return one_piece(working);
  }

 private:
  const zi_segment* edge(int last) const {
    if (!segments_ || segments_->_count() == 0) return nullptr;
    zi_object* element = segments_->_items()[last ? segments_->_count() - 1 : 0];
    vq_sptr<zi_segment> segment = vq_query<zi_segment>(element);
    return segment.get();  // kept alive by the array
  }

  vq_sptr<zi_context> without_sound_when_muted(const vq_sptr<zi_context>& context) const {
    if (int_of(state_.get(), kMutedKey()) == 0) return context;
    vq_sptr<zi_dict> dict = context->_dict();
    vq_sptr<zi_array> types = dict ? dict->value_as<zi_array>(MediaTypesKey()) : nullptr;
    // A missing list stands for the default types, so it has to be written out before audio can be
    // taken from it.
    if (!types) types = vq_media_types_default();
    types = zi_array::remove(types.get(), MediaTypeAudio().get());
    vq_sptr<zi_dict> addition = vq_dict_of({{MediaTypesKey(), types}});
    return context->_with_dict(dict ? dict->_merge(addition) : addition);
  }

  // The segment at array position p +- 1 when that element is a segment.
  vq_sptr<zi_segment> neighbour(uint64_t position, int step) const {
    // The position is unsigned, so stepping back from 0 would wrap to a huge index; this check has
    // to come before the subtraction.
    if (step < 0 && position == 0) return {};
    uint64_t at = step < 0 ? position - 1 : position + 1;
    return at < segments_->_count() ? vq_query<zi_segment>(segments_->_items()[at]) : nullptr;
  }

  // The options a transition segment is evaluated with: its times and its neighbours' pins.
  vq_sptr<zi_context> for_transition(const vq_sptr<zi_context>& context, const segment_index::entry& e) const {
    const zi_segment* segment = e.segment;
    // Neighbours are taken by array position, not by time, so a transition must sit between the
    // two segments it joins. On a missing side the times are 0 and the pin is null, and the
    // transition falls back to its own sample input.
    vq_sptr<zi_segment> prev = neighbour(e.position, -1), next = neighbour(e.position, +1);
    vq_sptr<zi_clip> prev_clip = prev ? prev->_clip() : nullptr, next_clip = next ? next->_clip() : nullptr;
    vq_sptr<zi_dict> dict = context->_dict();
    vq_sptr<zi_dict> addition = vq_dict_of({
        {zi_segment::kBeginKey(), seconds(segment->_begin())},
        {zi_segment::kEndKey(), seconds(segment->_end())},
        {zi_segment::kSrcInKey(), seconds(segment->_src_in())},
        {vq_transition_keys::kPrevBeginKey(), seconds(prev ? prev->_begin() : 0.0)},
        {vq_transition_keys::kPrevSrcInKey(), seconds(prev ? prev->_src_in() : 0.0)},
        {vq_transition_keys::kNextSrcInKey(), seconds(next ? next->_src_in() : 0.0)},
        {vq_transition_keys::kPrevPinKey(), prev_clip ? prev_clip->_output() : nullptr},
        {vq_transition_keys::kNextPinKey(), next_clip ? next_clip->_output() : nullptr},
    });
    // A disabled flag already in the context wins; otherwise the segment's own is passed on, which
    // is how the transition learns that it should not mix.
    if (!dict || !dict->_value_for_key(zi_segment::kDisabledKey()))
      addition = addition->_merge(vq_dict_of(
          {{zi_segment::kDisabledKey(), segment->_dict()->_value_for_key(zi_segment::kDisabledKey())}}));
    return context->_with_dict(dict ? dict->_merge(addition) : addition);
  }

  // The sample of the segment entry e shows at `local` in the piece context.
  vq_sptr<zi_sample> sample_of(const segment_index::entry* e, const vq_sptr<zi_context>& piece) const {
    vq_sptr<zi_clip> clip = e ? shown_clip(e->segment) : nullptr;
    if (!clip || !piece) return {};
    vq_sptr<zi_context> context = is_transition(e->segment) ? for_transition(piece, *e) : piece;
    return vq_value_object<zi_sample>(clip->_value(context));
  }

  // Time since the segment's begin plus its source in-point: with begin 10 and source in 3, track
  // time 12 becomes clip time 5. In a gap the time passes unchanged.
  static double local_time(const segment_index::entry* e, double t) {
    return e ? vq_duration_add(vq_time_sub(t, e->begin), e->segment->_src_in()) : t;
  }

  vq_sptr<zi_value> one_piece(const vq_sptr<zi_context>& working) const {
    const double now = working->_time();
    const segment_index::entry* e = index_.first_at(now);
    vq_sptr<zi_sample> sample = sample_of(e, moved_to(working, local_time(e, now)));
    // The clip has been evaluated as usual; its sound is removed afterwards by overriding the
    // audio entry with null, which keeps the picture. With no sample at all, one holding just this
    // entry is made, so a muted segment still answers a sample.
    if (e && segment_muted(e->segment)) {
      vq_sptr<zi_dict> silence = vq_dict_of({{MediaTypeAudio(), nullptr}});
      vq_sptr<zi_dict> state = sample ? sample->_state() : nullptr;
      sample = zi_sample::create(state ? state->_merge(silence) : silence);
    }
    return sample ? object_value(sample) : nullptr;
  }

  vq_sptr<zi_value> pieces(const vq_sptr<zi_context>& working, const std::vector<double>& points) const {
    vq_sptr<zi_dict> dict = working->_dict();
    vq_sptr<zi_image> picture;
    std::vector<vq_sptr<zi_sound>> sounds;
    std::vector<vq_sptr<zi_value>> ranges;
    double r = points.front();
    for (size_t i = 1; i < points.size(); ++i) {
      const double length = points[i] - points[i - 1];
      const segment_index::entry* e = index_.first_at(points[i - 1]);
      const double local = local_time(e, r);
      vq_sptr<zi_sample> sample;
      if (e && shown_clip(e->segment)) {
        // Time and range must move together: for a piece from 10 to 10.1 in a segment that begins
        // at 10 with source in 3, the clip is asked for time 3 and range (3, 0.1). The old range
        // would ask for the whole stretch on the track's axis.
        vq_sptr<zi_dict> range = vq_dict_of({{MediaTimeRangeKey(), vq_value_of<double>({local, length})}});
        vq_sptr<zi_context> piece = working->_with_time(vq_timestamp(local));
        piece = piece ? piece->_with_dict(dict ? dict->_merge(range) : range) : nullptr;
        sample = sample_of(e, piece);
      }
      // The picture is what lies at the frame's start: a clip beginning
      // within the frame shows from the next one.
      if (i == 1 && sample) picture = sample->_video();
      // A gap or a muted segment still adds a null entry, because sounds and ranges are matched by
      // position and later sounds must not move forward. `sample` is tested first, as `e` is null
      // in a gap.
      sounds.push_back(sample && !segment_muted(e->segment) ? sample->_audio() : nullptr);
      // The range counts from the start of the piece's own sound, hence 0: the clip was asked for
      // just this piece.
      ranges.push_back(vq_value_of<double>({0.0, length}));
      r = vq_time_add(r, length);
    }
    vq_sptr<zi_sound> sound = zi_sound::create(vq_array_from(sounds), vq_array_from(ranges));
    vq_sptr<zi_sample> sample = zi_sample::create(picture, sound);
    return sample ? object_value(sample) : nullptr;
  }

  vq_sptr<zi_array> segments_;
  vq_sptr<zi_dict> settings_;
  vq_sptr<zi_array> transitions_;
  vq_sptr<zi_graph> graph_;
  uint32_t mediatype_;
  vq_sptr<zi_string> uid_;
  segment_index index_;
};

}  // namespace

zi_class* vq_timeline::make_track_class(const vq_sptr<zi_dict>& info) {
  return vq_new<zu_class<_zi_track>>(info).detach();
}

vq_sptr<zi_track> zi_track::create(const vq_sptr<zi_dict>& dict) {
  return vq_new<_zi_track>(merged(track_defaults(), dict));
}
