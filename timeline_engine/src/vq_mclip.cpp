// Editing copies of clips, and the segment record of track edits.
#include "vqtimeline/vq_mclip.h"

#include "vq_timeline_internal.h"
#include "vqbase/vq_dict_builder.h"

using namespace vq_timeline;

namespace {

// Turns clips and segments into editable records and back again. A zi_mclip takes handle, graph,
// title and media type out of a dictionary through from_dict, which without a dictionary gives a
// record that has only the video media type. _dict() lays the fields over the kept dictionary, and
// _clip() builds a clip from the result. A zi_msegment does the same for a segment, but track
// edits set its fields directly, and it remembers which clip and data it started with so that
// _segment() can tell when they were replaced.
vq_sptr<zi_mclip> from_dict(const vq_sptr<zi_dict>& dict) {
  if (!dict) return vq_new<zi_mclip>(nullptr, nullptr, nullptr, nullptr, kVqMediaVideo);
  return vq_new<zi_mclip>(dict, dict->value_as<zi_handle>(zi_clip::kHandleKey()),
                          dict->value_as<zi_graph>(zi_clip::kGraphKey()), dict->value_as<zi_string>(zi_clip::kTitleKey()),
                          vq_media_type_bits(dict->value_as<zi_string>(zi_clip::kMediaTypeKey())));
}

}  // namespace

vq_sptr<zi_mclip> zi_mclip::create(const vq_sptr<zi_handle>& handle, const vq_sptr<zi_graph>& graph,
                                   const vq_sptr<zi_string>& mediatype) {
  return vq_new<zi_mclip>(nullptr, handle, graph, nullptr, vq_media_type_bits(mediatype));
}

vq_sptr<zi_mclip> zi_mclip::create(const vq_sptr<zi_handle>& handle) {
  return vq_new<zi_mclip>(nullptr, handle, nullptr, nullptr, kVqMediaVideo);
}

// A plain dictionary is combined with clip_defaults() first; the overload for a clip passes that
// clip's dictionary on without them.
vq_sptr<zi_mclip> zi_mclip::create(const vq_sptr<zi_dict>& dict) { return from_dict(merged(clip_defaults(), dict)); }

vq_sptr<zi_mclip> zi_mclip::create(const vq_sptr<zi_clip>& clip) { return from_dict(clip ? clip->_dict() : nullptr); }

vq_sptr<zi_dict> zi_mclip::_dict() const {
  vq_sptr<zi_dict> fields = vq_dict_of({{zi_clip::kGraphKey(), graph_},
                                        {zi_clip::kHandleKey(), handle_},
                                        {zi_clip::kMediaTypeKey(), _mediatype()},
                                        {zi_clip::kTitleKey(), title_}});
  // Entries of dict_ under other keys survive an edit, because just these four are laid over it.
  return dict_ ? dict_->_merge(fields) : fields;
}

vq_sptr<zi_clip> zi_mclip::_clip() const { return zi_clip::create(_dict()); }

// Members are initialised in the order the class declares them, so clip and tmpdata must be
// declared before source_clip_ and source_tmpdata_, which take their addresses. Those addresses
// serve for comparison in _segment().
zi_msegment::zi_msegment(const vq_sptr<zi_dict>& source)
    : clip(source ? source->value_as<zi_clip>(zi_segment::kClipKey()) : nullptr),
      begin(double_of(source.get(), zi_segment::kBeginKey())),
      end(double_of(source.get(), zi_segment::kEndKey())),
      src_in(double_of(source.get(), zi_segment::kSrcInKey())),
      src_out(double_of(source.get(), zi_segment::kSrcOutKey())),
      tmpdata(source ? source->_value_for_key(zi_segment::kTmpDataKey()) : nullptr),
      source_(source),
      source_clip_(clip.get()),
      source_tmpdata_(tmpdata.get()) {}

vq_sptr<zi_msegment> zi_msegment::create(const vq_sptr<zi_segment>& segment) {
  // No segment still gives a usable record, one with no clip; zi_mtrack::rebuild() relies on this
  // for empty entries.
  if (!segment) return vq_new<zi_msegment>(nullptr);
  // Fields from the segment itself, so a segment an earlier edit rebuilt is not
  // turned into a dictionary just to be rebuilt again.
  vq_sptr<zi_msegment> record = vq_new<zi_msegment>(segment->_clip(), segment->_begin(), segment->_end(),
                                                    segment->_src_in(), segment->_src_out(), segment->_tmpdata());
  if (!record) return {};
  // The constructor for separate fields is given no source, so it is set here; without the two
  // addresses _segment() would take an unchanged clip or data for a replaced one.
  record->source_ = segment_others(segment);
  record->source_clip_ = record->clip.get();
  record->source_tmpdata_ = record->tmpdata.get();
  return record;
}

vq_sptr<zi_dict> zi_msegment::_dict() const {
  return segment_rebuilt_dict(source_, {clip, begin, end, src_in, src_out, tmpdata});
}

vq_sptr<zi_segment> zi_msegment::_segment() const {
  // A clip or data this record replaced is not kept alive by the source entries.
  vq_sptr<zi_dict> others = source_;
  if (others && clip.get() != source_clip_) others = others->_without_key(zi_segment::kClipKey());
  if (others && tmpdata.get() != source_tmpdata_) others = others->_without_key(zi_segment::kTmpDataKey());
  return segment_rebuilt(others, {clip, begin, end, src_in, src_out, tmpdata});
}
