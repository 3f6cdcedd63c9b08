/*
 * Turns interleaved stereo floats in memory into audio buffers and sounds, and buffers back into
 * floats. Samples go from a generated ramp into a buffer that carries its rate and time range,
 * then into a sound created by class name from a dictionary. Reading goes the other way, either
 * whole frames or left samples alone.
 */
#include "sound_fixtures.h"

#include "vqbase/vq_audio.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media_keys.h"

namespace sounds {

frames ramp(size_t n, float first, float step) {
  frames out(2 * n);
  for (size_t i = 0; i < n; ++i) {
    out[2 * i] = first + float(i) * step;
    out[2 * i + 1] = -out[2 * i];
  }
  return out;
}

vq_sptr<zi_pbo> buffer_of(const frames& samples, double rate) {
  const auto n = uint32_t(samples.size() / 2);
  // A frame is two 4-byte floats, so n frames make one row of n * 8 bytes.
  const vq_pixbuf b{const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(samples.data())), uint64_t(n) * 8,
                    vq_audio_buffer_format(), 0, 0, n, 1};
  // The range is start and duration in seconds: 24000 frames at 48000 give {0.0, 0.5}.
  return vq_pbo_from_buffer(&b, vq_dict_of({{MediaAudioTimeScaleKey(), vq_value_of<double>({rate})},
                                            {MediaTimeRangeKey(), vq_value_of<double>({0.0, n / rate})}}));
}

vq_sptr<zi_sound> sound_of(const frames& samples, double rate) {
  return vq_query<zi_sound>(zi_class::create_instance(
      vq_dict_of({{zi_instance::kClassNameKey(), zi_sound_from_pbo::kClassNameValue()},
                  {vq_sound_pbo_key(), buffer_of(samples, rate)}})));
}

vq_sptr<zi_sound> ramp_sound(size_t n, double rate) { return sound_of(ramp(n), rate); }

frames read(const vq_sptr<zi_pbo>& pbo) {
  const vq_pixbuf b = pbo ? pbo->_buffer() : vq_pixbuf_empty;
  // A null buffer ends here too, through the empty pixbuf.
  if (!b.data) return {};
  const auto* f = reinterpret_cast<const float*>(b.data);
  return frames(f, f + 2 * size_t(b.width));
}

std::vector<float> lefts(const vq_sptr<zi_pbo>& pbo) {
  const frames all = read(pbo);
  std::vector<float> out(all.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = all[2 * i];
  return out;
}

vq_sptr<zi_value> range(double start, double duration) { return vq_value_of<double>({start, duration}); }
vq_sptr<zi_value> gain(double g) { return vq_value_of<double>({g}); }

}  // namespace sounds
