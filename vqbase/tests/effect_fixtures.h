// Images, sounds and contexts for the effect-node and keyframe tests.
#pragma once
#include <cstdint>

#include "vqbase/vq_effect.h"

namespace effects {

// The image of a real pixel buffer of width x height RGBA pixels.
vq_sptr<zi_image> test_image(uint32_t width, uint32_t height);

// A sound of the given length. Decoded sounds come with the audio services;
// until then this stands in for one (a unique object like every sound).
vq_sptr<zi_sound> test_sound(double duration);

vq_sptr<zi_context> context_at(double time, const vq_sptr<zi_dict>& dict = nullptr);

// The sample held by an object value; null otherwise.
vq_sptr<zi_sample> sample_of(const vq_sptr<zi_value>& value);

}  // namespace effects
