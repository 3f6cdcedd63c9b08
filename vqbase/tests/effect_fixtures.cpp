/*
 * Builds small inputs for effect tests by calling the library's own constructors: an image from a
 * pixel buffer, a silent sound, a context at a time, and nodes made by class name from a list of
 * pins. Pins from input and sample_input go into node_with.
 */
#include "effect_fixtures.h"

#include <vector>

#include "vqbase/vq_dict_builder.h"

namespace effects {

vq_sptr<zi_image> test_image(uint32_t width, uint32_t height) {
  // Four bytes per pixel, each 0x80, so rows are width * 4 bytes without padding.
  std::vector<uint8_t> pixels(size_t(width) * height * 4, 0x80);
  const vq_pixbuf buffer{pixels.data(), uint64_t(width) * 4, vq_pixel_format(0x11, 1, 0), 0, 0, width, height};
  vq_sptr<zi_pbo> pbo = vq_pbo_from_buffer(&buffer, nullptr);
  return vq_image_from_pbo(pbo.get());
}

vq_sptr<zi_sound> test_sound(double duration) { return zi_sound::fill(nullptr, {0.0, duration}, nullptr); }

vq_sptr<zi_context> context_at(double time, const vq_sptr<zi_dict>& dict) {
  return zi_context::create(nullptr, time, dict);
}

vq_sptr<zi_sample> sample_of(const vq_sptr<zi_value>& value) { return vq_value_object<zi_sample>(value); }

vq_sptr<zi_imgfx_node> node_with(const char* class_name, std::initializer_list<vq_sptr<zi_object>> inputs) {
  return vq_query<zi_imgfx_node>(zi_class::create_instance(
      vq_dict_of({{zi_instance::kClassNameKey(), zi_string::create(class_name)},
                  {zi_node::kInputsKey(), vq_array_of(inputs)}})));
}

vq_sptr<zi_vpin> input(const vq_sptr<zi_string>& key, const vq_sptr<zi_value>& value) {
  return zi_vpin::create(key, value);
}

// Wraps the sample as an object value, the form sample_of unwraps.
vq_sptr<zi_vpin> sample_input(const vq_sptr<zi_sample>& sample) {
  return zi_vpin::create(zi_imgfx_node::kSampleKey(), vq_object_value(sample));
}

}  // namespace effects
