// Timelines: the tracks' pictures blended and sounds mixed, through the timeline's graph.
#include "vqtimeline/vq_timeline.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "vq_timeline_internal.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_image_blend.h"
#include "vqtimeline/vq_asset_loader.h"

using namespace vq_timeline;

// A timeline turns a list of tracks into one sample per context: the tracks' pictures are blended,
// their sounds mixed, and the result is passed through a graph. The sample reaches the graph by
// way of the context's dictionary, where a pin connected to the graph's first input picks it up.
// Lookups by clip or handle walk tracks, then segments, then clips. The tracks and graph are set
// at construction; what changes afterwards is the lazily built fed graph, published atomically,
// and a small lookup memo behind a mutex.
const vq_sptr<zi_string>& zi_timeline::kClassNameValue() { VQ_KEY_STRING("zi_timeline"); }
const vq_sptr<zi_string>& zi_timeline::kGraphKey() { VQ_KEY_STRING("graph"); }
const vq_sptr<zi_string>& zi_timeline::kTimescaleKey() { VQ_KEY_STRING("timescale"); }
const vq_sptr<zi_string>& zi_timeline::kTracksKey() { VQ_KEY_STRING("tracks"); }

vq_sptr<zi_object> zi_timeline::_query(vq_v2lu id) { return vq_query_as<zi_timeline, zi_node>(this, id); }

namespace {

const vq_sptr<zi_string>& kInputPinName() { VQ_KEY_STRING("input"); }
// Where a frame's blended tracks wait for the timeline's graph in the context.
const vq_sptr<zi_string>& kTracksSampleKey() { VQ_KEY_STRING("timeline tracks sample"); }

// Feeds the timeline's graph the sample of the frame being worked out.
class tracks_input final : public zi_pin {
 public:
  using zi_pin::zi_pin;
  // Gives null without a context, a dictionary or the entry. The pin holds no frame itself, so one
  // connected graph can serve many frames.
  vq_sptr<zi_value> _value(const vq_sptr<zi_context>& context) const override {
    vq_sptr<zi_dict> dict = context ? context->_dict() : nullptr;
    return dict ? dict->value_as<zi_value>(kTracksSampleKey()) : nullptr;
  }
};

// Calls visit(segment, clip) for every segment of every track, in order.
template <class Visit>
void for_each_segment(const zi_array* tracks, Visit visit) {
  // A null array counts as zero entries, and elements that are not tracks or segments are skipped.
  // The clip handed to visit may be null, so visitors must test it.
  for (uint64_t t = 0, nt = tracks ? tracks->_count() : 0; t < nt; ++t) {
    vq_sptr<zi_track> track = vq_query<zi_track>(tracks->_items()[t]);
    vq_sptr<zi_array> segments = track ? track->_segments() : nullptr;
    for (uint64_t s = 0, ns = segments ? segments->_count() : 0; s < ns; ++s) {
      vq_sptr<zi_segment> segment = vq_query<zi_segment>(segments->_items()[s]);
      if (segment) visit(segment, segment->_clip());
    }
  }
}

class _zi_timeline final : public zi_timeline {
 public:
  // Both members are read from the dictionary once. Without a "tracks" entry tracks_ stays null,
  // which the loops below treat as no tracks.
  explicit _zi_timeline(const vq_sptr<zi_dict>& dict)
      : zi_timeline(dict),
        tracks_(dict ? dict->value_as<zi_array>(kTracksKey()) : nullptr),
        graph_(dict ? dict->value_as<zi_graph>(kGraphKey()) : nullptr) {
    if (!graph_) graph_ = zi_asset_loader::default_graph();  // a null "graph" entry: held here alone
  }
  // Gives up the reference that fed_graph() left in the raw pointer.
  ~_zi_timeline() override { vq_release(fed_.load(std::memory_order_acquire)); }

  vq_sptr<zi_dict> _dict() const override { return state_; }
  vq_sptr<zi_graph> _graph() const override { return graph_; }
  vq_sptr<zi_array> _tracks() const override { return tracks_; }

  double _begin() const override { return extreme(false); }
  double _end() const override { return extreme(true); }

