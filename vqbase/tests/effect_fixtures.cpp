#include "effect_fixtures.h"

#include <vector>

#include "vqbase/vq_dict_builder.h"

namespace effects {
namespace {
class stand_in_sound final : public zi_sound {
 public:
  static constexpr vq_v2lu kId{0x5d1f0c2a7e3b4a11ull, 0x9a0e6b7c3d2f1e05ull};
  static const vq_sptr<zi_string>& duration_key() { VQ_KEY_STRING("duration"); }

  explicit stand_in_sound(const vq_sptr<zi_dict>& descriptor) : zi_sound(descriptor) {
    vq_sptr<zi_value> d = descriptor ? descriptor->value_as<zi_value>(duration_key()) : nullptr;
    duration_ = d ? d->element_as<double>(0) : 0.0;
  }
  vq_sptr<zi_dict> _info() const override { return zi_dict::create(); }
  vq_v2d _time_range() const override { return {0.0, duration_}; }
  vq_sptr<zi_pbo> _source() const override { return {}; }
  vq_sptr<zi_pbo> _samples(vq_v2d) const override { return {}; }
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<stand_in_sound, zi_sound>(this, id); }

 private:
  double duration_ = 0.0;
};

[[maybe_unused]] zi_factory* const sound_factory = vq_uniq_declare<stand_in_sound>("effects_test_sound");
}  // namespace

vq_sptr<zi_image> test_image(uint32_t width, uint32_t height) {
  std::vector<uint8_t> pixels(size_t(width) * height * 4, 0x80);
  const vq_pixbuf buffer{pixels.data(), uint64_t(width) * 4, vq_pixel_format(0x11, 1, 0), 0, 0, width, height};
  vq_sptr<zi_pbo> pbo = vq_pbo_from_buffer(&buffer, nullptr);
  return vq_image_from_pbo(pbo.get());
}

vq_sptr<zi_sound> test_sound(double duration) {
  return vq_query<zi_sound>(zi_class::create_instance(
      vq_dict_of({{zi_instance::kClassNameKey(), zi_string::create("effects_test_sound")},
                  {stand_in_sound::duration_key(), vq_value_of<double>({duration})}})));
}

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

vq_sptr<zi_vpin> sample_input(const vq_sptr<zi_sample>& sample) {
  return zi_vpin::create(zi_imgfx_node::kSampleKey(), vq_object_value(sample));
}

}  // namespace effects
