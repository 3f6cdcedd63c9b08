// Audio buffer operations: slices share memory, fades ramp at frame centres,
// mixes add without clipping, stitches lay parts end to end, waveforms draw
// column extremes; unequal inputs are read only within their own frames.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <algorithm>

#include "sound_fixtures.h"
#include "vqbase/vq_audio.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_image.h"
#include "vqbase/vq_media_keys.h"

namespace {

using sounds::buffer_of;
using sounds::lefts;
using sounds::range;
using sounds::read;

// The class name is merged into the entries because create_instance gets a single dictionary,
// which both chooses the class and holds its inputs.
vq_sptr<zi_pbo> make(const char* cls, std::initializer_list<vq_dict_entry> entries) {
  vq_sptr<zi_dict> d = vq_dict_of(entries);
  d = d->_merge(vq_dict_of({{zi_instance::kClassNameKey(), zi_string::create(cls)}}));
  return vq_query<zi_pbo>(zi_class::create_instance(d));
}

vq_sptr<zi_string> key(const char* k) { return zi_string::create(k); }

TEST(AudioOps, SliceIsAViewOfItsSourcesFrames) {
  const vq_sptr<zi_pbo> source = buffer_of(sounds::ramp(48000));
  const vq_sptr<zi_pbo> slice = make("zi_pbo_slice", {{vq_sound_pbo_key(), source}, {MediaTimeRangeKey(), range(0.5, 0.25)}});
  const vq_pixbuf s = source->_buffer(), v = slice->_buffer();
  EXPECT_EQ(v.width, 12000u);
  EXPECT_EQ(v.x, 0);
  // 0.5 s at 48000 frames a second is 24000 frames of 8 bytes, two floats each. The offset lies in
  // the data pointer, which is why x stays 0.
  EXPECT_EQ(v.data, s.data + 24000 * 8);
  EXPECT_EQ(vq_pbo_geometry_of(slice->_info().get()).size.width, 12000u);
  // Partly outside: only what the source holds; wholly outside: nothing.
  const vq_sptr<zi_pbo> late = make("zi_pbo_slice", {{vq_sound_pbo_key(), source}, {MediaTimeRangeKey(), range(0.9, 0.5)}});
  // The source lasts 1 s, so of the range from 0.9 s to 1.4 s only 48000 - 43200 = 4800 frames
  // remain.
  EXPECT_EQ(late->_buffer().width, 4800u);
  const vq_sptr<zi_pbo> away = make("zi_pbo_slice", {{vq_sound_pbo_key(), source}, {MediaTimeRangeKey(), range(2, 0.5)}});
  EXPECT_EQ(away->_buffer().data, nullptr);
}

TEST(AudioOps, FadeRampsAtFrameCentres) {
  const vq_sptr<zi_pbo> ones = buffer_of(sounds::frames(8, 1.0f));
  // Eight floats are four stereo frames. Frame i of n gets the gain at (i + 0.5) / n of the ramp,
  // so the first is 0.5 / 4 = 0.125 and the last 3.5 / 4 = 0.875; neither end gain is itself
  // reached.
  const vq_sptr<zi_pbo> fade = make("zi_pbo_fade", {{vq_sound_source_key(), ones}, {vq_sound_gains_key(), vq_value_of<float>({0, 1})}});
  EXPECT_EQ(read(fade), (sounds::frames{0.125f, 0.125f, 0.375f, 0.375f, 0.625f, 0.625f, 0.875f, 0.875f}));
  // Without gains the result is silence, not the source.
  const vq_sptr<zi_pbo> none = make("zi_pbo_fade", {{vq_sound_source_key(), ones}});
  EXPECT_EQ(read(none), sounds::frames(8, 0.0f));
  // A source that is not float gives no data.
  const uint8_t bytes[16] = {};
  const vq_pixbuf b{const_cast<uint8_t*>(bytes), 16, vq_pixel_format(0x11, 1, 0), 0, 0, 4, 1};
  // Both gains are 1, so the absence of data comes from the format and not from a gain of zero.
  const vq_sptr<zi_pbo> fade_bytes =
      make("zi_pbo_fade", {{vq_sound_source_key(), vq_pbo_from_buffer(&b, nullptr)}, {vq_sound_gains_key(), vq_value_of<float>({1, 1})}});
  EXPECT_EQ(fade_bytes->_buffer().data, nullptr);
}

TEST(AudioOps, MixAddsWithoutClipping) {
  const sounds::frames full = sounds::ramp(100, 0.5f, 0.005f);
  const vq_sptr<zi_pbo> a = buffer_of(full);
  // The same buffer at half gain twice adds up to the source bit for bit, since halving and adding
  // equal floats loses nothing here; hence the exact comparison.
  const vq_sptr<zi_pbo> halves = make("zi_pbo_mix", {{key("pbos"), vq_array_of({a, a})},
                                                      {vq_sound_gains_key(), vq_array_of({vq_value_of<double>({0.5}), vq_value_of<double>({0.5})})}});
  EXPECT_EQ(read(halves), full);
  const vq_sptr<zi_pbo> doubled = make("zi_pbo_mix", {{key("pbos"), vq_array_of({a, a})},
                                                       {vq_sound_gains_key(), vq_array_of({vq_value_of<double>({1}), vq_value_of<double>({1})})}});
  EXPECT_FLOAT_EQ(read(doubled)[198], 2.0f * full[198]);
  // Float 198 is the left sample of the last frame, number 99. A value above 1 shows that the sum
  // is not limited to full scale.
  EXPECT_GT(read(doubled)[198], 1.0f);
}

TEST(AudioOps, UnequalMixAndStitchInputsStayInBounds) {
  // The last input decides the length; shorter ones add nothing past their end.
  const vq_sptr<zi_pbo> short_one = buffer_of(sounds::frames(20, 1.0f)), long_one = buffer_of(sounds::frames(2000, 0.25f));
  const vq_sptr<zi_pbo> mix = make("zi_pbo_mix", {{key("pbos"), vq_array_of({short_one, long_one})},
                                                  {vq_sound_gains_key(), vq_array_of({vq_value_of<double>({1}), vq_value_of<double>({1})})}});
  const sounds::frames mixed = read(mix);
  ASSERT_EQ(mixed.size(), 2000u);
  // The short input has 20 floats, so float 19 is its last and holds 1 + 0.25; from float 20 on
  // only the long input is left.
  EXPECT_EQ(mixed[19], 1.25f);
  EXPECT_EQ(mixed[20], 0.25f);
  // A stitch part whose sound is shorter than its share: the rest is silence.
  const vq_sptr<zi_sound> tiny = sounds::sound_of(sounds::frames(960, 1.0f));
  const vq_sptr<zi_pbo> stitch = make("zi_pbo_stitch", {{vq_sound_sounds_key(), vq_array_of({tiny, tiny})},
                                                        {vq_sound_ranges_key(), vq_array_of({range(0, 0.02), range(0, 0.01)})}});
  const std::vector<float> stitched = lefts(stitch);
  // At 48000 frames a second the shares are 960 and 480 frames, 1440 in all. Each sound has 480
  // frames: the first fills frames 0 to 479, silence pads up to 959, and the second part starts at
  // 960.
  ASSERT_EQ(stitched.size(), 1440u);
  EXPECT_EQ(stitched[479], 1.0f);
  EXPECT_EQ(stitched[480], 0.0f);
  EXPECT_EQ(stitched[960], 1.0f);
}

TEST(AudioOps, StitchTooLongForOneRowIsEmptyWithOneErrorLine) {
  const vq_sptr<zi_sound> tiny = sounds::ramp_sound(10);
  struct too_long {
    const char* why;
    std::vector<double> durations;
  };
  // At 65536 frames a second, 2^46 s is exactly 2^62 frames: four such parts and
  // one of 10 frames wrap a 64-bit total to 10, which must not become a small
  // block that the later parts are written past.
  const double quarter = std::ldexp(1.0, 46), ten_frames = 10.0 / 65536;
  // Two parts of 50000 s are 3,276,800,000 frames each: either count fits in 32 bits, their sum of
  // 6,553,600,000 does not. With the small part first, the running total is 10 before the large
  // parts and wraps back to 10 after them, so a check of the final total alone would miss it.
  const too_long cases[] = {{"over one row", {50000, 50000}},
                            {"wrapping the total", {quarter, quarter, quarter, quarter, ten_frames}},
                            {"wrapping with the small part first", {ten_frames, quarter, quarter, quarter, quarter}}};
  // A rate that is a power of two turns these durations into exact frame counts; a rounded product
  // would not wrap to precisely 10.
  const vq_sptr<zi_dict> options = vq_dict_of({{MediaAudioTimeScaleKey(), vq_value_of<double>({65536.0})}});
  for (const too_long& c : cases) {
    std::vector<vq_sptr<zi_object>> parts, ranges;
    for (double d : c.durations) parts.push_back(tiny), ranges.push_back(range(0, d));
    const vq_sptr<zi_pbo> stitch = make("zi_pbo_stitch", {{vq_sound_sounds_key(), vq_array_from(parts)},
                                                          {vq_sound_ranges_key(), vq_array_from(ranges)},
                                                          {vq_sound_options_key(), options}});
    // Capture starts after the stitch is created, so only what is said while its buffer is made
    // counts.
    testing::internal::CaptureStderr();
    const vq_pixbuf b = stitch->_buffer();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(b.data, nullptr) << c.why;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << c.why << ": " << said;
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // line's prefix.
    EXPECT_EQ(said.rfind("error: ", 0), 0u) << c.why << ": " << said;
  }
}

TEST(AudioOps, StitchOfTwoSecondsDeclaresThreeQuarters) {
  const vq_sptr<zi_sound> a = sounds::ramp_sound(48000), b = sounds::ramp_sound(48000);
  const vq_sptr<zi_pbo> stitch = make("zi_pbo_stitch", {{vq_sound_sounds_key(), vq_array_of({a, b})},
                                                        {vq_sound_ranges_key(), vq_array_of({range(0.5, 0.5), range(0, 0.25)})}});
  const vq_sptr<zi_dict> info = stitch->_info();
  // The declared length is the sum of the ranges, 0.5 + 0.25 s, not of the whole sounds; at 48000
  // frames a second that is the 36000 frames of the buffer.
  EXPECT_DOUBLE_EQ(info->value_as<zi_value>(MediaTimeRangeKey())->element_as<double>(1), 0.75);
  EXPECT_EQ(stitch->_buffer().width, 36000u);
}

// The picture's pixel (x, row) as RGBA.
std::vector<float> pixel(const vq_pixbuf& b, uint32_t x, uint32_t row) {
  // The row offset is in bytes and must be added before the cast; the step of 4 * x after it
  // counts floats, four to a pixel.
  const auto* p = reinterpret_cast<const float*>(b.data + row * b.row_bytes) + 4 * x;
  return {p[0], p[1], p[2], p[3]};
}

vq_sptr<zi_pbo> waveform(const vq_sptr<zi_sound>& sound, uint32_t w, uint32_t h, const vq_sptr<zi_dict>& options = nullptr) {
  return make("zi_pbo_waveform", {{MediaVideoDimensionsKey(), vq_value_of<uint32_t>({w, h})},
                                  {key("sound"), sound},
                                  {vq_sound_options_key(), options}});
}

TEST(AudioOps, WaveformOfSilenceIsTheZeroRowInDefaultColours) {
  const vq_sptr<zi_sound> silent = zi_sound::fill(nullptr, {0, 1}, nullptr);
  const vq_sptr<zi_pbo> picture = waveform(silent, 20, 10);
  const vq_pixbuf b = picture->_buffer();
  ASSERT_TRUE(b.data);
  EXPECT_EQ(b.format, vq_pixel_format(0x24, 1, 0));
  const std::vector<float> grey{0.5f, 0.5f, 0.5f, 1.0f}, clear{0, 0, 0, 0};
  // The zero row is half the height, 10 / 2 = 5; every other row keeps the transparent background.
  for (uint32_t row = 0; row < 10; ++row)
    for (uint32_t x = 0; x < 20; ++x) ASSERT_EQ(pixel(b, x, row), row == 5 ? grey : clear) << x << "," << row;
}

TEST(AudioOps, WaveformOfAFullScaleSquareFillsEveryColumn) {
  sounds::frames square(2 * 4800);
  // The sign flips every 10 frames and a column covers 4800 / 16 = 300, so every column holds both
  // extremes and is lit from top to bottom. The blue background would show any gap.
  for (size_t i = 0; i < 4800; ++i) square[2 * i] = square[2 * i + 1] = (i / 10) % 2 ? 1.0f : -1.0f;
  const vq_sptr<zi_dict> colours = vq_dict_of({{zi_sound::kWaveformColorKey(), vq_value_of<float>({1, 0, 0, 1})},
                                               {zi_sound::kWaveformBackgroundColorKey(), vq_value_of<float>({0, 0, 1, 1})}});
  const vq_sptr<zi_pbo> picture = waveform(sounds::sound_of(square), 16, 8, colours);
  const vq_pixbuf b = picture->_buffer();
  ASSERT_TRUE(b.data);
  for (uint32_t row = 0; row < 8; ++row)
    for (uint32_t x = 0; x < 16; ++x) ASSERT_EQ(pixel(b, x, row), (std::vector<float>{1, 0, 0, 1})) << x << "," << row;
}

TEST(AudioOps, WaveformColumnsWithoutFramesDrawOnlyTheZeroRow) {
  const vq_sptr<zi_sound> few = sounds::sound_of(sounds::frames(2 * 5, 1.0f));  // 5 frames, 8 columns
  const vq_sptr<zi_pbo> picture = waveform(few, 8, 6);
  const vq_pixbuf b = picture->_buffer();
  ASSERT_TRUE(b.data);
  // Five frames cannot reach all eight columns, and column 3 is one that gets none: only its zero
  // row, 6 / 2 = 3, is opaque.
  for (uint32_t row = 0; row < 6; ++row) EXPECT_EQ(pixel(b, 3, row)[3], row == 3 ? 1.0f : 0.0f) << row;
}

TEST(AudioOps, WaveformRunsOfAboutTenSecondsCoverEveryColumn) {
  // 25 s over 100 columns: runs of 33 columns at 4 columns a second, the last
  // one a single column from 24.75 s. Every column's extremes differ, so a run
  // read from the wrong place shows in the picture.
  const sounds::frames ramp = sounds::ramp(10000, 0.0f, 1e-4f);
  // 10000 frames at 400 a second last 25 s, which makes exactly 100 frames a column.
  const vq_sptr<zi_pbo> picture = waveform(sounds::sound_of(ramp, 400.0), 100, 400);
  EXPECT_EQ(vq_pbo_geometry_of(picture->_info().get()).size.width, 100u);
  const vq_pixbuf b = picture->_buffer();
  ASSERT_TRUE(b.data);
  // The range from -1 to 1 is spread over 400 rows, 0.005 to a row.
  const float step = 2.0f / 400.0f;
  size_t wrong = 0;
  for (uint32_t x = 0; x < 100; ++x) {
    // The high extreme starts at the smallest positive normal float, not at the most negative one.
    // It therefore never drops below zero, and the zero row stays lit even in a column whose
    // samples are all negative.
    float lo = 3.4028235e38f, hi = 1.17549435e-38f;
    for (size_t f = 100 * x; f < 100 * x + 100; ++f) {
      lo = std::min({lo, ramp[2 * f], ramp[2 * f + 1]});
      hi = std::max({hi, ramp[2 * f], ramp[2 * f + 1]});
    }
    for (uint32_t row = 0; row < 400; ++row) {
      // Rows before 200 follow the low extreme and the rest the high one, so positive samples
      // extend towards higher row numbers. A high of 0.502 lights rows 200 to 300, as row 301
      // would need 0.505.
      const bool lit = row < 200 ? lo <= float(200 - row) * -step : hi >= float(row - 200) * step;
      // Alpha alone tells line from background in the default colours. Mistakes are counted so
      // that a shifted run gives one failure instead of thousands.
      wrong += (pixel(b, x, row)[3] == 1.0f) != lit;
    }
  }
  EXPECT_EQ(wrong, 0u);
}

TEST(AudioOps, PortsHaveTheirNamesAndThreads) {
  const struct {
    vq_audio_port_kind kind;
    const char* name;
    int threads;
  } ports[] = {{vq_audio_port_kind::decode, "vqbase - Audio Decode", 1},
               {vq_audio_port_kind::open, "vqbase - Audio Open", 4},
               {vq_audio_port_kind::processing, "vqbase - Audio Processing", 1},
               {vq_audio_port_kind::waveform, "vqbase - Audio Waveform", 1}};
  for (const auto& p : ports) {
    SCOPED_TRACE(p.name);
    zi_port* port = vq_audio_port(p.kind);
    ASSERT_TRUE(port);
    EXPECT_STREQ(port->_name()->_characters(), p.name);
    // As many jobs as threads can all be running at once; one more cannot.
    static std::atomic<int> running, most;
    // The counters are static so that the job can use them without capturing anything. Resetting
    // them here is sound because the previous port's jobs were all waited for.
    running = 0, most = 0;
    std::vector<vq_sptr<zi_event>> done;
    for (int i = 0; i < p.threads + 1; ++i) {
      done.push_back(port->_post(
          [](zi_object*, zi_object*) {
            const int now = ++running;
            // Raises the peak to this job's count. A failed exchange reloads seen, and the loop
            // ends once another job has stored a value at least as large.
            for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
            }
            // The pause keeps a job counted as running long enough for others to overlap with it;
            // without it the peak could stay at 1 on a port with several threads.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            --running;
          },
          nullptr, nullptr));
    }
    // All jobs must have finished before the peak is read and before the next port resets the
    // counters.
    for (const auto& e : done) vq_event_wait(e.get());
    EXPECT_LE(most.load(), p.threads);
    if (p.threads > 1) {
      // Only two at once are required, not all four, since how soon each thread starts is up to
      // the system's scheduler.
      EXPECT_GE(most.load(), 2);
    }
  }
}

}  // namespace
