// Editing copies of clips, and the segment record of track edits.
#include "vqtimeline/vq_mclip.h"

#include "vq_timeline_internal.h"
#include "vqbase/vq_dict_builder.h"

using namespace vq_timeline;

namespace {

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

vq_sptr<zi_mclip> zi_mclip::create(const vq_sptr<zi_dict>& dict) { return from_dict(merged(clip_defaults(), dict)); }

vq_sptr<zi_mclip> zi_mclip::create(const vq_sptr<zi_clip>& clip) { return from_dict(clip ? clip->_dict() : nullptr); }

vq_sptr<zi_dict> zi_mclip::_dict() const {
  vq_sptr<zi_dict> fields = vq_dict_of({{zi_clip::kGraphKey(), graph_},
                                        {zi_clip::kHandleKey(), handle_},
                                        {zi_clip::kMediaTypeKey(), _mediatype()},
                                        {zi_clip::kTitleKey(), title_}});
  return dict_ ? dict_->_merge(fields) : fields;
}

vq_sptr<zi_clip> zi_mclip::_clip() const { return zi_clip::create(_dict()); }

zi_msegment::zi_msegment(const vq_sptr<zi_dict>& source)
    : clip(source ? source->value_as<zi_clip>(zi_segment::kClipKey()) : nullptr),
      begin(double_of(source.get(), zi_segment::kBeginKey())),
      end(double_of(source.get(), zi_segment::kEndKey())),
      src_in(double_of(source.get(), zi_segment::kSrcInKey())),
      src_out(double_of(source.get(), zi_segment::kSrcOutKey())),
      tmpdata(source ? source->_value_for_key(zi_segment::kTmpDataKey()) : nullptr),
      source_(source) {}

vq_sptr<zi_msegment> zi_msegment::create(const vq_sptr<zi_segment>& segment) {
  return vq_new<zi_msegment>(segment ? segment->_dict() : nullptr);
}

vq_sptr<zi_dict> zi_msegment::_dict() const {
  vq_sptr<zi_dict> fields = vq_dict_of({{zi_segment::kClipKey(), clip},
                                        {zi_segment::kBeginKey(), vq_value_of<double>({begin})},
                                        {zi_segment::kEndKey(), vq_value_of<double>({end})},
                                        {zi_segment::kSrcInKey(), vq_value_of<double>({src_in})},
                                        {zi_segment::kSrcOutKey(), vq_value_of<double>({src_out})}});
  if (tmpdata) fields = fields->_merge(vq_dict_of({{zi_segment::kTmpDataKey(), tmpdata}}));
  // The segment's flags and any other entry stay with it through the edit.
  vq_sptr<zi_dict> kept = source_ ? source_->_without_key(zi_segment::kTmpDataKey()) : nullptr;
  return kept ? kept->_merge(fields) : fields;
}
