// Sounds: which requests give the same object, null or a new sound, and the
// samples of parts, stitches, mixes, fades and fills.
#include <gtest/gtest.h>

#include "sound_fixtures.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_image.h"
#include "vqbase/vq_media_keys.h"

namespace {

using sounds::gain;
using sounds::lefts;
using sounds::ramp_sound;
using sounds::range;
using sounds::read;

// Most sounds here are ramps whose sample value is the frame index, so a value read back names the
// source frame it came from. At 48000 frames a second, sample 24000 is the one at 0.5 s. Requests
// with nothing to change are checked by comparing object pointers, new sounds by their time range,
// buffer state and samples. Ranges are given as start and duration in seconds, and a buffer's
// state holds the ranges or gains it was made with, so those can be checked without reading
// samples.
constexpr double kRate = 48000.0;

// Copies the two numbers stored under the key as doubles: x is the first and y the second. For a
// range that is start and duration, for a fade the start and end gain.
vq_v2d range_in(const zi_dict* d, const vq_sptr<zi_string>& key) {
  double r[2] = {0, 0};
  zi_value::copy_values(d->value_as<zi_value>(key).get(), vq_type_float64, 0, r, 2);
  return {r[0], r[1]};
}

// Takes the ramp ends from the buffer's state, so a test sees the gains chosen for a range apart
// from the samples they produce.
vq_v2d gains_of(const vq_sptr<zi_pbo>& fade) {
  return range_in(fade->_state().get(), vq_sound_gains_key());
}

// Elements may be null; the tests use that for an entry without a sound.
vq_sptr<zi_array> list(std::initializer_list<vq_sptr<zi_object>> items) { return vq_array_of(items); }

TEST(Sound, PartOfWholeRangeIsTheSoundAndOtherRangesAreNewSounds) {
  const vq_sptr<zi_sound> sound = ramp_sound(48000);
  EXPECT_EQ(zi_sound::create(sound, {0.0, 1.0}).get(), sound.get());
  // The whole-range shortcut has no tolerance as wide as 1e-12 s: a range this little short of the
  // end already gives another object.
  const vq_sptr<zi_sound> almost = zi_sound::create(sound, {0.0, 1.0 - 1e-12});
  ASSERT_TRUE(almost);
  EXPECT_NE(almost.get(), sound.get());
  EXPECT_EQ(zi_sound::create(sound, {0.0, 1.0 - 1e-12}).get(), almost.get());  // equal requests, one object
  EXPECT_FALSE(zi_sound::create(vq_sptr<zi_sound>(), {0.0, 1.0}));
}

TEST(Sound, PartMeasuresTimeFromItsOwnStart) {
  const vq_sptr<zi_sound> sound = ramp_sound(48000);
  // The pair is start and duration, not start and end: 0.25 s from 0.5 s is 12000 frames, 24000 to
  // 35999 of the ramp.
  const vq_sptr<zi_sound> part = zi_sound::create(sound, {0.5, 0.25});
  EXPECT_DOUBLE_EQ(part->_time_range().x, 0.0);
  EXPECT_DOUBLE_EQ(part->_time_range().y, 0.25);
  const std::vector<float> whole = lefts(part->_source());
  ASSERT_EQ(whole.size(), 12000u);
  EXPECT_EQ(whole.front(), 24000.0f);
  EXPECT_EQ(whole.back(), 35999.0f);
  // Any other range of the part reads the whole sound at the part's offset.
  const std::vector<float> inner = lefts(part->_samples({0.1, 0.01}));
  // 0.01 s is 480 frames. They begin 0.1 s, or 4800 frames, after the part's own start at frame
  // 24000.
  ASSERT_EQ(inner.size(), 480u);
  EXPECT_EQ(inner.front(), 24000.0f + 4800.0f);
}

TEST(Sound, EndToEndKeepsPositiveRangesOnly) {
  const vq_sptr<zi_sound> a = ramp_sound(48000), b = ramp_sound(48000);
  // Zero and negative durations both drop out, which leaves no part and so a null result.
  EXPECT_FALSE(zi_sound::create(list({a, b}), list({range(0, 0), range(0, -1)})));
  // A positive range is not enough when its sound is null and no other part has one. Beside a real
  // sound such an entry becomes silence instead.
  EXPECT_FALSE(zi_sound::create(list({nullptr}), list({range(0, 1)})));
  // Dropping the empty range leaves one part that covers the whole of a, so the result is a itself
  // and not a stitch of one.
  EXPECT_EQ(zi_sound::create(list({a, b}), list({range(0, 1), range(0, 0)})).get(), a.get());
  // Sounds beyond the ranges are ignored.
  EXPECT_EQ(zi_sound::create(list({a, b}), list({range(0, 1)})).get(), a.get());
}

TEST(Sound, StitchLaysPartsEndToEnd) {
  // The second ramp starts at 100000, above the highest value of the first (47999), so a sample
  // also tells which sound it came from.
  const vq_sptr<zi_sound> a = ramp_sound(48000), b = sounds::sound_of(sounds::ramp(48000, 100000.0f));
  const vq_sptr<zi_sound> stitched = zi_sound::create(list({a, b}), list({range(0.5, 0.5), range(0, 0.25)}));
  ASSERT_TRUE(vq_query<zi_sound_stitch>(stitched));
  EXPECT_DOUBLE_EQ(stitched->_time_range().y, 0.75);
  const vq_pbo_geometry g = vq_pbo_geometry_of(stitched->_info().get());
  // 0.5 s and 0.25 s make 0.75 s, or 36000 frames, and the size is known from the information
  // before the samples are read.
  EXPECT_EQ(g.size.width, 36000u);

  const std::vector<float> all = lefts(stitched->_source());
  ASSERT_EQ(all.size(), 36000u);
  EXPECT_EQ(all[0], 24000.0f);
  EXPECT_EQ(all[23999], 47999.0f);
  // The join falls after 0.5 s, so frame 24000 is the first frame of b, with no gap or overlap.
  EXPECT_EQ(all[24000], 100000.0f);
  EXPECT_EQ(all[35999], 100000.0f + 11999.0f);

  // A range across both parts stitches the two pieces it covers.
  const vq_sptr<zi_pbo> across = stitched->_samples({0.25, 0.5});
  // The request covers 0.25 to 0.75 s of the stitch. The first part starts at 0.5 s in a, so its
  // piece is 0.75 s for 0.25 s; the rest is b from 0 for 0.25 s.
  const vq_sptr<zi_array> ranges = across->_state()->value_as<zi_array>(vq_sound_ranges_key());
  ASSERT_EQ(ranges->_count(), 2u);
  // range_in reads from a dictionary by key, so the two array elements are put under two keys. The
  // gains key serves here as a second slot and holds a range.
  const vq_sptr<zi_dict> holder = vq_dict_of({{vq_sound_ranges_key(), ranges->_element(0)},
                                              {vq_sound_gains_key(), ranges->_element(1)}});
  const vq_v2d first = range_in(holder.get(), vq_sound_ranges_key()), second = range_in(holder.get(), vq_sound_gains_key());
  EXPECT_DOUBLE_EQ(first.x, 0.75);
  EXPECT_DOUBLE_EQ(first.y, 0.25);
  EXPECT_DOUBLE_EQ(second.x, 0.0);
  EXPECT_DOUBLE_EQ(second.y, 0.25);
  EXPECT_EQ(lefts(across).size(), 24000u);

  // Inside one part: that part's own samples; outside every part: nothing.
  const vq_sptr<zi_pbo> inside = stitched->_samples({0.5, 0.125});
  // 0.5 s is where b begins, so the request becomes b's own range from 0 and returns the same
  // buffer object.
  EXPECT_EQ(inside.get(), b->_samples({0.0, 0.125}).get());
  EXPECT_FALSE(stitched->_samples({2.0, 1.0}));
}

TEST(Sound, StitchedPartWithoutSoundIsSilence) {
  const vq_sptr<zi_sound> a = ramp_sound(4800, kRate);
  // The null entry still takes its 0.05 s, which is 2400 frames of zeros ahead of a.
  const vq_sptr<zi_sound> stitched = zi_sound::create(list({nullptr, a}), list({range(0, 0.05), range(0, 0.1)}));
  const std::vector<float> all = lefts(stitched->_source());
  ASSERT_EQ(all.size(), 2400u + 4800u);
  EXPECT_EQ(all[2399], 0.0f);
  EXPECT_EQ(all[2400], 0.0f);
  // The ramp's own first frame is 0 too, so the value 1 here is what fixes its start at frame
  // 2400.
  EXPECT_EQ(all[2401], 1.0f);
}

TEST(Sound, StitchOfComputedSoundsReadsTheirFinishedBuffers) {
  // The parts' buffers are themselves made on the processing port.
  const vq_sptr<zi_sound> a = ramp_sound(4800), b = ramp_sound(4800);
  const vq_sptr<zi_sound> mixed = zi_sound::mix(list({gain(2)}), list({a}), nullptr);
  const vq_sptr<zi_sound> faded = zi_sound::fade(b, gain(0.5), gain(0.5));
  const vq_sptr<zi_sound> stitched = zi_sound::create(list({mixed, faded}), list({range(0.05, 0.05), range(0, 0.1)}));
  const std::vector<float> all = lefts(stitched->_source());
  ASSERT_EQ(all.size(), 2400u + 4800u);
  // The mixed part starts at 0.05 s, frame 2400 of the ramp, and carries gain 2.
  EXPECT_EQ(all[0], 2.0f * 2400.0f);
  // Frame 10 of the faded part under a constant gain of 0.5.
  EXPECT_EQ(all[2400 + 10], 5.0f);
}

TEST(Sound, FadeShortcutsAndRampParts) {
  const vq_sptr<zi_sound> sound = ramp_sound(96000);
  EXPECT_EQ(zi_sound::fade(sound, gain(1), gain(1)).get(), sound.get());
  EXPECT_FALSE(zi_sound::fade(nullptr, gain(0), gain(1)));

  // A null end gain counts as 0, so this is a fade-out.
  const vq_sptr<zi_sound> out = zi_sound::fade(sound, gain(1), nullptr);
  const vq_v2d out_gains = gains_of(out->_source());
  EXPECT_DOUBLE_EQ(out_gains.x, 1.0);
  EXPECT_DOUBLE_EQ(out_gains.y, 0.0);

  const vq_sptr<zi_sound> in = zi_sound::fade(sound, gain(0), gain(1));
  // The ramp spans the full 2 s, so its second half runs from 0.5 to 1 and does not start again
  // from 0.
  const vq_v2d half = gains_of(in->_samples({1.0, 1.0}));
  EXPECT_DOUBLE_EQ(half.x, 0.5);
  EXPECT_DOUBLE_EQ(half.y, 1.0);
  const std::vector<float> faded = lefts(in->_samples({1.0, 1.0}));
  ASSERT_EQ(faded.size(), 48000u);
  // The gain is taken at the centre of the frame: half a frame into a 48000-frame ramp from 0.5 to
  // 1. The sample under it is 48000, the frame at 1 s.
  EXPECT_FLOAT_EQ(faded[0], 48000.0f * (0.5f + 0.5f * 0.5f / 48000.0f));
}

TEST(Sound, MixShortcutsGainsAndLength) {
  const vq_sptr<zi_sound> a = ramp_sound(4800), b = ramp_sound(9600), c = sounds::sound_of(sounds::ramp(4800, 0, 2));
  EXPECT_EQ(zi_sound::mix(list({gain(1.0)}), list({a}), nullptr).get(), a.get());
  // With an empty gain list a lone sound comes back unchanged.
  EXPECT_EQ(zi_sound::mix(list({}), list({a}), nullptr).get(), a.get());
  // The null sound goes together with its gain of 0.5; what remains is a at gain 1, so the
  // shortcut applies again.
  EXPECT_EQ(zi_sound::mix(list({gain(0.5), gain(1)}), list({nullptr, a}), nullptr).get(), a.get());
  EXPECT_FALSE(zi_sound::mix(list({gain(1)}), list({nullptr}), nullptr));

  const vq_sptr<zi_sound> half = zi_sound::mix(list({gain(0.5)}), list({a}), nullptr);
  ASSERT_TRUE(vq_query<zi_sound_mix>(half));
  EXPECT_EQ(lefts(half->_source())[100], 50.0f);

  // A later, longer sound does not lengthen the mix; a missing gain silences its sound.
  const vq_sptr<zi_sound> both = zi_sound::mix(list({gain(1)}), list({a, b}), nullptr);
  EXPECT_DOUBLE_EQ(both->_time_range().y, 0.1);
  const std::vector<float> mixed = lefts(both->_source());
  ASSERT_EQ(mixed.size(), 4800u);
  // Had b been mixed in at gain 1, this would be twice as large.
  EXPECT_EQ(mixed[4799], 4799.0f);

  // The pointer form pairs gains with sounds up to a null gain pointer.
  const vq_sptr<zi_value> g1 = gain(1), g2 = gain(2);
  // The cast gives the closing null the pointer type of a gain. Frame 10 is 10 * 1 from a plus 20
  // * 2 from c, whose ramp climbs by 2 a frame, which gives 50.
  const vq_sptr<zi_sound> paired = zi_sound::mix(&g1, &a, &g2, &c, static_cast<vq_sptr<zi_value>*>(nullptr));
  EXPECT_EQ(lefts(paired->_source())[10], 50.0f);
}

TEST(Sound, FillOfNoSoundIsSilenceOfTheRange) {
  const vq_sptr<zi_sound> silent = zi_sound::fill(nullptr, {1.0, 0.5}, nullptr);
  const vq_pixbuf b = silent->_source()->_buffer();
  EXPECT_EQ(b.width, 24000u);
  // The buffer keeps its place in time: a start of 1 s is frame 48000.
  EXPECT_EQ(b.x, 48000);
  EXPECT_EQ(b.format, vq_pixel_format(0x24, 8, 0));
  const sounds::frames zeros = read(silent->_source());
  // 24000 frames of two channels are 48000 floats.
  EXPECT_EQ(zeros, sounds::frames(48000, 0.0f));
}

TEST(Sound, FillTakesTheSoundsFramesAndPadsWithSilence) {
  const vq_sptr<zi_sound> sound = ramp_sound(480, 4800.0);
  // Filling at the sound's own rate makes one output frame equal one source frame, so exact values
  // can be compared.
  const vq_sptr<zi_dict> at_4800 = vq_dict_of({{MediaAudioTimeScaleKey(), vq_value_of<double>({4800.0})}});
  const std::vector<float> inside = lefts(zi_sound::fill(sound, {0.01, 0.01}, at_4800)->_source());
  ASSERT_EQ(inside.size(), 48u);
  EXPECT_EQ(inside[0], 48.0f);
  const std::vector<float> past = lefts(zi_sound::fill(sound, {0.09, 0.02}, at_4800)->_source());
  // 0.09 s is frame 432 of 480 and 0.02 s asks for 96 frames: 48 come from the sound, then 48 are
  // silence.
  ASSERT_EQ(past.size(), 96u);
  EXPECT_EQ(past[47], 479.0f);
  EXPECT_EQ(past[48], 0.0f);
  // A mix declares no rectangle of its own; its samples are filled all the same.
  const vq_sptr<zi_sound> mix = zi_sound::mix(list({gain(2)}), list({sound}), at_4800);
  const std::vector<float> mixed = lefts(zi_sound::fill(mix, {0.0, 0.01}, at_4800)->_source());
  ASSERT_EQ(mixed.size(), 48u);
  // Frame 47 at gain 2.
  EXPECT_EQ(mixed[47], 94.0f);
}

TEST(Sound, WaveformNeedsASoundAndASize) {
  const vq_sptr<zi_sound> sound = ramp_sound(4800);
  EXPECT_FALSE(zi_sound::waveform(sound, {0, 40}, nullptr));
  EXPECT_FALSE(zi_sound::waveform(sound, {40, 0}, nullptr));
  EXPECT_FALSE(zi_sound::waveform(nullptr, {40, 40}, nullptr));
  const vq_sptr<zi_image> image = zi_sound::waveform(sound, {40, 20}, nullptr);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->_size().width, 40u);
  EXPECT_EQ(image->_size().height, 20u);
}

TEST(Sound, ColourKeysAndIdentifiers) {
  EXPECT_STREQ(zi_sound::kWaveformColorKey()->_characters(), "waveform-color");
  EXPECT_STREQ(zi_sound::kWaveformBackgroundColorKey()->_characters(), "waveform-bg-color");
  const vq_sptr<zi_sound> sound = ramp_sound(10);
  EXPECT_TRUE(sound->_query(zi_sound_from_pbo::kId));
  EXPECT_TRUE(sound->_query(zi_sound::kId));
  EXPECT_TRUE(sound->_query(zi_uniq::kId));
}

}  // namespace
