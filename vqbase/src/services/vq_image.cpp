// The image base and the images of pixel buffers.
#include "vqbase/vq_image.h"

#include <cmath>

#include "vq_dict_fields.h"
#include "vq_image_render.h"
#include "vq_once.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media_keys.h"

// Turns pixel buffers into images and images back into pixel buffers. A buffer's info dictionary
// is read once, on the first request for size or viewport, and both answers come from that stored
// copy. The way back finds the area that the image and the target both show, maps it to pixels on
// each side, and then either reuses the image's buffer, when pixels line up one to one, or renders
// the image.
const vq_sptr<zi_string>& zi_image_from_pbo::kClassNameValue() { VQ_KEY_STRING("zi_image_from_pbo"); }
const vq_sptr<zi_string>& zi_image_from_pbo::kPboKey() { VQ_KEY_STRING("pbo"); }

// The height is 2, from -1 to 1, and the width follows the aspect ratio: 1920x1080 gives about
// {-1.778, -1, 3.556, 2}. The zero check comes first because the height is a divisor.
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
    // Written as a negated comparison so that NaN also falls back to the viewport made from the
    // size. The dimensions have to be read before this point.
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
// The name registered here has to equal kClassNameValue(), which vq_image_from_pbo puts in the
// descriptor.
[[maybe_unused]] zi_factory* const factory = vq_uniq_declare<zi_image_from_pbo>("zi_image_from_pbo");
}  // namespace

namespace {
float snap(double v) { return float(std::round(v * 4096.0) / 4096.0); }
}  // namespace

// Snaps the edges and takes the width as their difference, so rectangles that share an edge still
// meet. With 1920x1080 and its default viewport the scale is 540, and {0, 0, 1, 1} maps to {960,
// 540, 540, 540}. The viewport's width and height must not be zero.
vq_rectf vq_image_map_rect(vq_v2u size, const vq_rectd* viewport, const vq_rectd* r) {
  const double sx = size.width / viewport->width, sy = size.height / viewport->height;
  const float x0 = snap((r->x - viewport->x) * sx), y0 = snap((r->y - viewport->y) * sy);
  const float x1 = snap((r->x + r->width - viewport->x) * sx), y1 = snap((r->y + r->height - viewport->y) * sy);
  return {x0, y0, x1 - x0, y1 - y0};
}

vq_sptr<zi_pbo> vq_image_to_pbo(zi_image* image, vq_v2u size, const vq_sptr<zi_dict>& options) {
  if (size.width == 0 || size.height == 0) return {};
  const vq_sptr<zi_pbo> zeros = vq_pbo_region(nullptr, {0, 0}, size);
  if (!image) return zeros;
  const vq_v2u image_size = image->_size();
  if (image_size.width == 0 || image_size.height == 0) return zeros;
  const vq_rectd iv = image->_viewport();
  vq_rectd dv = vq_image_viewport_from_size(size);
  if (options && options->_value_for_key(MediaVideoBoundsKey()))
    zi_value::copy_values(options->value_as<zi_value>(MediaVideoBoundsKey()).get(), vq_type_float64, 0, &dv, 4);
  vq_rectd shown;
  if (vq_rectd_intersect(&shown, &iv, &dv) != 0) return zeros;
  const vq_rectf s = vq_image_map_rect(image_size, &iv, &shown);
  const vq_rectf d = vq_image_map_rect(size, &dv, &shown);
  const vq_v2i dst_origin{int32_t(std::floor(d.x)), int32_t(std::floor(d.y))};
  const vq_v2u dst_size{uint32_t(std::ceil(d.width)), uint32_t(std::ceil(d.height))};
  vq_sptr<zi_pbo> buffer;
  const vq_sptr<zi_image_from_pbo> of_buffer = vq_query<zi_image_from_pbo>(image);
  // Equal sizes mean a scale of one, and a whole difference between the corners means no
  // resampling: s.x 100 against d.x 0 passes, 100.5 does not.
  const bool whole_pixels = s.x - d.x == std::floor(s.x - d.x) && s.y - d.y == std::floor(s.y - d.y);
  if (of_buffer && of_buffer->_pbo() && s.width == d.width && s.height == d.height && whole_pixels) {
    // Image pixel (0, 0) is the buffer's first pixel, at the buffer's origin.
    const vq_pbo_geometry g = vq_pbo_geometry_of(of_buffer->_description().get());
    const vq_v2i from{g.origin.x + int32_t(std::floor(s.x)), g.origin.y + int32_t(std::floor(s.y))};
    buffer = vq_pbo_cast(of_buffer->_pbo().get(), from, dst_origin, dst_size, g.format);
  }
  // Also reached when the cast above gave no buffer, so rendering is the fallback for both cases.
  if (!buffer) {
    // Options without a format render half float, as no options do.
    uint64_t format = options ? vq::field_as<uint64_t>(options.get(), MediaVideoBufferFormatKey()) : 0;
    if (!format) format = vq_pixel_format(0x22, 1, 0);
    buffer = vq_image_render(image, size, dv, format);
    if (!buffer) return {};
  }
  return vq_pbo_region(buffer.get(), {0, 0}, size);
}
