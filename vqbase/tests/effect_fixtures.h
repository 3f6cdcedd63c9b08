// Images, sounds and contexts for the effect-node and keyframe tests.
#pragma once
#include <cstdint>

#include "vqbase/vq_effect.h"

namespace effects {

// The image of a real pixel buffer of width x height RGBA pixels.
vq_sptr<zi_image> test_image(uint32_t width, uint32_t height);

// A silent sound of the given length.
vq_sptr<zi_sound> test_sound(double duration);

vq_sptr<zi_context> context_at(double time, const vq_sptr<zi_dict>& dict = nullptr);

// The sample held by an object value; null otherwise.
vq_sptr<zi_sample> sample_of(const vq_sptr<zi_value>& value);

// A node of the named class whose "inputs" hold only the given pins; the
// others come from the class defaults.
vq_sptr<zi_imgfx_node> node_with(const char* class_name, std::initializer_list<vq_sptr<zi_object>> inputs);
// A constant input pin.
vq_sptr<zi_vpin> input(const vq_sptr<zi_string>& key, const vq_sptr<zi_value>& value);
// The "sample" input holding sample.
vq_sptr<zi_vpin> sample_input(const vq_sptr<zi_sample>& sample);

}  // namespace effects
