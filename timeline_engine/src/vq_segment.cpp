// Segments: where a clip sits on a track, and the time moves between the axes.
#include <atomic>

#include "vq_timeline_internal.h"
#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_clip.h"

using namespace vq_timeline;

// Places a clip on a track by a begin and end, with a source range inside the clip, and converts
// times between the segment, its clip and the clip's graph. A segment made from a dictionary reads
// its fields out of it once, while one rebuilt by an edit starts from the fields and makes the
// dictionary on request. An edit takes the entries to carry over from segment_others and passes
// them with the new fields to segment_rebuilt, so flags survive without a dictionary being made
// for each step.
const vq_sptr<zi_string>& zi_segment::kClassNameValue() { VQ_KEY_STRING("zi_segment"); }
const vq_sptr<zi_string>& zi_segment::kClipKey() { VQ_KEY_STRING("clip"); }
const vq_sptr<zi_string>& zi_segment::kBeginKey() { VQ_KEY_STRING("begin"); }
const vq_sptr<zi_string>& zi_segment::kEndKey() { VQ_KEY_STRING("end"); }
const vq_sptr<zi_string>& zi_segment::kSrcInKey() { VQ_KEY_STRING("src_in"); }
const vq_sptr<zi_string>& zi_segment::kSrcOutKey() { VQ_KEY_STRING("src_out"); }
const vq_sptr<zi_string>& zi_segment::kDisabledKey() { VQ_KEY_STRING("disabled"); }
const vq_sptr<zi_string>& zi_segment::kLockedKey() { VQ_KEY_STRING("locked"); }
const vq_sptr<zi_string>& zi_segment::kMutedKey() { VQ_KEY_STRING("muted"); }
const vq_sptr<zi_string>& zi_segment::kTmpDataKey() { VQ_KEY_STRING("$tmpdata"); }

vq_sptr<zi_object> zi_segment::_query(vq_v2lu id) { return vq_query_as<zi_segment, zi_instance>(this, id); }

namespace {

// The dictionary is kept whole beside the fields copied from it. Flags such as muted and locked
// have no member here and are found only in the dictionary.
class _zi_segment final : public zi_segment {
 public:
  explicit _zi_segment(const vq_sptr<zi_dict>& dict)
      : state_(dict),
        clip_(dict ? dict->value_as<zi_clip>(kClipKey()) : nullptr),
        begin_(double_of(dict.get(), kBeginKey())),
        end_(double_of(dict.get(), kEndKey())),
        src_in_(double_of(dict.get(), kSrcInKey())),
        src_out_(double_of(dict.get(), kSrcOutKey())),
        tmpdata_(dict ? dict->_value_for_key(kTmpDataKey()) : nullptr) {}

  vq_sptr<zi_dict> _state() const override { return state_; }
  vq_sptr<zi_dict> _dict() const override { return state_; }
  vq_sptr<zi_clip> _clip() const override { return clip_; }
  double _begin() const override { return begin_; }
  double _end() const override { return end_; }
  double _src_in() const override { return src_in_; }
  double _src_out() const override { return src_out_; }
  vq_sptr<zi_object> _tmpdata() const override { return tmpdata_; }

 private:
  vq_sptr<zi_dict> state_;
  vq_sptr<zi_clip> clip_;
  double begin_, end_, src_in_, src_out_;
  vq_sptr<zi_object> tmpdata_;
};

vq_sptr<zi_value> seconds(double t) { return vq_value_of<double>({t}); }

// A segment rebuilt by an edit; see segment_rebuilt.
class _zi_segment_rebuilt final : public zi_segment {
 public:
  // others may still hold older values for the clip, the times or the temporary data. The getters
  // read f_ alone, so those older values do not show through them.
  _zi_segment_rebuilt(const vq_sptr<zi_dict>& others, const segment_fields& fields) : others_(others), f_(fields) {}
  ~_zi_segment_rebuilt() override { vq_release(state_.load(std::memory_order_acquire)); }

  vq_sptr<zi_dict> _state() const override { return _dict(); }
  vq_sptr<zi_dict> _dict() const override {
    if (zi_dict* made = state_.load(std::memory_order_acquire)) return vq_sptr<zi_dict>::borrow(made);
    // The defaults go underneath, as they do in create, so a rebuilt segment shows the same
    // default entries as one made from a dictionary.
    vq_sptr<zi_dict> made = merged(segment_defaults(), segment_rebuilt_dict(others_, f_));
    zi_dict* expected = nullptr;
    // Readers on several threads may race to make it; the first one kept wins.
    if (made && state_.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel)) {
      // This is the reference that state_ keeps and the destructor releases; made gives up its own
      // when the caller is done with it.
      vq_detail::retain(made.get());
      return made;
    }
    // A failed exchange has put the winner's pointer into expected, so all racing readers return
    // the same dictionary.
    return expected ? vq_sptr<zi_dict>::borrow(expected) : made;
  }
  vq_sptr<zi_clip> _clip() const override { return f_.clip; }
  double _begin() const override { return f_.begin; }
  double _end() const override { return f_.end; }
  double _src_in() const override { return f_.src_in; }
  double _src_out() const override { return f_.src_out; }
  vq_sptr<zi_object> _tmpdata() const override { return f_.tmpdata; }

  const vq_sptr<zi_dict>& others() const { return others_; }