  // Handles come in order of first appearance, without repeats: clips using A, B, A give A, B.
  // Clips without a handle add nothing.
  vq_sptr<zi_array> _handles() const override {
    std::vector<vq_sptr<zi_handle>> handles;
    for_each_segment(tracks_.get(), [&](const vq_sptr<zi_segment>&, const vq_sptr<zi_clip>& clip) {
      vq_sptr<zi_handle> handle = clip ? clip->_handle() : nullptr;
      if (!handle) return;
      for (const vq_sptr<zi_handle>& seen : handles)
        if (seen == handle) return;
      handles.push_back(handle);
    });
    return vq_array_from(handles);
  }

  // Both walk every segment; an editor asks the same question several times
  // per edit of one immutable timeline, so the last answer is kept.
  vq_sptr<zi_array> _clips_for_handle(const vq_sptr<zi_handle>& handle) const override {
    {
      std::lock_guard<std::mutex> guard(memo_.lock);
      // handle_known tells "null was asked for" from "nothing asked yet", since a null handle is a
      // valid question and memo_.handle starts null.
      if (memo_.handle_known && memo_.handle == handle) return memo_.clips;
    }
    // The walk runs outside the lock. Two threads may both do it, and the later one overwrites the
    // memo with an answer to its own question.
    vq_sptr<zi_array> clips = find_clips(vq_sptr<zi_timeline>::borrow(const_cast<_zi_timeline*>(this)), handle);
    // No match is reported as null rather than an empty array, and the memo keeps that null as a
    // valid answer.
    if (clips && !clips->_count()) clips = nullptr;
    std::lock_guard<std::mutex> guard(memo_.lock);
    memo_.handle = handle;
    memo_.clips = clips;
    memo_.handle_known = true;
    return clips;
  }

  vq_sptr<zi_track> _track_for_clip(const vq_sptr<zi_clip>& clip) const override {
    {
      std::lock_guard<std::mutex> guard(memo_.lock);
      // memo_.clip starts null, so without the test a null clip would match the unfilled memo.
      if (clip && memo_.clip == clip) return memo_.track;
    }
    // The first track that knows the clip wins. A miss is not remembered, so asking again walks
    // the tracks again.
    for (uint64_t t = 0, nt = tracks_ ? tracks_->_count() : 0; t < nt; ++t) {
      vq_sptr<zi_track> track = vq_query<zi_track>(tracks_->_items()[t]);
      if (track && track->_segment_for_clip(clip)) {
        // Only clips found here are kept: this timeline holds them already,
        // so keeping one makes no cycle.
        std::lock_guard<std::mutex> guard(memo_.lock);
        memo_.clip = clip;
        memo_.track = track;
        return track;
      }
    }
    return {};
  }

  // Finds the track first, usually from the memo when the same clip is asked for again, then lets
  // that track find the segment.
  vq_sptr<zi_segment> _segment_for_clip(const vq_sptr<zi_clip>& clip) const override {
    vq_sptr<zi_track> track = _track_for_clip(clip);
    return track ? track->_segment_for_clip(clip) : nullptr;
  }

  vq_sptr<zi_string> _name() const override { return state_ ? state_->value_as<zi_string>(kNameKey()) : nullptr; }

