// The sound interface and faded sounds.
#include "vqbase/vq_sound.h"

#include "vqbase/vq_dict_builder.h"

const vq_sptr<zi_string>& zi_sound_fade::kClassNameValue() { VQ_KEY_STRING("zi_sound_fade"); }
const vq_sptr<zi_string>& zi_sound_fade::kSourceKey() { VQ_KEY_STRING("source"); }
const vq_sptr<zi_string>& zi_sound_fade::kGainsKey() { VQ_KEY_STRING("gains"); }

namespace {
// The buffer class that applies a ramp to a buffer's samples (made by the audio services).
const vq_sptr<zi_string>& pbo_fade_class() { VQ_KEY_STRING("zi_pbo_fade"); }
}  // namespace

vq_sptr<zi_sound> zi_sound::fade(const vq_sptr<zi_sound>& sound, const vq_sptr<zi_value>& gain_in,
                                 const vq_sptr<zi_value>& gain_out) {
  if (!sound) return {};
  float gains[2] = {0.0f, 0.0f};
  zi_value::copy_values(gain_in.get(), vq_type_float32, 0, &gains[0], 1);
  zi_value::copy_values(gain_out.get(), vq_type_float32, 0, &gains[1], 1);
  if (gain_out && gains[0] == 1.0f && gains[1] == 1.0f) return sound;
  return vq_query<zi_sound>(zi_class::create_instance(
      vq_dict_of({{zi_instance::kClassNameKey(), zi_sound_fade::kClassNameValue()},
                  {zi_sound_fade::kSourceKey(), sound},
                  {zi_sound_fade::kGainsKey(), zi_value::create(vq_type_float32, gains, 2)}})));
}

zi_sound_fade::zi_sound_fade(const vq_sptr<zi_dict>& descriptor)
    : zi_sound(descriptor),
      source_(descriptor ? descriptor->value_as<zi_sound>(kSourceKey()) : nullptr),
      gains_(descriptor ? descriptor->value_as<zi_value>(kGainsKey()) : nullptr),
      time_range_(source_ ? source_->_time_range() : vq_v2d{0, 0}) {}

vq_sptr<zi_dict> zi_sound_fade::_info() const { return source_ ? source_->_info() : nullptr; }

vq_sptr<zi_pbo> zi_sound_fade::_samples(vq_v2d range) const {
  double g[2] = {0.0, 0.0};
  zi_value::copy_values(gains_.get(), vq_type_float64, 0, g, 2);
  const double duration = time_range_.y;
  // A fade of no length has no ramp to cut: the part keeps the end gains.
  double part[2] = {g[0], g[1]};
  if (duration != 0.0) {
    part[0] = g[0] + (g[1] - g[0]) * range.x / duration;
    part[1] = g[0] + (g[1] - g[0]) * (range.x + range.y) / duration;
  }
  vq_sptr<zi_pbo> buffer = source_ ? source_->_samples(range) : nullptr;
  return vq_query<zi_pbo>(zi_class::create_instance(
      vq_dict_of({{zi_instance::kClassNameKey(), pbo_fade_class()},
                  {kSourceKey(), buffer},
                  {kGainsKey(), zi_value::create(vq_type_float64, part, 2)}})));
}

namespace {
[[maybe_unused]] zi_factory* const factory = vq_uniq_declare<zi_sound_fade>("zi_sound_fade");
}  // namespace
