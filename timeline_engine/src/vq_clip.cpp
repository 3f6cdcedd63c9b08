// Clips: an asset seen through an effect graph, evaluated at graph time.
#include "vqtimeline/vq_clip.h"

#include <atomic>

#include "vq_timeline_internal.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media_keys.h"
#include "vqtimeline/vq_timeline.h"

using namespace vq_timeline;

// Makes a node that plays an asset, optionally through an effect graph, from a given start time.
// Each create overload gathers its arguments in a dictionary that is merged with the clip
// defaults, and the hidden _zi_clip reads its fields from the result once, at construction. On
// evaluation, _value shifts the context's time by the clip's begin, makes the clip's graph the
// evaluator and asks _output() for a sample. _output() is the graph, or without one an input node
// for the handle, which is made on first need and then shared between threads.
const vq_sptr<zi_string>& zi_clip::kClassNameValue() { VQ_KEY_STRING("zi_clip"); }
const vq_sptr<zi_string>& zi_clip::kAudioGainKey() { VQ_KEY_STRING("audio_gain"); }
const vq_sptr<zi_string>& zi_clip::kBeginKey() { VQ_KEY_STRING("bgn"); }
const vq_sptr<zi_string>& zi_clip::kEndKey() { VQ_KEY_STRING("end"); }
const vq_sptr<zi_string>& zi_clip::kGraphKey() { VQ_KEY_STRING("graph"); }
const vq_sptr<zi_string>& zi_clip::kHandleKey() { VQ_KEY_STRING("handle"); }
const vq_sptr<zi_string>& zi_clip::kMediaTypeKey() { VQ_KEY_STRING("mediatype"); }
const vq_sptr<zi_string>& zi_clip::kSettingsKey() { VQ_KEY_STRING("settings"); }
const vq_sptr<zi_string>& zi_clip::kTitleKey() { VQ_KEY_STRING("title"); }
const vq_sptr<zi_string>& zi_clip::kTransitionKey() { VQ_KEY_STRING("transition"); }
const vq_sptr<zi_string>& zi_clip::kUIDKey() { VQ_KEY_STRING("uid"); }

namespace {
const vq_sptr<zi_string>& kUnknownMediaType() { VQ_KEY_STRING("mediatype.unknown"); }
}  // namespace

// Null and unrecognised names count as video, so the mapping does not run both ways: the unknown
// name given by vq_media_type_name comes back as video.
uint32_t vq_media_type_bits(const vq_sptr<zi_string>& name) {
  if (!name) return kVqMediaVideo;
  if (zi_string::compare(name.get(), MediaTypeAudio().get()) == 0) return kVqMediaAudio;
  if (zi_string::compare(name.get(), MediaTypeText().get()) == 0) return kVqMediaText;
  return kVqMediaVideo;
}

// Only a value equal to one of the three constants has a name of its own; zero, for example, must
// not be passed in the hope of getting the video default.
vq_sptr<zi_string> vq_media_type_name(uint32_t bits) {
  switch (bits) {
    case kVqMediaVideo: return MediaTypeVideo();
    case kVqMediaAudio: return MediaTypeAudio();
    case kVqMediaText: return MediaTypeText();
    default: return kUnknownMediaType();
  }
}

vq_sptr<zi_object> zi_clip::_query(vq_v2lu id) { return vq_query_as<zi_clip, zi_node>(this, id); }

namespace {

// The fields are copies of dictionary entries and do not change after construction. The exception
// is input_, which is filled in later from const methods and is atomic for that reason.
class _zi_clip final : public zi_clip {
 public:
  // Goes through live_state so that the dictionary and the uid handed to the other constructor
  // belong together.
  explicit _zi_clip(const vq_sptr<zi_dict>& dict) : _zi_clip(live_state::of(dict)) {}

  explicit _zi_clip(const live_state& live) : zi_clip(live.dict), uid_(live.uid) {
    const zi_dict* d = state_.get();
    begin_ = double_of(d, kBeginKey());
    end_ = double_of(d, kEndKey());
    // Without a dictionary the members keep their initial values, so the handle and graph are null
    // and the media type is video.
    if (d) {
      handle_ = d->value_as<zi_handle>(kHandleKey());
      graph_ = d->value_as<zi_graph>(kGraphKey());
      settings_ = d->value_as<zi_dict>(kSettingsKey());
      title_ = d->value_as<zi_string>(kTitleKey());
      mediatype_ = vq_media_type_bits(d->value_as<zi_string>(kMediaTypeKey()));
    }
  }
  // input_ is a raw pointer, so the reference that input() took for it has to be dropped by hand.
  // The uid taken at construction is given back here too.
  ~_zi_clip() override {
    release_uid(uid_);
    vq_release(input_.load(std::memory_order_acquire));
  }

  vq_sptr<zi_dict> _dict() const override { return state_; }
  double _begin() const override { return begin_; }
  double _end() const override { return end_; }
  vq_sptr<zi_handle> _handle() const override { return handle_; }
  vq_sptr<zi_graph> _graph() const override { return graph_; }
  // The graph takes precedence. Without one, this call can create the input node as a side effect.
  vq_sptr<zi_pin> _output() const override { return graph_ ? vq_sptr<zi_pin>(graph_) : input(); }
  vq_sptr<zi_string> _mediatype() const override { return vq_media_type_name(mediatype_); }
  uint32_t _mediatype_bits() const override { return mediatype_; }
  vq_sptr<zi_dict> _settings() const override { return settings_; }
  vq_sptr<zi_string> _title() const override { return title_; }
  vq_sptr<zi_string> _uid() const override { return uid_; }

