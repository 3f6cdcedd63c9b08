// Declares the value classes (clip, segment, track, timeline) when the library
// loads, with their defaults; all of it lives for the process.
#include "vq_timeline_internal.h"
#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_asset_loader.h"
#include "vqtimeline/vq_timeline.h"

namespace vq_timeline {

namespace {

// Builds the default dictionaries for clips, segments, tracks and timelines, and registers the
// four classes with them during static initialization. Each dictionary is made on the first call
// of its function and then shared, so registration and later merges see the same object.
// Registration passes a class name, base name and defaults to a maker function, and hands the
// class it returns to zi_class::declare.
vq_sptr<zi_value> number(double v) { return vq_value_of<double>({v}); }
// Clips, tracks and timelines use this as their stored pin value.
vq_sptr<zi_value> empty_sample_value() { return object_value(zi_sample::empty_sample()); }

// Moves the pointer into a heap holder that is never deleted. The reference therefore stays valid
// during process exit, when ordinary statics may already be destroyed.
const vq_sptr<zi_dict>& keep(vq_sptr<zi_dict> dict) { return *new vq_sptr<zi_dict>(std::move(dict)); }

}  // namespace

// A gain of 1.0 leaves the sound's level as it is.
const vq_sptr<zi_dict>& clip_defaults() {
  static const vq_sptr<zi_dict>& d = keep(vq_dict_of({{zi_instance::kClassNameKey(), zi_clip::kClassNameValue()},
                                                      {zi_pin::kNameKey(), zi_string::create("(zi_sample)Clip Output")},
                                                      {zi_pin::kValueKey(), empty_sample_value()},
                                                      {zi_clip::kAudioGainKey(), number(1.0)}}));
  return d;
}

// With all four times at zero, a segment given no times covers an empty range. There is no pin
// name or value here, as the class is declared on zi_instance rather than zi_node.
const vq_sptr<zi_dict>& segment_defaults() {
  static const vq_sptr<zi_dict>& d = keep(vq_dict_of({{zi_instance::kClassNameKey(), zi_segment::kClassNameValue()},
                                                      {zi_segment::kSrcInKey(), number(0.0)},
                                                      {zi_segment::kBeginKey(), number(0.0)},
                                                      {zi_segment::kEndKey(), number(0.0)},
                                                      {zi_segment::kSrcOutKey(), number(0.0)}}));
  return d;
}

const vq_sptr<zi_dict>& track_defaults() {
  static const vq_sptr<zi_dict>& d = keep(vq_dict_of({{zi_instance::kClassNameKey(), zi_track::kClassNameValue()},
                                                      {zi_pin::kNameKey(), zi_string::create("(zi_sample)Track Output")},
                                                      {zi_pin::kValueKey(), empty_sample_value()},
                                                      {zi_track::kTimescaleKey(), number(0.0)},
                                                      {zi_track::kAudioGainKey(), number(1.0)}}));
  return d;
}

// There is no "tracks" entry, so a timeline made without one has a null track array. The default
// graph covers a missing "graph" entry; an entry present but null is dealt with in the timeline's
// constructor.
const vq_sptr<zi_dict>& timeline_defaults() {
  // "Ouput" is the stored pin name; archives and graphs carry it spelled so.
  static const vq_sptr<zi_dict>& d =
      keep(vq_dict_of({{zi_instance::kClassNameKey(), zi_timeline::kClassNameValue()},
                       {zi_pin::kNameKey(), zi_string::create("(zi_sample)Timeline Ouput")},
                       {zi_pin::kValueKey(), empty_sample_value()},
                       {zi_timeline::kTimescaleKey(), number(0.0)},
                       {zi_timeline::kGraphKey(), zi_asset_loader::default_graph()}}));
  return d;
}

namespace {

// The name is dereferenced at once, so it must not be null.
void declare(zi_class* (*make)(const vq_sptr<zi_dict>&), const vq_sptr<zi_string>& name, const char* base,
             const vq_sptr<zi_dict>& defaults) {
  zi_class::declare(make(vq_class_info(name->_characters(), base, defaults)));
}

// The lambda is run for its side effect, and the bool merely gives static initialization something
// to set. The defaults it needs are built on demand by the calls themselves, so they do not depend
// on initialization order within this file.
[[maybe_unused]] const bool declared = [] {
  declare(make_clip_class, zi_clip::kClassNameValue(), "zi_node", clip_defaults());
  declare(make_segment_class, zi_segment::kClassNameValue(), "zi_instance", segment_defaults());
  declare(make_track_class, zi_track::kClassNameValue(), "zi_node", track_defaults());
  declare(make_timeline_class, zi_timeline::kClassNameValue(), "zi_node", timeline_defaults());
  return true;
}();

}  // namespace

}  // namespace vq_timeline
