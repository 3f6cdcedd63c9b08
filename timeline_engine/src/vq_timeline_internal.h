// Shared pieces of the timeline value classes: dictionary readers, the live
// uid set, the class defaults and the context moves of evaluation.
#pragma once
#include "vqbase/vq_effect.h"
#include "vqbase/vq_graph.h"
#include "vqtimeline/vq_clip.h"

namespace vq_timeline {

// Element 0 of the value under key converted to the type; 0 when absent or not a value.
double double_of(const zi_dict* dict, const vq_sptr<zi_string>& key);
int32_t int_of(const zi_dict* dict, const vq_sptr<zi_string>& key);

// True when every time, length or shift of an edit is finite; otherwise says so
// in one error line naming the edit, which then changes nothing.
bool edit_times_finite(const char* edit, std::initializer_list<double> times);

// A rate that can time a frame: finite and above 0; anything else counts as none.
bool usable_rate(double rate);
// The "timescale" of an option dictionary when usable, else 0.
double rate_of(const zi_dict* dict);

// Puts dict's "uid" into the set of live uids, drawing a fresh one first when it has
// none; returns the dictionary that carries it (dict itself when it had one).
vq_sptr<zi_dict> with_live_uid(const vq_sptr<zi_dict>& dict, vq_sptr<zi_string>* uid);
// A state dictionary that carries a live uid, made before the object's fields.
struct live_state {
  vq_sptr<zi_dict> dict;
  vq_sptr<zi_string> uid;
  static live_state of(const vq_sptr<zi_dict>& dict) {
    live_state s;
    s.dict = with_live_uid(dict, &s.uid);
    return s;
  }
};
// Takes a uid out of the set (any live holder's destruction does this).
void release_uid(const vq_sptr<zi_string>& uid);

// Defaults of the four value classes, made once and kept for the process.
const vq_sptr<zi_dict>& clip_defaults();
const vq_sptr<zi_dict>& segment_defaults();
const vq_sptr<zi_dict>& track_defaults();
const vq_sptr<zi_dict>& timeline_defaults();
// Class records of the value classes (each unit makes its own implementation's).
zi_class* make_clip_class(const vq_sptr<zi_dict>& info);
zi_class* make_segment_class(const vq_sptr<zi_dict>& info);
zi_class* make_track_class(const vq_sptr<zi_dict>& info);
zi_class* make_timeline_class(const vq_sptr<zi_dict>& info);
// A segment rebuilt by an edit: the given fields over the other entries of
// others (its "$tmpdata" replaced by tmpdata). The dictionary is made when first
// asked for, so an edit that moves many segments costs one small object each.
struct segment_fields {
  vq_sptr<zi_clip> clip;
  double begin = 0, end = 0, src_in = 0, src_out = 0;
  vq_sptr<zi_object> tmpdata;
};
vq_sptr<zi_segment> segment_rebuilt(const vq_sptr<zi_dict>& others, const segment_fields& fields);
// The fields over others, without the class defaults.
vq_sptr<zi_dict> segment_rebuilt_dict(const vq_sptr<zi_dict>& others, const segment_fields& fields);
// Where a record of segment takes the other entries from: a rebuilt segment's own
// source (its dictionary is not made), else the segment's dictionary.
vq_sptr<zi_dict> segment_others(const vq_sptr<zi_segment>& segment);
// defaults with dict over them (dict's entries win).
vq_sptr<zi_dict> merged(const vq_sptr<zi_dict>& defaults, const vq_sptr<zi_dict>& dict);

// The context at another time; a requested "MediaTimeRangeKey" moves by the same
// amount so the stretch asked for stays on the new axis.
vq_sptr<zi_context> moved_to(const vq_sptr<zi_context>& context, double time);

// A value holding one object.
vq_sptr<zi_value> object_value(const vq_sptr<zi_object>& object);

// The clip effect chain (orientation, framing, transform, colour, audio gain) in a
// working copy: the first node's sample pin is the graph's input, the last node its
// output; head (may be null) is added first and feeds the first node. nodes gets the
// five nodes. Null when a node class is missing.
vq_sptr<zi_mgraph> effect_chain(const vq_sptr<zi_pin>& head, vq_sptr<zi_imgfx_node> (&nodes)[5]);
vq_sptr<zi_imgfx_node> effect_node(const char* class_name);

}  // namespace vq_timeline