  vq_sptr<zi_value> _value(const vq_sptr<zi_context>& context) const override {
    // Without a context there is no time to work out, so the base pin answers instead.
    if (!context) return zi_pin::_value(context);
    std::vector<vq_sptr<zi_image>> images;
    std::vector<vq_sptr<zi_value>> amounts;
    std::vector<vq_sptr<zi_sound>> sounds;
    std::vector<vq_sptr<zi_value>> gains;
    const vq_sptr<zi_value> full = vq_value_of<double>({1.0, 1.0, 1.0, 1.0});
    const vq_sptr<zi_value> unity = vq_value_of<double>({1.0});
    // Runs from the last track to the first: three tracks are visited as 2, 1, 0. That fixes the
    // order of the lists given to the blend and the mix, so turning the loop round would change
    // the stacking.
    for (uint64_t n = tracks_ ? tracks_->_count() : 0; n-- > 0;) {
      vq_sptr<zi_track> track = vq_query<zi_track>(tracks_->_items()[n]);
      vq_sptr<zi_sample> sample = track ? vq_value_object<zi_sample>(track->_value(context)) : nullptr;
      // A track without a sample still pushes an entry, which keeps images level with amounts and
      // sounds level with gains.
      images.push_back(sample ? sample->_video() : nullptr);
      amounts.push_back(full);
      sounds.push_back(sample ? sample->_audio() : nullptr);
      gains.push_back(unity);
    }
    vq_sptr<zi_image> picture = vq_image_blend(vq_array_from(images), vq_array_from(amounts), nullptr);
    vq_sptr<zi_sound> sound = zi_sound::mix(vq_array_from(gains), vq_array_from(sounds), nullptr);
    vq_sptr<zi_sample> combined = zi_sample::create(picture, sound);

    vq_sptr<zi_graph> fed = fed_graph();
    if (!fed) return {};
    vq_sptr<zi_dict> dict = context->_dict();
    // The tracks above were evaluated with the caller's context; the timeline flag and the
    // combined sample are added just for the graph. tracks_input reads the sample back under the
    // same key.
    vq_sptr<zi_dict> flag = vq_dict_of(
        {{zi_context::kIsTimelineKey(), vq_value_of<int>({1})}, {kTracksSampleKey(), object_value(combined)}});
    return fed->_value(context->_with_dict(dict ? dict->_merge(flag) : flag));
  }

  // Joins the viewports of the tracks' pictures at this context. The rect passed in is returned
  // unchanged when there is no context or no track gives a picture; otherwise it plays no part in
  // the result.
  vq_rectd _output_rect(vq_rectd rect, const vq_sptr<zi_context>& context) const override {
    if (!context) return rect;
    vq_rectd result = rect;
    bool first = true;
    for (uint64_t t = 0, nt = tracks_ ? tracks_->_count() : 0; t < nt; ++t) {
      vq_sptr<zi_track> track = vq_query<zi_track>(tracks_->_items()[t]);
      vq_sptr<zi_sample> sample = track ? vq_value_object<zi_sample>(track->_value(context)) : nullptr;
      vq_sptr<zi_image> image = sample ? sample->_video() : nullptr;
      if (!image) continue;
      vq_rectd bounds = image->_viewport();
      // The first picture replaces the passed rect instead of joining it, so that rect cannot
      // enlarge the result.
      if (first) {
        result = bounds;
      } else {
        vq_rectd joined;
        vq_rectd_union(&joined, &result, &bounds);
        result = joined;
      }
      first = false;
    }
    return result;
  }

 private:
  // Finds the latest end or the earliest begin by vq_time_compare rather than a plain comparison.
  // No tracks gives 0.0, and an element that is not a track counts as 0.0.
  double extreme(bool end) const {
    double best = 0.0;
    for (uint64_t t = 0, nt = tracks_ ? tracks_->_count() : 0; t < nt; ++t) {
      vq_sptr<zi_track> track = vq_query<zi_track>(tracks_->_items()[t]);
      double v = track ? (end ? track->_end() : track->_begin()) : 0.0;
      int order = vq_time_compare(v, best);
      // The first track always sets best, so the initial 0.0 is no bound: begins of 2 and 5 give
      // 2, not 0.
      if (t == 0 || (end ? order > 0 : order < 0)) best = v;
    }
    return best;
  }

  // The graph with the tracks' sample connected to its first input; made on
  // first use and kept, so frames do not build a graph each.
  vq_sptr<zi_graph> fed_graph() const {
    // The acquire load pairs with the release in the exchange below, so a thread that sees the
    // pointer also sees the finished graph.
    if (zi_graph* made = fed_.load(std::memory_order_acquire)) return vq_sptr<zi_graph>::borrow(made);
    vq_sptr<zi_pin> input = vq_new<tracks_input>(vq_dict_of(
        {{zi_instance::kClassNameKey(), zi_pin::kClassNameValue()}, {zi_pin::kNameKey(), kInputPinName()}}));
    // The connection is made on an editable graph created from graph_, and the outcome is kept
    // apart, so _graph() goes on returning the graph without the input pin.
    vq_sptr<zi_mgraph> editing = input ? zi_mgraph::create(graph_) : nullptr;
    if (!editing) return {};
    editing->_connect(input, graph_->_input(0));
    vq_sptr<zi_graph> fed = editing->_graph();
    // A failure stores nothing, so the next frame tries again.
    if (!fed) return {};
    zi_graph* expected = nullptr;
    // Threads may build at the same time, but one exchange succeeds. The winner detaches its
    // reference, leaving it to fed_; for a loser, expected now holds the winner's graph and its
    // own is dropped with the local pointer.
    if (fed_.compare_exchange_strong(expected, fed.get(), std::memory_order_acq_rel))
      return vq_sptr<zi_graph>::borrow(fed.detach());
    return vq_sptr<zi_graph>::borrow(expected);
  }