  // Looks the handle up in the context's catalog, so the answer depends on the context. Subclasses
  // of zi_timeline count as well, since they answer its identifier; a missing context, handle,
  // catalog or asset gives false.
  bool _is_timeline(const vq_sptr<zi_context>& context) const override {
    if (!context || !handle_) return false;
    vq_sptr<zi_catalog> catalog = context->_catalog();
    vq_sptr<zi_asset> asset = catalog ? catalog->_asset(handle_) : nullptr;
    return asset && vq_query<zi_timeline>(asset->_object());
  }

  vq_sptr<zi_value> _value(const vq_sptr<zi_context>& context) const override {
    if (!context || int_of(settings_.get(), zi_segment::kDisabledKey()) != 0) return zi_pin::_value(context);
    // The incoming time counts from the clip's start, while the graph runs on the asset's time.
    // With begin_ at 5 s, a request for 2 s evaluates the graph at 7 s. end_ plays no part here.
    vq_sptr<zi_context> at_graph_time = moved_to(context, vq_time_add(context->_time(), vq_time_sub(begin_, 0.0)));
    // The output must be evaluated through this new context; the caller's would use the unshifted
    // time and the outer evaluator. graph_ may be null here, in which case _output() is the input
    // node.
    vq_sptr<zi_context> inside = at_graph_time ? at_graph_time->_with_evaluator(graph_) : nullptr;
    if (!inside) return {};
    // Only a zi_sample is passed on; a value holding another kind of object gives null.
    vq_sptr<zi_sample> sample = vq_value_object<zi_sample>(inside->_value_of(_output().get()));
    return sample ? object_value(sample) : nullptr;
  }

 private:
  vq_sptr<zi_string> uid_;
  double begin_ = 0, end_ = 0;
  vq_sptr<zi_handle> handle_;
  vq_sptr<zi_graph> graph_;
  vq_sptr<zi_dict> settings_;
  vq_sptr<zi_string> title_;
  uint32_t mediatype_ = kVqMediaVideo;
  // The asset's input node, made when first evaluated or asked for: a timeline
  // of many clips holds none for those never played.
  mutable std::atomic<zi_inode*> input_{nullptr};

  // Returns the kept node if there is one. A failed creation stores nothing, so the next call
  // tries again.
  vq_sptr<zi_inode> input() const {
    if (zi_inode* made = input_.load(std::memory_order_acquire)) return vq_sptr<zi_inode>::borrow(made);
    vq_sptr<zi_inode> made = zi_inode::create(handle_, 0);
    zi_inode* expected = nullptr;
    // Readers on several threads may race to make it; the first one kept wins.
    if (made && input_.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel)) {
      // The second reference, owned by input_; the first one leaves with the returned made. A
      // losing thread's node is released when its made goes out of scope.
      vq_detail::retain(made.get());
      return made;
    }
    return expected ? vq_sptr<zi_inode>::borrow(expected) : made;
  }
};

}  // namespace

// _zi_clip is visible in this file only, so code elsewhere gets its class object here. detach()
// passes the reference to the caller.
zi_class* vq_timeline::make_clip_class(const vq_sptr<zi_dict>& info) {
  return vq_new<zu_class<_zi_clip>>(info).detach();
}

// The other overloads end here, so defaults and uid handling apply to them all.
vq_sptr<zi_clip> zi_clip::create(const vq_sptr<zi_dict>& dict) {
  return vq_new<_zi_clip>(merged(clip_defaults(), dict));
}

vq_sptr<zi_clip> zi_clip::create(const vq_sptr<zi_handle>& handle, const vq_sptr<zi_graph>& graph,
                                 const vq_sptr<zi_string>& mediatype) {
  return create(vq_dict_of({{kGraphKey(), graph}, {kHandleKey(), handle}, {kMediaTypeKey(), mediatype}}));
}

vq_sptr<zi_clip> zi_clip::create(const vq_sptr<zi_string>& title, const vq_sptr<zi_handle>& handle) {
  return create(vq_dict_of({{kHandleKey(), handle}, {kTitleKey(), title}}));
}

// Times are stored as plain seconds, one f64 each, the form the constructor reads back: a begin of
// 1.5 s is kept as 1.5 under "bgn".
vq_sptr<zi_clip> zi_clip::create(const vq_sptr<zi_handle>& handle, const vq_sptr<zi_graph>& graph,
                                 const vq_sptr<zi_string>& mediatype, vq_timestamp begin, vq_timestamp end) {
  return create(vq_dict_of({{kHandleKey(), handle},
                            {kGraphKey(), graph},
                            {kMediaTypeKey(), mediatype},
                            {kBeginKey(), vq_value_of<double>({begin.m_seconds})},
                            {kEndKey(), vq_value_of<double>({end.m_seconds})}}));
}

vq_sptr<zi_clip> zi_clip::create(const vq_sptr<zi_handle>& handle, vq_timestamp begin, vq_timestamp end) {
  return create(vq_dict_of({{kHandleKey(), handle},
                            {kBeginKey(), vq_value_of<double>({begin.m_seconds})},
                            {kEndKey(), vq_value_of<double>({end.m_seconds})}}));
}

// Accepts a null clip, unlike calling _output() directly.
vq_sptr<zi_pin> zi_clip::output_pin(const vq_sptr<zi_clip>& clip) { return clip ? clip->_output() : nullptr; }
