// ctest: one process per case
// Audio files: information, exact lengths, lossless samples and reads of any
// range that agree with one read of the whole file, for every supported format.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include "audio_fixtures.h"
#include "vqbase/vq_audio.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_pbo_loader.h"
#include "vqbase/vq_time.h"

namespace {

using audio_fixtures::info_of;
using audio_fixtures::read_range;
using media_fixtures::scratch_dir;

struct format_case {
  const char* name;
  int rate, channels;
  std::vector<std::string> args;
  const char* codec;
  uint32_t bits, is_float;
  bool lossless, exact_length;
};

const std::vector<format_case>& formats() {
  static const std::vector<format_case> cases = {
      {"s16.wav", 44100, 2, {"-c:a", "pcm_s16le"}, "lpcm", 16, 0, true, true},
      {"s24.wav", 48000, 2, {"-c:a", "pcm_s24le"}, "lpcm", 24, 0, true, true},
      {"f32.wav", 96000, 2, {"-c:a", "pcm_f32le"}, "lpcm", 32, 1, true, true},
      {"s16.aiff", 44100, 2, {"-c:a", "pcm_s16be"}, "lpcm", 16, 0, true, true},
      {"aac.m4a", 44100, 2, {"-c:a", "aac", "-b:a", "128k", "-aac_pns", "0"}, "aac ", 0, 0, false, true},
      {"adts.aac", 48000, 2, {"-c:a", "aac", "-aac_pns", "0", "-f", "adts"}, "aac ", 0, 0, false, false},
      {"lame.mp3", 44100, 2, {"-c:a", "libmp3lame", "-b:a", "128k"}, ".mp3", 0, 0, false, true},
      {"x.flac", 48000, 2, {"-c:a", "flac"}, "flac", 0, 0, true, true},
      {"alac.m4a", 44100, 2, {"-c:a", "alac"}, "alac", 0, 0, true, true},
      {"alac.caf", 48000, 2, {"-c:a", "alac"}, "alac", 0, 0, true, true},
      {"mono.wav", 48000, 1, {"-c:a", "pcm_s16le"}, "lpcm", 16, 0, true, true},
      {"plain.mp3", 48000, 2, {"-c:a", "libmp3lame", "-write_xing", "0"}, ".mp3", 0, 0, false, false},
  };
  return cases;
}

// The information of the file itself: a request naming no codec sets no client format.
vq_sptr<zi_dict> file_info(const std::string& path) {
  const vq_sptr<zi_pbo> pbo = vq_media_open(vq_dict_of({{MediaPathKey(), zi_string::create(path.c_str())},
                                                        {MediaTypesKey(), MediaTypeAudio()},
                                                        {MediaTimeRangeKey(), vq_value_of<double>({0.0, 0.0})}}));
  return pbo ? pbo->_info() : nullptr;
}

double f64_of(const zi_dict* d, const vq_sptr<zi_string>& key, int i = 0) {
  const vq_sptr<zi_value> v = d ? d->value_as<zi_value>(key) : nullptr;
  return v ? v->element_as<double>(i) : -1;
}

std::string string_of(const zi_dict* d, const vq_sptr<zi_string>& key) {
  const vq_sptr<zi_string> s = d ? d->value_as<zi_string>(key) : nullptr;
  return s ? s->_characters() : "(none)";
}

class AudioFormats : public testing::TestWithParam<size_t> {};

TEST_P(AudioFormats, StateThemselvesWithTheirEncodedLength) {
  scratch_dir dir;
  const int64_t frames = 44100;  // not a multiple of any codec's frame size
  {
    const format_case& c = formats()[GetParam()];
    const std::string path = audio_fixtures::write(dir, c.name, c.rate, c.channels, frames, c.args);
    ASSERT_FALSE(path.empty());
    const vq_sptr<zi_dict> info = file_info(path);
    ASSERT_TRUE(info);
    EXPECT_EQ(string_of(info.get(), MediaAudioCodecKey()), c.codec);
    EXPECT_EQ(f64_of(info.get(), MediaAudioTimeScaleKey()), c.rate);
    EXPECT_EQ(f64_of(info.get(), MediaAudioComponentsKey()), c.channels);
    EXPECT_EQ(f64_of(info.get(), MediaAudioBitsPerComponentKey()), c.bits);
    EXPECT_EQ(f64_of(info.get(), MediaAudioFloatingPointKey()), c.is_float);
    const double length = f64_of(info.get(), MediaTimeRangeKey(), 1) * c.rate;
    if (c.exact_length) EXPECT_EQ(std::llrint(length), frames);
    else EXPECT_EQ(std::llrint(length) % (c.codec == std::string(".mp3") ? 1152 : 1024), 0);  // whole frames, priming included

    // With the default request the buffers are float stereo at the asked rate.
    const vq_sptr<zi_dict> client = info_of(path, c.rate);
    EXPECT_EQ(string_of(client.get(), MediaAudioCodecKey()), "lpcm");
    EXPECT_EQ(f64_of(client.get(), MediaAudioComponentsKey()), 2);
    EXPECT_EQ(f64_of(client.get(), MediaAudioBitsPerComponentKey()), 32);

    if (!c.lossless) return;
    const std::vector<float> whole = read_range(path, 0, double(frames) / c.rate, c.rate);
    const std::vector<int16_t> source = audio_fixtures::signal(frames, c.channels);
    ASSERT_EQ(whole.size(), size_t(frames) * 2);
    size_t wrong = 0;
    for (int64_t i = 0; i < frames; ++i) {
      const float left = source[size_t(i) * c.channels] / 32768.0f;
      const float right = source[size_t(i) * c.channels + (c.channels - 1)] / 32768.0f;
      wrong += whole[2 * i] != left || whole[2 * i + 1] != right;  // mono: the same on both sides
    }
    EXPECT_EQ(wrong, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Each, AudioFormats, testing::Range<size_t>(0, 12));

// Reads of many ranges against one read of the whole file.
void expect_ranges_match(const std::string& path, double rate, double file_seconds, float tolerance) {
  const auto total = vq_time_to_frames(file_seconds, rate);
  const std::vector<float> whole = read_range(path, 0, file_seconds, rate);
  ASSERT_EQ(whole.size(), size_t(total) * 2);
  struct span {
    int64_t start, count;
  };
  std::vector<span> spans;
  for (int64_t at = 1000, n = 0; n < 12; ++n, at += 480) spans.push_back({at, 480});  // contiguous short reads
  spans.push_back({spans.back().start + 480, 100000});                             // a long one after them
  std::mt19937 random(7);
  for (int i = 0; i < 12; ++i) {
    const int64_t count = i % 3 == 0 ? 70000 : i % 3 == 1 ? 2000 : 1;
    spans.push_back({int64_t(random() % uint64_t(total)), count});
  }
  for (int64_t at = 60000, n = 0; n < 8; ++n, at += 2000) spans.push_back({at, 2000});  // across a chunk refill
  spans.push_back({total - 500, 2000});                                                   // past the end
  for (const span& s : spans) {
    SCOPED_TRACE(testing::Message() << "frames " << s.start << " + " << s.count);
    const std::vector<float> part = read_range(path, double(s.start) / rate, double(s.count) / rate, rate);
    ASSERT_EQ(part.size(), size_t(s.count) * 2);
    float worst = 0;
    for (int64_t i = 0; i < 2 * s.count; ++i) {
      const int64_t at = 2 * s.start + i;
      const float expected = at < int64_t(whole.size()) ? whole[size_t(at)] : 0.0f;
      worst = std::max(worst, std::fabs(part[size_t(i)] - expected));
    }
    EXPECT_LE(worst, tolerance);
  }
}

class AudioRanges : public testing::TestWithParam<int> {};

TEST_P(AudioRanges, AnyRangeEqualsTheSameFramesOfAWholeRead) {
  const format_case& c = formats()[size_t(GetParam())];
  scratch_dir dir;
  const int64_t frames = int64_t(c.rate) * 4 + 123;
  const std::string path = audio_fixtures::write(dir, c.name, c.rate, c.channels, frames, c.args);
  ASSERT_FALSE(path.empty());
  const double seconds = f64_of(file_info(path).get(), MediaTimeRangeKey(), 1);
  {
    SCOPED_TRACE("at the file's rate");
    expect_ranges_match(path, c.rate, seconds, 0.0f);
  }
  const double other = c.rate == 48000 ? 44100 : 48000;
  SCOPED_TRACE("resampled");
  expect_ranges_match(path, other, seconds, 0.0f);
}

// A short read-ahead (as the fuzz target sets) and rates far apart: every
// range still holds the frames of one whole read, through both the
// read-ahead and the direct path, with upsampling far enough that one input
// block would make a second of output.
TEST(AudioFile, ShortReadAheadAndFarRatesReadLikeOneWholeRead) {
  setenv("VQ_AUDIO_READ_AHEAD_FRAMES", "4096", 1);
  const struct {
    int file_rate;
    double read_rate;
  } cases[] = {{44100, 44100}, {8000, 48000}, {1000, 48000}, {96000, 44100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file_rate << " Hz read at " << c.read_rate);
    scratch_dir dir;
    const std::string path =
        audio_fixtures::write(dir, "rate.wav", c.file_rate, 2, int64_t(c.file_rate) * 4 + 123, {"-c:a", "pcm_s16le"});
    ASSERT_FALSE(path.empty());
    expect_ranges_match(path, c.read_rate, f64_of(file_info(path).get(), MediaTimeRangeKey(), 1), 0.0f);
  }
}

// s16.wav, aac.m4a, adts.aac, lame.mp3, x.flac, alac.caf, plain.mp3 (no frame count stated)
INSTANTIATE_TEST_SUITE_P(Formats, AudioRanges, testing::Values(0, 4, 5, 6, 7, 9, 11));

TEST(AudioFile, FiveOneIsDownmixedAndMonoPlaysAtUnity) {
  scratch_dir dir;
  const std::string surround = audio_fixtures::write(dir, "surround.wav", 48000, 6, 4800, {"-c:a", "pcm_s16le"});
  ASSERT_FALSE(surround.empty());
  EXPECT_EQ(f64_of(file_info(surround).get(), MediaAudioComponentsKey()), 6);
  const std::vector<float> down = read_range(surround, 0, 0.1, 48000);
  ASSERT_EQ(down.size(), 9600u);
  // Front channels go to their sides, the others are shared: both sides differ
  // from a plain copy of the front channels.
  const std::vector<int16_t> source = audio_fixtures::signal(4800, 6);
  int front_copies = 0;
  for (size_t i = 0; i < 4800; ++i) front_copies += down[2 * i] == source[6 * i] / 32768.0f;
  EXPECT_LT(front_copies, 100);
}

TEST(AudioFile, RequestsBeforeTheStartAndPastTheEndAreSilent) {
  scratch_dir dir;
  const std::string path = audio_fixtures::write(dir, "one.wav", 48000, 2, 48000, {"-c:a", "pcm_s16le"});
  const std::vector<float> early = read_range(path, -0.5, 1.0, 48000);
  const std::vector<float> whole = read_range(path, 0, 1.0, 48000);
  ASSERT_EQ(early.size(), 96000u);
  for (size_t i = 0; i < 48000; ++i) ASSERT_EQ(early[i], 0.0f);
  EXPECT_TRUE(std::equal(early.begin() + 48000, early.end(), whole.begin()));

  const std::vector<float> tail = read_range(path, 0.5, 1.0, 48000);
  EXPECT_TRUE(std::equal(tail.begin(), tail.begin() + 48000, whole.begin() + 48000));
  for (size_t i = 48000; i < tail.size(); ++i) ASSERT_EQ(tail[i], 0.0f);
  const std::vector<float> after = read_range(path, 1.5, 0.01, 48000);
  EXPECT_EQ(after, std::vector<float>(960, 0.0f));
}

TEST(AudioFile, ResampledBuffersHoldTheAskedRateFrames) {
  scratch_dir dir;
  const std::string path = audio_fixtures::write(dir, "cd.wav", 44100, 2, 44100, {"-c:a", "pcm_s16le"});
  const vq_sptr<zi_pbo> pbo = audio_fixtures::open_range(path, 0.25, 0.5, 48000);
  const vq_pixbuf b = pbo->_buffer();
  EXPECT_EQ(b.width, 24000u);
  EXPECT_EQ(b.format, vq_audio_buffer_format());
  const vq_sptr<zi_dict> info = pbo->_info();
  EXPECT_EQ(f64_of(info.get(), MediaAudioTimeScaleKey()), 48000.0);
  EXPECT_DOUBLE_EQ(f64_of(info.get(), MediaTimeRangeKey(), 1), 1.0);
}

TEST(AudioFile, MissingFilesAreSilentAndDescribeNothing) {
  scratch_dir dir;
  const std::string path = dir.file("absent.wav");
  const vq_sptr<zi_dict> info = info_of(path, 48000);
  ASSERT_TRUE(info);
  EXPECT_EQ(f64_of(info.get(), MediaAudioTimeScaleKey()), 0.0);
  EXPECT_EQ(string_of(info.get(), MediaAudioCodecKey()), "");
  EXPECT_FALSE(info->value_as<zi_string>(MediaPathKey()));
  EXPECT_TRUE(info->value_as<zi_string>(MediaErrorKey()));
  EXPECT_EQ(read_range(path, 0, 0.01, 48000), std::vector<float>(960, 0.0f));

  // Bytes that are no audio at all, under an audio name.
  media_fixtures::write_file(dir.file("noise.mp3"), std::string(4000, '\x5a'));
  EXPECT_EQ(read_range(dir.file("noise.mp3"), 0, 0.01, 48000), std::vector<float>(960, 0.0f));
}

TEST(AudioFile, AnAbsurdSampleRateIsRefusedNotResampled) {
  scratch_dir dir;
  // A WAV header claiming 603,987,776 frames a second over a few samples:
  // resampling that to 48 kHz would build gigabytes of filters.
  std::string wav("RIFF\x44\x03\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x40\x1f\x00\x24\x80\x3e\0\0\x02\0\x10\0data\x20\x03\0\0", 44);
  wav += std::string(800, '\x11');
  media_fixtures::write_file(dir.file("fast.wav"), wav);
  const vq_sptr<zi_dict> info = info_of(dir.file("fast.wav"), 48000);
  ASSERT_TRUE(info);
  EXPECT_EQ(string_of(info.get(), MediaErrorKey()), "The sound's sample rate is not supported.");
  EXPECT_EQ(read_range(dir.file("fast.wav"), 0, 0.01, 48000), std::vector<float>(960, 0.0f));
}

TEST(AudioFile, AudioExtensionsAreRegistered) {
  for (const char* ext : {"wav", "m4a", "mp3", "aac", "adts", "flac", "caf", "aif", "aifc", "au", "snd", "mp2",
                          "m4b", "m4r", "mov", "mp4", "m4v", "ac3", "WAV"}) {
    SCOPED_TRACE(ext);
    EXPECT_TRUE(audio_fixtures::open_range(std::string("/nowhere/x.") + ext, 0, 0.1, 48000));
  }
  EXPECT_FALSE(audio_fixtures::open_range("/nowhere/x.m3u8", 0, 0.1, 48000));
}

TEST(AudioFile, MediaDescriptionOfAnAudioFile) {
  scratch_dir dir;
  const std::string path = audio_fixtures::write(dir, "d.m4a", 44100, 2, 44100, {"-c:a", "aac"});
  const vq_sptr<zi_media> media = vq_media_info_create(zi_string::create(path.c_str()));
  ASSERT_TRUE(media);
  const vq_sptr<zi_dict> info = media->_info();
  ASSERT_TRUE(info);
  EXPECT_EQ(f64_of(info.get(), MediaAudioTimeScaleKey()), 44100.0);
  EXPECT_DOUBLE_EQ(f64_of(info.get(), MediaTimeRangeKey(), 1), 1.0);
}

}  // namespace

namespace {

// AAC noise substitution draws from a generator the decoder carries from its
// start, so after a seek the noise bands hold other noise of the same level.
TEST(AudioFile, AacNoiseBandsDifferOnlyAtNoiseLevel) {
  scratch_dir dir;
  const std::string path = audio_fixtures::write(dir, "pns.m4a", 44100, 2, 44100 * 4, {"-c:a", "aac", "-b:a", "96k"});
  ASSERT_FALSE(path.empty());
  expect_ranges_match(path, 44100, 4.0, 0.004f);  // about -48 dB
}

}  // namespace

namespace {

TEST(AudioFile, MovieWithSound) {
  scratch_dir dir;
  const std::string path = dir.file("clip.mov");
  ASSERT_TRUE(media_fixtures::run_ffmpeg({"-f", "lavfi", "-i", "testsrc=size=32x32:rate=24", "-f", "lavfi", "-i",
                                          "sine=f=300:r=48000", "-t", "1", "-c:v", "mpeg4", "-c:a", "pcm_s16le", path}));
  const vq_sptr<zi_media> media = vq_media_info_create(zi_string::create(path.c_str()));
  ASSERT_TRUE(media);
  const vq_sptr<zi_dict> info = media->_info();
  ASSERT_TRUE(info);
  EXPECT_EQ(string_of(info.get(), MediaAudioCodecKey()), "lpcm");
  EXPECT_EQ(f64_of(info.get(), MediaAudioComponentsKey()), 1);
  // Both streams describe themselves in the one description.
  EXPECT_EQ(f64_of(info.get(), MediaVideoDimensionsKey(), 0), 32);
  EXPECT_EQ(f64_of(info.get(), MediaVideoDimensionsKey(), 1), 32);
  EXPECT_EQ(f64_of(info.get(), MediaAudioTimeScaleKey()), 48000);
  // The clip's sound reads from the movie like from an audio file.
  const std::vector<float> sound = read_range(path, 0.5, 0.1, 48000);
  ASSERT_EQ(sound.size(), 9600u);
  EXPECT_NE(sound[100], 0.0f);
  EXPECT_EQ(sound[100], sound[101]);  // mono on both sides
}

}  // namespace

namespace {

// MP3 frames may change between stereo and mono mid-stream: each part decodes
// with its own layout, and every read holds exactly the frames asked.
TEST(AudioFile, AStreamChangingItsLayoutDecodesEachPart) {
  scratch_dir dir;
  const std::string stereo = audio_fixtures::write(dir, "stereo.mp3", 48000, 2, 48000,
                                                   {"-c:a", "libmp3lame", "-write_xing", "0", "-id3v2_version", "0"});
  const std::string mono = audio_fixtures::write(dir, "mono.mp3", 48000, 1, 48000,
                                                 {"-c:a", "libmp3lame", "-write_xing", "0", "-id3v2_version", "0"});
  ASSERT_FALSE(stereo.empty());
  ASSERT_FALSE(mono.empty());
  std::ifstream a(stereo, std::ios::binary), b(mono, std::ios::binary);
  const std::string path = dir.file("joined.mp3");
  media_fixtures::write_file(path, std::string(std::istreambuf_iterator<char>(a), {}) +
                                       std::string(std::istreambuf_iterator<char>(b), {}));

  const std::vector<float> whole = read_range(path, 0, 2.0, 48000);
  ASSERT_EQ(whole.size(), size_t(96000) * 2);
  // Well inside each half, past the encoders' delay and the switch.
  auto sides_differ = [&](int64_t from, int64_t to) {
    for (int64_t i = from; i < to; ++i)
      if (whole[size_t(2 * i)] != whole[size_t(2 * i + 1)]) return true;
    return false;
  };
  auto loud = [&](int64_t from, int64_t to) {
    float peak = 0;
    for (int64_t i = 2 * from; i < 2 * to; ++i) peak = std::max(peak, std::fabs(whole[size_t(i)]));
    return peak > 0.01f;
  };
  EXPECT_TRUE(sides_differ(10000, 40000));
  EXPECT_TRUE(loud(10000, 40000));
  EXPECT_FALSE(sides_differ(60000, 90000));  // mono plays the same on both sides
  EXPECT_TRUE(loud(60000, 90000));

  // A damaged file of the same kind (short frames switching layout between
  // stray tags and junk): reads of it hold what was asked, all finite.
  const std::string damaged = std::string(VQ_AUDIO_CASES_DIR) + "/layout_change.mp3";
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const std::vector<float> part = read_range(damaged, i * 0.25, 0.25, 48000);
    ASSERT_EQ(part.size(), size_t(12000) * 2);
    for (float v : part) ASSERT_TRUE(std::isfinite(v));
  }
}

}  // namespace

namespace {

// Readers of files long closed leave their converters and resamplers to later
// ones: a file read again after a dozen others of other rates and layouts
// (each closing an earlier reader) gives exactly the samples it gave first.
TEST(AudioFile, ReadingAgainAfterOtherFilesGivesTheSameSamples) {
  scratch_dir dir;
  const std::string first = audio_fixtures::write(dir, "first.wav", 44100, 2, 44100, {"-c:a", "pcm_s16le"});
  ASSERT_FALSE(first.empty());
  const std::vector<float> before = read_range(first, 0.1, 0.5, 48000);
  ASSERT_EQ(before.size(), size_t(24000) * 2);
  const int rates[] = {8000, 22050, 44100, 48000, 96000, 32000};
  for (int i = 0; i < 12; ++i) {
    const int channels = i % 3 == 0 ? 1 : i % 3 == 1 ? 2 : 6;
    const std::string other = audio_fixtures::write(dir, "other" + std::to_string(i) + ".wav", rates[i % 6], channels,
                                                    4000, {"-c:a", i % 2 ? "pcm_f32le" : "pcm_s16le"});
    ASSERT_FALSE(other.empty());
    EXPECT_EQ(read_range(other, 0, 0.05, i % 4 ? 48000 : 44100).size(), size_t(i % 4 ? 2400 : 2205) * 2);
  }
  EXPECT_EQ(read_range(first, 0.1, 0.5, 48000), before);
}

}  // namespace

namespace {

// A damaged index whose first packet claims about 1.7e9 samples (cut to the
// longest a packet may last): every range across that silence reads like the
// same frames of one long read, without the silence being made at once.
TEST(AudioFile, APacketClaimingMinutesReadsAsSilenceInAnyRange) {
  const std::string path = std::string(VQ_AUDIO_CASES_DIR) + "/huge_packet_length.m4a";
  const double seconds = f64_of(file_info(path).get(), MediaTimeRangeKey(), 1);
  ASSERT_GT(seconds, 60.0);
  const std::vector<float> whole = read_range(path, 0, 3.0, 48000);
  ASSERT_EQ(whole.size(), size_t(144000) * 2);
  for (const double start : {0.0, 0.5, 1.25, 2.9}) {
    SCOPED_TRACE(start);
    const std::vector<float> part = read_range(path, start, 0.1, 48000);
    ASSERT_EQ(part.size(), size_t(4800) * 2);
    const auto at = ptrdiff_t(std::llround(start * 48000)) * 2;
    const size_t in_whole = std::min(part.size(), whole.size() - size_t(at));
    EXPECT_TRUE(std::equal(part.begin(), part.begin() + ptrdiff_t(in_whole), whole.begin() + at));
  }
  const std::vector<float> far = read_range(path, seconds - 1, 2.0, 48000);
  ASSERT_EQ(far.size(), size_t(96000) * 2);
  for (float v : far) ASSERT_TRUE(std::isfinite(v));
}

}  // namespace
