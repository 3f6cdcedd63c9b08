// Sounds of audio files: the frames of their range, shared decoding, parts and
// fills of file sounds, and processing jobs that wait for their inputs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "audio_fixtures.h"
#include "sound_fixtures.h"
#include "vqbase/vq_audio.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media_keys.h"

namespace {

using audio_fixtures::read_range;
using media_fixtures::scratch_dir;

// These tests read sounds from one generated WAV file of 13 s, stereo at 44100 Hz, and compare
// their samples with read_range over the same stretch of the file. The fixture writes that file
// once for the suite. Offsets add up along the chain from file to sound to part to requested
// range, and sounds created without attributes are compared at 48000. The last part closes a gate
// on the decode port to show that a processing job waits for its input without blocking its own
// port.
vq_sptr<zi_dict> at_rate(double rate) { return vq_dict_of({{MediaAudioTimeScaleKey(), vq_value_of<double>({rate})}}); }

std::vector<float> samples(const vq_sptr<zi_pbo>& pbo) { return sounds::read(pbo); }

class SoundFile : public testing::Test {
 protected:
  // The file is made once and shared by the tests, which only read it. Its 13 s cover the furthest
  // range used here, which ends at 12 s.
  static void SetUpTestSuite() {
    dir_ = new scratch_dir;
    path_ = new std::string(audio_fixtures::write(*dir_, "clip.wav", 44100, 2, 44100 * 13, {"-c:a", "pcm_s16le"}));
  }
  // The pointers bound the scratch directory's life to the suite instead of leaving it to static
  // destruction.
  static void TearDownTestSuite() {
    delete path_;
    delete dir_;
  }
  static vq_sptr<zi_string> path() { return zi_string::create(path_->c_str()); }
  static scratch_dir* dir_;
  static std::string* path_;
};
scratch_dir* SoundFile::dir_ = nullptr;
std::string* SoundFile::path_ = nullptr;

TEST_F(SoundFile, HoldsTheFramesOfItsRangeAtItsRate) {
  const vq_sptr<zi_sound> sound = zi_sound::create(path(), {10, 2}, at_rate(44100));
  ASSERT_TRUE(sound);
  EXPECT_DOUBLE_EQ(sound->_time_range().y, 2.0);
  const vq_sptr<zi_pbo> source = sound->_source();
  // 2 s at 44100 are 88200 frames; the requested rate matches the file's, so no resampling comes
  // between the file and the sample check below.
  EXPECT_EQ(source->_buffer().width, 88200u);
  EXPECT_EQ(samples(source), read_range(*path_, 10, 2, 44100));
  const std::vector<int16_t> signal = audio_fixtures::signal(44100 * 13, 2);
  // Second 10 is frame 441000, doubled because left and right alternate. Dividing by 32768 maps
  // 16-bit samples to the float range.
  EXPECT_EQ(samples(source)[0], signal[2 * 441000] / 32768.0f);
}

TEST_F(SoundFile, EqualRequestsShareOneSoundAndOneDecode) {
  const vq_sptr<zi_sound> a = zi_sound::create(path(), {1, 0.5}, nullptr);
  const vq_sptr<zi_sound> b = zi_sound::create(path(), {1, 0.5}, nullptr);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(a->_source().get(), b->_source().get());
  // The duration is part of the request, so the same start with another length is another sound.
  EXPECT_NE(zi_sound::create(path(), {1, 0.25}, nullptr).get(), a.get());
  // The information is at hand without any samples decoded.
  EXPECT_TRUE(a->_info()->value_as<zi_value>(MediaTimeRangeKey()));
  EXPECT_EQ(a->_source()->_buffer().data, b->_source()->_buffer().data);
}

TEST_F(SoundFile, PartsReadTheFileAtTheirOffset) {
  const vq_sptr<zi_sound> sound = zi_sound::create(path(), {2, 4}, nullptr);
  const vq_sptr<zi_sound> part = zi_sound::create(sound, {1, 2});
  EXPECT_DOUBLE_EQ(part->_time_range().y, 2.0);
  // The sound starts at 2 s of the file and the part 1 s into the sound, so its samples are read
  // from 3 s.
  EXPECT_EQ(samples(part->_source()), read_range(*path_, 3, 2, 48000));
  EXPECT_EQ(samples(part->_samples({0.5, 0.25})), read_range(*path_, 3.5, 0.25, 48000));
  // Faded and mixed parts go by the part's own time.
  const vq_sptr<zi_sound> faded = zi_sound::fade(part, vq_value_of<double>({1}), vq_value_of<double>({0}));
  // 1.5 s into the part is 2 + 1 + 1.5 = 4.5 s in the file, with the last quarter of a fade from 1
  // to 0.
  const std::vector<float> tail = samples(faded->_samples({1.5, 0.5}));
  const std::vector<float> plain = read_range(*path_, 4.5, 0.5, 48000);
  ASSERT_EQ(tail.size(), plain.size());
  // The ramp of the part runs from 0.25 to 0, sampled at frame centres.
  EXPECT_FLOAT_EQ(tail[0], plain[0] * (0.25f - 0.125f / 24000.0f));
}

TEST_F(SoundFile, FillOfAFileSoundTakesItsSamples) {
  const vq_sptr<zi_sound> sound = zi_sound::create(path(), {5, 1}, nullptr);
  // One frame at 24 a second is 2000 audio frames at 48000, or 4000 floats in stereo.
  const double frame = 1.0 / 24;
  const vq_sptr<zi_sound> filled = zi_sound::fill(sound, {0, frame}, nullptr);
  const std::vector<float> got = samples(filled->_source());
  ASSERT_EQ(got.size(), 2u * 2000u);
  EXPECT_EQ(got, read_range(*path_, 5, frame, 48000));
  // The same for a mix of it, and silence past its end.
  const vq_sptr<zi_sound> mix = zi_sound::mix(vq_array_of({vq_value_of<double>({0.5})}), vq_array_of({sound}), nullptr);
  const std::vector<float> mixed = samples(zi_sound::fill(mix, {frame, frame}, nullptr)->_source());
  ASSERT_EQ(mixed.size(), 4000u);
  // The second picture frame of the mix: the file one frame past 5 s, at gain 0.5.
  EXPECT_FLOAT_EQ(mixed[0], read_range(*path_, 5 + frame, frame, 48000)[0] * 0.5f);
  const std::vector<float> past = samples(zi_sound::fill(sound, {0.99, 0.02}, nullptr)->_source());
  // 0.02 s is 960 frames. The sound ends after the first 0.01 s, so the last 480 are silence.
  ASSERT_EQ(past.size(), 2u * 960u);
  EXPECT_EQ(past.back(), 0.0f);
}

// A job on the decode port that holds it until released.
std::atomic<bool> gate_open{false};
// Occupies the port it is posted to, looking at the flag about once a millisecond until the test
// sets it.
void hold_the_gate(zi_object*, zi_object*) {
  while (!gate_open.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST_F(SoundFile, ProcessingWaitsForItsInputsWithoutHoldingItsPort) {
  const vq_sptr<zi_sound> sound = zi_sound::create(path(), {7, 0.5}, nullptr);
  sound->_info();  // opened: the next file read goes to the decode port
  gate_open = false;
  // Posted before the fade asks for its buffer, so the decode that the fade depends on queues
  // behind this job.
  const vq_sptr<zi_event> gate = vq_audio_port(vq_audio_port_kind::decode)->_post(&hold_the_gate, nullptr, nullptr);
  const vq_sptr<zi_sound> faded = zi_sound::fade(sound, vq_value_of<double>({0}), vq_value_of<double>({1}));
  const vq_sptr<zi_pbo> buffer = faded->_source();
  const vq_sptr<zi_event> ready = buffer->_event();
  ASSERT_TRUE(ready);
  // The processing port stays free while the input is pending.
  vq_event_wait(vq_audio_port(vq_audio_port_kind::processing)->_post([](zi_object*, zi_object*) {}, nullptr, nullptr).get());
  // A processing job posted later has already finished, yet the buffer still waits: its input is
  // stuck behind the gate.
  EXPECT_TRUE(ready->_pending());
  // The gate has to open before the wait below, or the wait would never end.
  gate_open = true;
  vq_event_wait(ready.get());
  const std::vector<float> plain = read_range(*path_, 7, 0.5, 48000), got = samples(buffer);
  ASSERT_EQ(got.size(), plain.size());
  // Size minus 2 is the left sample of the last frame. Half a frame before the end of a
  // 24000-frame ramp to 1, the gain is 1 - 0.5 / 24000.
  EXPECT_FLOAT_EQ(got[got.size() - 2], plain[plain.size() - 2] * (1.0f - 0.5f / 24000.0f));
  // Leaves no gate job on the decode port for the next test.
  vq_event_wait(gate.get());
}

TEST_F(SoundFile, WaveformOfAFileSound) {
  const vq_sptr<zi_sound> sound = zi_sound::create(path(), {0, 12}, nullptr);
  const vq_sptr<zi_image> image = zi_sound::waveform(sound, {64, 16}, nullptr);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->_size().width, 64u);
  const vq_sptr<zi_dict> description = image->_description();
  // The image's description still names the audio file behind the waveform.
  EXPECT_TRUE(description->value_as<zi_string>(MediaPathKey()));
}

}  // namespace