  vq_sptr<zi_array> tracks_;
  vq_sptr<zi_graph> graph_;
  mutable std::atomic<zi_graph*> fed_{nullptr};  // one reference once made
  // Two independent one-entry memos under one lock, one by handle and one by clip. They are
  // mutable because const lookups fill them.
  struct lookup_memo {
    std::mutex lock;
    bool handle_known = false;
    vq_sptr<zi_handle> handle;  // the last handle asked for and its clips
    vq_sptr<zi_array> clips;
    vq_sptr<zi_clip> clip;  // the last clip found and its track
    vq_sptr<zi_track> track;
  };
  mutable lookup_memo memo_;
};

}  // namespace

// The detached pointer carries its reference out to the caller.
zi_class* vq_timeline::make_timeline_class(const vq_sptr<zi_dict>& info) {
  return vq_new<zu_class<_zi_timeline>>(info).detach();
}

// Defaults go underneath the given entries, so a dictionary without "graph" or a class name still
// makes a complete timeline.
vq_sptr<zi_timeline> zi_timeline::create(const vq_sptr<zi_dict>& dict) {
  return vq_new<_zi_timeline>(merged(timeline_defaults(), dict));
}

// Makes a new timeline from the old one's dictionary with the graph entry replaced. Being a new
// object, it starts with no fed graph and an empty memo.
vq_sptr<zi_timeline> zi_timeline::create(const vq_sptr<zi_timeline>& timeline, const vq_sptr<zi_graph>& graph) {
  if (!timeline) return {};
  vq_sptr<zi_dict> dict = timeline->_dict();
  vq_sptr<zi_dict> addition = vq_dict_of({{kGraphKey(), graph}});
  return vq_query<zi_timeline>(zi_class::create_instance(dict ? dict->_merge(addition) : addition));
}

vq_sptr<zi_array> zi_timeline::find_segments(const vq_sptr<zi_timeline>& timeline, const vq_sptr<zi_handle>& handle) {
  std::vector<vq_sptr<zi_segment>> found;
  if (timeline)
    for_each_segment(timeline->_tracks().get(), [&](const vq_sptr<zi_segment>& segment, const vq_sptr<zi_clip>& clip) {
      // A segment without a clip counts as having a null handle, so asking with null also finds
      // those segments.
      if ((clip ? clip->_handle() : nullptr) == handle) found.push_back(segment);
    });
  return vq_array_from(found);
}

// A clip used by several matching segments appears once for each of them, in track order. No match
// gives an empty array here, unlike _clips_for_handle.
vq_sptr<zi_array> zi_timeline::find_clips(const vq_sptr<zi_timeline>& timeline, const vq_sptr<zi_handle>& handle) {
  std::vector<vq_sptr<zi_clip>> found;
  if (timeline)
    for_each_segment(timeline->_tracks().get(), [&](const vq_sptr<zi_segment>&, const vq_sptr<zi_clip>& clip) {
      if ((clip ? clip->_handle() : nullptr) == handle) found.push_back(clip);
    });
  return vq_array_from(found);
}

bool zi_timeline::handle_used(const vq_sptr<zi_timeline>& timeline, const vq_sptr<zi_handle>& handle) {
  bool used = false;
  if (timeline)
    for_each_segment(timeline->_tracks().get(), [&](const vq_sptr<zi_segment>&, const vq_sptr<zi_clip>& clip) {
      // The walk cannot stop early; once used is true, the remaining visits just skip the
      // comparison.
      used = used || (clip ? clip->_handle() : nullptr) == handle;
    });
  return used;
}
