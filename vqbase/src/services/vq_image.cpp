// The image base and the images of pixel buffers.
#include "vqbase/vq_image.h"

#include "vq_once.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media_keys.h"

const vq_sptr<zi_string>& zi_image_from_pbo::kClassNameValue() { VQ_KEY_STRING("zi_image_from_pbo"); }
const vq_sptr<zi_string>& zi_image_from_pbo::kPboKey() { VQ_KEY_STRING("pbo"); }

vq_rectd vq_image_viewport_from_size(vq_v2u size) {
  if (size.width == 0 || size.height == 0) return {0, 0, 0, 0};
  const double aspect = 2.0 * size.width / size.height;
  return {-aspect / 2, -1.0, aspect, 2.0};
}

zi_image_from_pbo::zi_image_from_pbo(const vq_sptr<zi_dict>& descriptor)
    : _zi_image(descriptor), pbo_(descriptor ? descriptor->value_as<zi_pbo>(kPboKey()) : nullptr) {}

vq_sptr<zi_dict> zi_image_from_pbo::_description() const { return pbo_ ? pbo_->_info() : nullptr; }

const zi_image_from_pbo::described& zi_image_from_pbo::description() const {
  vq_once_start(described_state_, [this] {
    const vq_sptr<zi_dict> info = _description();
    auto read = [&info](const vq_sptr<zi_string>& key, vq_type type, void* out, unsigned long count) {
      zi_value::copy_values(info ? info->value_as<zi_value>(key).get() : nullptr, type, 0, out, count);
    };
    read(MediaVideoOriginKey(), vq_type_int32, &described_.origin, 2);
    read(MediaVideoDimensionsKey(), vq_type_uint32, &described_.size, 2);
    read(MediaVideoBufferFormatKey(), vq_type_uint64, &described_.format, 1);
    read(MediaVideoBoundsKey(), vq_type_float64, &described_.viewport, 4);
    if (!(described_.viewport.width > 0) || !(described_.viewport.height > 0))
      described_.viewport = vq_image_viewport_from_size(described_.size);
  });
  return described_;
}

vq_rectd zi_image_from_pbo::_viewport() const { return description().viewport; }
vq_v2u zi_image_from_pbo::_size() const { return description().size; }

vq_sptr<zi_image> vq_image_from_pbo(zi_pbo* pbo) {
  return vq_query<zi_image>(zi_class::create_instance(
      vq_dict_of({{zi_instance::kClassNameKey(), zi_image_from_pbo::kClassNameValue()},
                  {zi_image_from_pbo::kPboKey(), vq_sptr<zi_object>::borrow(pbo)}})));
}

namespace {
[[maybe_unused]] zi_factory* const factory = vq_uniq_declare<zi_image_from_pbo>("zi_image_from_pbo");
}  // namespace
