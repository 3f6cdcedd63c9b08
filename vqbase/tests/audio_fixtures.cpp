/*
 * Turns a computed sawtooth into an encoded audio file with ffmpeg, then reads stretches of such
 * files back as stereo float samples through the media layer. Writing goes from signal to a raw
 * PCM file to the encoded result. Both readers go through open_range, which merges path, time
 * range and rate over the default format.
 */
#include "audio_fixtures.h"

#include <fstream>

#include "vqbase/vq_audio.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_pbo_loader.h"

namespace audio_fixtures {

// A channel climbs by 3 per frame from -30000 to 29997, which fits 16 bits, and restarts after
// 20000 frames. Frame 0 holds -30000 in channel 0 and -21000 in channel 1.
std::vector<int16_t> signal(int64_t frames, int channels) {
  std::vector<int16_t> s(size_t(frames) * size_t(channels));
  for (int64_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) s[size_t(i) * channels + c] = int16_t(((i + 3000 * c) % 20000) * 3 - 30000);
  return s;
}

std::string write(const media_fixtures::scratch_dir& dir, const std::string& name, int rate, int channels,
                  int64_t frames, const std::vector<std::string>& codec_args) {
  const std::string raw = dir.file(name + ".pcm");
  const std::vector<int16_t> s = signal(frames, channels);
  // The temporary stream closes here, so the raw data is complete before ffmpeg reads it.
  std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(s.data()), std::streamsize(s.size() * 2));
  const std::string layout = channels == 1 ? "mono" : channels == 2 ? "stereo" : "5.1";
  std::vector<std::string> args = {"-f", "s16le", "-ar", std::to_string(rate), "-ch_layout", layout, "-i", raw};
  args.insert(args.end(), codec_args.begin(), codec_args.end());
  const std::string path = dir.file(name);
  args.push_back(path);
  return media_fixtures::run_ffmpeg(args) ? path : std::string();
}

vq_sptr<zi_pbo> open_range(const std::string& path, double start, double duration, double rate) {
  return vq_media_open(vq_audio_default_format()->_merge(
      vq_dict_of({{MediaPathKey(), zi_string::create(path.c_str())},
                  {MediaTimeRangeKey(), vq_value_of<double>({start, duration})},
                  {MediaAudioTimeScaleKey(), vq_value_of<double>({rate})}})));
}

std::vector<float> read_range(const std::string& path, double start, double duration, double rate) {
  const vq_sptr<zi_pbo> pbo = open_range(path, start, duration, rate);
  const vq_pixbuf b = pbo ? pbo->_buffer() : vq_pixbuf_empty;
  if (!b.data) return {};
  const auto* f = reinterpret_cast<const float*>(b.data);
  // Width counts frames, and each frame is two floats.
  return std::vector<float>(f, f + 2 * size_t(b.width));
}

vq_sptr<zi_dict> info_of(const std::string& path, double rate) {
  const vq_sptr<zi_pbo> pbo = open_range(path, 0, 0, rate);
  return pbo ? pbo->_info() : nullptr;
}

}  // namespace audio_fixtures