 private:
  vq_sptr<zi_dict> others_;
  segment_fields f_;
  mutable std::atomic<zi_dict*> state_{nullptr};
};

}  // namespace

// Lays the fields over the carried entries. If others holds begin 0 and muted, and the fields say
// begin 4, the result has begin 4 and is still muted. The fields are merged in last for that
// reason.
vq_sptr<zi_dict> vq_timeline::segment_rebuilt_dict(const vq_sptr<zi_dict>& others, const segment_fields& f) {
  vq_sptr<zi_dict> fields = vq_dict_of({{zi_segment::kClipKey(), f.clip},
                                        {zi_segment::kBeginKey(), seconds(f.begin)},
                                        {zi_segment::kEndKey(), seconds(f.end)},
                                        {zi_segment::kSrcInKey(), seconds(f.src_in)},
                                        {zi_segment::kSrcOutKey(), seconds(f.src_out)}});
  // The key is added only when there is temporary data, so its absence means none.
  if (f.tmpdata) fields = fields->_merge(vq_dict_of({{zi_segment::kTmpDataKey(), f.tmpdata}}));
  // The segment's flags and any other entry stay with it through the edit.
  vq_sptr<zi_dict> kept = others ? others->_without_key(zi_segment::kTmpDataKey()) : nullptr;
  return kept ? kept->_merge(fields) : fields;
}

vq_sptr<zi_segment> vq_timeline::segment_rebuilt(const vq_sptr<zi_dict>& others, const segment_fields& fields) {
  return vq_new<_zi_segment_rebuilt>(others, fields);
}

// Gives the entries an edit should carry over, not the current state. For a rebuilt segment these
// are the entries it was itself given, so a run of edits passes along one dictionary and does not
// force _dict to build another. Clip and times in the result can be out of date, so the caller
// must supply them through segment_fields.
vq_sptr<zi_dict> vq_timeline::segment_others(const vq_sptr<zi_segment>& segment) {
  if (!segment) return {};
  if (auto* rebuilt = dynamic_cast<const _zi_segment_rebuilt*>(segment.get())) return rebuilt->others();
  return segment->_dict();
}

zi_class* vq_timeline::make_segment_class(const vq_sptr<zi_dict>& info) {
  // detach gives up the smart pointer's reference, so the caller receives a raw pointer that it
  // owns.
  return vq_new<zu_class<_zi_segment>>(info).detach();
}

vq_sptr<zi_segment> zi_segment::create(const vq_sptr<zi_dict>& dict) {
  return vq_new<_zi_segment>(merged(segment_defaults(), dict));
}

vq_sptr<zi_segment> zi_segment::create(const vq_sptr<zi_clip>& clip, vq_timestamp begin, vq_timestamp end,
                                       vq_timestamp src_in, vq_timestamp src_out) {
  return create(vq_dict_of({{kClipKey(), clip},
                            {kBeginKey(), seconds(begin)},
                            {kEndKey(), seconds(end)},
                            {kSrcInKey(), seconds(src_in)},
                            {kSrcOutKey(), seconds(src_out)}}));
}

// Plays the clip from its start at normal speed, with a source range as long as the span on the
// track: begin 5 and end 8 give a source range of 0 to 3.
vq_sptr<zi_segment> zi_segment::create(const vq_sptr<zi_clip>& clip, vq_timestamp begin, vq_timestamp end) {
  return create(clip, begin, end, 0.0, vq_time_add(0.0, vq_time_sub(end, begin)));
}

namespace {
double src_in_of(const vq_sptr<zi_segment>& segment) { return segment ? segment->_src_in() : 0.0; }
// Distance from segment time to graph time: with src_in 2 and a clip that begins at 10, the offset
// is 12. A missing clip adds 0, and a missing segment gives 0, which leaves times as they are.
double graph_offset_of(const vq_sptr<zi_segment>& segment) {
  vq_sptr<zi_clip> clip = segment ? segment->_clip() : nullptr;
  return src_in_of(segment) + (clip ? clip->_begin() : 0.0);
}
}  // namespace

// Adds only src_in, so time 1 with src_in 2 becomes clip time 3. The segment's begin takes no
// part, so the incoming time has to count from the segment's start and not from the track's. A
// null context gives null.
vq_sptr<zi_context> zi_segment::clip_context(const vq_sptr<zi_segment>& segment, const vq_sptr<zi_context>& context) {
  if (!context) return {};
  return moved_to(context, vq_time_add(context->_time(), vq_time_sub(src_in_of(segment), 0.0)));
}

vq_sptr<zi_context> zi_segment::graph_context(const vq_sptr<zi_segment>& segment,
                                              const vq_sptr<zi_context>& context) {
  if (!context) return {};
  return moved_to(context, vq_time_add(context->_time(), graph_offset_of(segment)));
}

// Undoes the shift of clip_context: clip time 3 with src_in 2 gives 1. The result is not compared
// with the segment's span, so the caller must check whether it falls inside.
double zi_segment::from_clip_time(const vq_sptr<zi_segment>& segment, vq_timestamp t) {
  return vq_time_difference(t, vq_time_sub(src_in_of(segment), 0.0));
}

// Undoes the shift of graph_context and must use the same offset: with an offset of 12, graph time
// 13 gives 1.
double zi_segment::from_graph_time(const vq_sptr<zi_segment>& segment, vq_timestamp t) {
  return vq_time_difference(t, graph_offset_of(segment));
}
