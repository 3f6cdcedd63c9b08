// Sounds over samples held in memory, and reading buffers back, for the sound
// and audio buffer tests.
#pragma once
#include <vector>

#include "vqbase/vq_sound.h"

namespace sounds {

// Interleaved stereo float frames.
using frames = std::vector<float>;

// n stereo frames whose left sample is first + i * step and right the negation.
frames ramp(size_t n, float first = 0.0f, float step = 1.0f);

// A buffer of the frames at rate, declaring origin 0 and its frame count.
vq_sptr<zi_pbo> buffer_of(const frames& samples, double rate = 48000.0);
// The sound of buffer_of(samples, rate), as long as its frames.
vq_sptr<zi_sound> sound_of(const frames& samples, double rate = 48000.0);
// A sound of n frames, each frame's left sample its index (right: minus it).
vq_sptr<zi_sound> ramp_sound(size_t n, double rate = 48000.0);

// The frames of a buffer (waits); empty when it has no data.
frames read(const vq_sptr<zi_pbo>& pbo);
// The values of a buffer of a part of a ramp: left samples only.
std::vector<float> lefts(const vq_sptr<zi_pbo>& pbo);

// A value of two doubles.
vq_sptr<zi_value> range(double start, double duration);
vq_sptr<zi_value> gain(double g);

}  // namespace sounds
