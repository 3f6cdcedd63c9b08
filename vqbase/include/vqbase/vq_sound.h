// Sounds: immutable descriptions of stretches of audio whose samples are made
// later, on the audio ports, when a buffer of them is asked for. Sounds are
// unique objects, so equal requests share one sound while it lives.
#pragma once
#include "vqbase/vq_pbo.h"
#include "vqbase/vq_uniq.h"

// Two doubles; for time ranges (start, duration) in seconds.
struct vq_v2d {
  double x, y;
};

class VQ_EXPORT zi_sound : public zi_uniq {
 public:
  static constexpr vq_v2lu kId{0x58a221f7eb8952c6ull, 0xe2e02b36340f1eddull};
  using zi_uniq::zi_uniq;

  // The sound under a gain going linearly from gain_in at its start to gain_out
  // at its end (plain factors read as 32-bit floats; a null gain reads 0). Null
  // for a null sound; the sound itself when both gains are exactly 1.
  static vq_sptr<zi_sound> fade(const vq_sptr<zi_sound>& sound, const vq_sptr<zi_value>& gain_in,
                                const vq_sptr<zi_value>& gain_out);

  // The stretch (start, duration) of the audio of the media file at path; the
  // options may carry the rate (MediaAudioTimeScaleKey, 48000 by default) and
  // other audio request keys, but never override the path, range or rate.
  static vq_sptr<zi_sound> create(const vq_sptr<zi_string>& path, vq_v2d range, const vq_sptr<zi_dict>& options);
  // The part (start, duration) of a sound; the sound itself for its whole range.
  static vq_sptr<zi_sound> create(const vq_sptr<zi_sound>& sound, vq_v2d range);
  // The parts ranges[i] (values of two doubles) of sounds[i] end to end; pairs
  // whose length is not positive are dropped; null when no kept pair has a sound.
  static vq_sptr<zi_sound> create(const vq_sptr<zi_array>& sounds, const vq_sptr<zi_array>& ranges);
  // The sounds summed, each under its gain (gains first); null sounds add nothing;
  // a lone sound with no gain or gain 1 comes back itself.
  static vq_sptr<zi_sound> mix(const vq_sptr<zi_array>& gains, const vq_sptr<zi_array>& sounds,
                               const vq_sptr<zi_dict>& options);

  // Media information of the samples (retained).
  virtual vq_sptr<zi_dict> _info() const = 0;
  // (start, duration) in seconds; the start is always 0.
  virtual vq_v2d _time_range() const = 0;
  // The buffer of the whole time range (retained).
  virtual vq_sptr<zi_pbo> _source() const = 0;
  // A buffer of the samples of range; null when none can be made.
  virtual vq_sptr<zi_pbo> _samples(vq_v2d range) const = 0;

  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_sound, zi_uniq>(this, id); }
};

// A sound under a linear gain ramp across its whole time range.
class VQ_EXPORT zi_sound_fade final : public zi_sound {
 public:
  static constexpr vq_v2lu kId{0xfbfcebe4c9ebfb36ull, 0xe1a5442081b48808ull};
  static const vq_sptr<zi_string>& kClassNameValue();  // "zi_sound_fade"
  static const vq_sptr<zi_string>& kSourceKey();       // "source"
  static const vq_sptr<zi_string>& kGainsKey();        // "gains"

  explicit zi_sound_fade(const vq_sptr<zi_dict>& descriptor);

  vq_sptr<zi_dict> _info() const override;
  vq_v2d _time_range() const override { return time_range_; }
  vq_sptr<zi_pbo> _source() const override { return _samples(time_range_); }
  // The source's samples of range under the part of the ramp the range covers.
  vq_sptr<zi_pbo> _samples(vq_v2d range) const override;

  virtual vq_sptr<zi_sound> _fade_source() const { return source_; }
  // The two gains (start, end) as stored.
  virtual vq_sptr<zi_value> _gains() const { return gains_; }

  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_sound_fade, zi_sound>(this, id); }

 private:
  vq_sptr<zi_sound> source_;
  vq_sptr<zi_value> gains_;
  vq_v2d time_range_{0, 0};
};
