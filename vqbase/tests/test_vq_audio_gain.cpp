// Audio gain node and faded sounds: the gains of the fades it creates.
#include <gtest/gtest.h>

#include <cmath>

#include "effect_fixtures.h"
#include "vqbase/vq_audio_gain.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_keyframe.h"
#include "vqbase/vq_pbo.h"

namespace {

using effects::context_at;
using effects::input;
using effects::node_with;
using effects::sample_input;
using effects::sample_of;
using effects::test_sound;

// Decibels to an amplitude factor, 20 dB for each factor of ten: -6 gives about 0.501 and 12 about
// 3.981.
double db(double decibels) { return std::pow(10.0, decibels / 20.0); }

// Context options that state a frame rate. The node takes the end gain one frame after the start
// gain, so the rate decides how far a ramp moves within one fade.
vq_sptr<zi_dict> at_rate(double fps) {
  return vq_dict_of({{zi_sample::kTimescaleKey(), vq_value_of<double>({fps})}});
}

// The sound the gain node makes of a 2-second sound with the given gain pin.
vq_sptr<zi_sound> gained(const vq_sptr<zi_sound>& sound, const vq_sptr<zi_pin>& gain, const vq_sptr<zi_context>& c) {
  // Linked as in a clip's graph: a generator feeds the sample, the gain pin the gain.
  vq_sptr<zi_node> node = zi_node::create(zi_audio_gain_node::kClassNameValue());
  // The graph is built around the node, and both the generator and the gain pin are added to it
  // before they are connected to the node's inputs.
  vq_sptr<zi_mgraph> mg = zi_mgraph::create(vq_sptr<zi_pin>(node));
  vq_sptr<zi_pin> generator = zi_sample::create(nullptr, sound)->_as_generator();
  mg->_add_pin(generator);
  mg->_connect(generator, node->_input_named(zi_imgfx_node::kSampleKey()));
  mg->_add_pin(gain);
  mg->_connect(gain, node->_input_named(zi_audio_gain_node::kGainKey()));
  // The graph is evaluated at the context's time; no sample out means no sound, so callers get
  // null rather than a crash.
  vq_sptr<zi_sample> out = sample_of(mg->_graph()->_value(c));
  return out ? out->_audio() : nullptr;
}

vq_sptr<zi_pin> constant(double decibels) {
  return zi_vpin::create(zi_audio_gain_node::kGainKey(), vq_value_of<double>({decibels}));
}

// Falls from 0 dB at 1 s to -12 dB at 2 s, so the value at 1.5 s is -6 dB.
vq_sptr<zi_pin> ramp_down() {
  return zi_animpin::create(zi_audio_gain_node::kGainKey(),
                            vq_array_of({zi_keyframe::create(1.0, vq_value_of<double>({0.0}), 1),
                                         zi_keyframe::create(2.0, vq_value_of<double>({-12.0}), 1)}),
                            vq_value_of<double>({-24.0, 12.0}));
}

TEST(AudioGainNode, GainsBecomeFadeFactors) {
  vq_sptr<zi_sound> sound = test_sound(2.0);
  // 0 dB is a factor of 1: the very same sound object comes back, with no fade around it.
  EXPECT_EQ(gained(sound, constant(0), context_at(0.5)).get(), sound.get());
  // A start gain belongs to the context's time, an end gain to one frame later. The ramp at 1.5 s
  // and 25 fps ends at 1.54 s, -12 * 0.54 = -6.48 dB; without a rate the step is 1/30 s, which
  // gives -12 * 0.5333 = -6.4 dB.
  struct {
    const char* what;
    vq_sptr<zi_pin> gain;
    vq_sptr<zi_context> context;
    double start, end;
  } cases[] = {
      {"-6 dB", constant(-6), context_at(0.5, at_rate(25)), db(-6), db(-6)},
      {"-24 dB mutes", constant(-24), context_at(0.5), 0, 0},
      {"-23.9 dB", constant(-23.9), context_at(0.5), 0.0638, 0.0638},
      {"12 dB", constant(12), context_at(0.5), 3.981, 3.981},
      {"ramp at 25 fps", ramp_down(), context_at(1.5, at_rate(25)), db(-6), db(-6.48)},
      {"ramp without a rate", ramp_down(), context_at(1.5), db(-6), db(-12 * 0.5333)},
  };
  for (const auto& c : cases) {
    vq_sptr<zi_sound_fade> fade = vq_query<zi_sound_fade>(gained(sound, c.gain, c.context));
    ASSERT_TRUE(fade) << c.what;
    EXPECT_EQ(fade->_fade_source().get(), sound.get()) << c.what;
    // The tolerance allows for rounded values such as 3.981, yet still tells the two ramps' ends
    // apart: -6.4 and -6.48 dB differ by about 0.004 as factors.
    EXPECT_NEAR(fade->_gains()->element_as<double>(0), c.start, 5e-4) << c.what;
    EXPECT_NEAR(fade->_gains()->element_as<double>(1), c.end, 5e-4) << c.what;
    EXPECT_EQ(fade->_time_range().y, 2.0) << c.what;
  }
  EXPECT_EQ(zi_audio_gain_node::gain_factor(NAN), 0.0);
}

TEST(AudioGainNode, ANumberOutsideTheRangeGivesAFiniteFactor) {
  // Large values stop at the factor of 12 dB and very low ones at 0. Without the limit, 1e300 dB
  // would overflow the power to infinity.
  const struct {
    double decibels, factor;
  } cases[] = {{1e300, db(12)}, {INFINITY, db(12)}, {400, db(12)}, {-1e300, 0}, {-INFINITY, 0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(zi_audio_gain_node::gain_factor(c.decibels), c.factor) << c.decibels;
  // The faded sound of a huge gain holds finite samples only.
  vq_sptr<zi_sound> sound = test_sound(0.5);
  vq_sptr<zi_sound> out = gained(sound, constant(1e300), context_at(0.1));
  ASSERT_TRUE(out);
  const vq_sptr<zi_pbo> pbo = out->_samples({0.0, 0.5});
  // A null pbo becomes the empty buffer, so the check on its data reports the failure before
  // anything is read.
  const vq_pixbuf b = pbo ? pbo->_buffer() : vq_pixbuf_empty;
  ASSERT_TRUE(b.data);
  const auto* f = reinterpret_cast<const float*>(b.data);
  // The width counts frames, and each frame holds two interleaved floats.
  for (size_t i = 0; i < 2 * size_t(b.width); ++i) ASSERT_TRUE(std::isfinite(f[i])) << i;
}

TEST(AudioGainNode, ASampleWithoutSoundKeepsItsOtherEntries) {
  // The gain is not 0 dB, so the node cannot pass the sample on merely because there is nothing to
  // change.
  vq_sptr<zi_imgfx_node> node = node_with(
      "zi_audio_gain_node", {sample_input(zi_sample::create_video(effects::test_image(4, 4))),
                             input(zi_audio_gain_node::kGainKey(), vq_value_of<double>({-6.0}))});
  vq_sptr<zi_sample> out = sample_of(node->_value(context_at(0)));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->_audio(), nullptr);
  EXPECT_TRUE(out->_video());
}

TEST(SoundFade, UnitGainsReturnTheSoundAndAMissingGainReadsZero) {
  vq_sptr<zi_sound> sound = test_sound(2.0);
  vq_sptr<zi_value> one = vq_value_of<float>({1.0f});
  EXPECT_EQ(zi_sound::fade(sound, one, one).get(), sound.get());
  EXPECT_EQ(zi_sound::fade(nullptr, one, one), nullptr);
  // Only the end gain is missing: the fade takes it as zero and keeps the float type of the gain
  // that was given.
  vq_sptr<zi_sound_fade> out = vq_query<zi_sound_fade>(zi_sound::fade(sound, one, nullptr));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->_gains()->_type(), vq_type_float32);
  EXPECT_EQ(out->_gains()->element_as<double>(0), 1.0);
  EXPECT_EQ(out->_gains()->element_as<double>(1), 0.0);
  // Equal requests meet the same faded sound.
  EXPECT_EQ(zi_sound::fade(sound, one, nullptr).get(), out.get());
}

}  // namespace
