// Sounds: immutable descriptions of stretches of audio whose samples are made
// later, on the audio ports, when a buffer of them is asked for. Sounds are
// unique objects, so equal requests share one sound while it lives.
//
// Every buffer a sound gives holds one row of 32-bit float stereo frames (8
// bytes a frame) at the sound's rate, MediaAudioTimeScaleKey (48000 by default).
#pragma once
#include "vqbase/vq_array.h"
#include "vqbase/vq_image.h"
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

  // The sound of range (start, duration) of a media file's audio. options may
  // carry MediaAudioTimeScaleKey and the other audio request keys; the path,
  // range, rectangle and rate computed here win over them.
  static vq_sptr<zi_sound> create(const vq_sptr<zi_string>& path, vq_v2d range, const vq_sptr<zi_dict>& options);
  // The part range of sound, as a sound whose time starts at 0. Null for a null
  // sound; the sound itself for its whole range.
  static vq_sptr<zi_sound> create(const vq_sptr<zi_sound>& sound, vq_v2d range);
  // The parts ranges[i] (values of two f64) of sounds[i], end to end. Ranges of no
  // positive duration are skipped; null when no kept part has a sound.
  static vq_sptr<zi_sound> create(const vq_sptr<zi_array>& sounds, const vq_sptr<zi_array>& ranges);
  // A sound whose buffer holds exactly the frames of range: the sound's samples
  // where it has them, silence elsewhere (all silence for a null sound). options
  // may name the rate and, for silence, MediaVideoBufferFormatKey.
  static vq_sptr<zi_sound> fill(const vq_sptr<zi_sound>& sound, vq_v2d range, const vq_sptr<zi_dict>& options);
  // The sound under a gain going linearly from gain_in at its start to gain_out
  // at its end (plain factors read as 32-bit floats; a null gain reads 0). Null
  // for a null sound; the sound itself when both gains are exactly 1.
  static vq_sptr<zi_sound> fade(const vq_sptr<zi_sound>& sound, const vq_sptr<zi_value>& gain_in,
                                const vq_sptr<zi_value>& gain_out);
  // The sum of sounds[i] times gains[i] (values read as f64). Note the order:
  // gains first. Null sounds are dropped; null when none is left; a single sound
  // whose gain is missing or 1 is returned itself. In a mix of several a missing
  // gain counts as 0. The mix is as long as its first sound.
  static vq_sptr<zi_sound> mix(const vq_sptr<zi_array>& gains, const vq_sptr<zi_array>& sounds,
                               const vq_sptr<zi_dict>& options);
  // Pairs (pointer to a gain, pointer to a sound) ended by a null gain pointer;
  // the sound pointer after each gain pointer must not be null. No options.
  static vq_sptr<zi_sound> mix(const vq_sptr<zi_value>* gain, const vq_sptr<zi_sound>* sound, ...);
  // The waveform picture of sound, size (width, height) pixels; options may hold
  // the two colours (four floats each) and MediaVideoProfileKey. Null for a null
  // sound or an empty size.
  static vq_sptr<zi_image> waveform(const vq_sptr<zi_sound>& sound, vq_v2u size, const vq_sptr<zi_dict>& options);

  // Waveform option keys: "waveform-color", "waveform-bg-color".
  static const vq_sptr<zi_string>& kWaveformColorKey();
  static const vq_sptr<zi_string>& kWaveformBackgroundColorKey();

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

// Descriptor key strings shared by the sound and buffer classes.
VQ_EXPORT const vq_sptr<zi_string>& vq_sound_pbo_key();      // "pbo"
VQ_EXPORT const vq_sptr<zi_string>& vq_sound_sounds_key();   // "sounds"
VQ_EXPORT const vq_sptr<zi_string>& vq_sound_ranges_key();   // "ranges"
VQ_EXPORT const vq_sptr<zi_string>& vq_sound_gains_key();    // "gains"
VQ_EXPORT const vq_sptr<zi_string>& vq_sound_options_key();  // "options"
VQ_EXPORT const vq_sptr<zi_string>& vq_sound_source_key();   // "source"

// The samples of a buffer: a file's range, a part of another sound or a fill.
// Descriptor {"pbo", MediaPathKey?, MediaTimeRangeKey?}.
class VQ_EXPORT zi_sound_from_pbo final : public zi_sound {
 public:
  static constexpr vq_v2lu kId{0x966d7983cfa1be47ull, 0x203504f985269747ull};
  static const vq_sptr<zi_string>& kClassNameValue();  // "zi_sound_from_pbo"

  explicit zi_sound_from_pbo(const vq_sptr<zi_dict>& descriptor);

  vq_sptr<zi_dict> _info() const override;
  vq_v2d _time_range() const override { return {0.0, source_range_.y}; }
  vq_sptr<zi_pbo> _source() const override { return buffer_; }
  vq_sptr<zi_pbo> _samples(vq_v2d range) const override;

  // (where the sound starts in its buffer's media, duration).
  vq_v2d _source_range() const { return source_range_; }

  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_sound_from_pbo, zi_sound>(this, id); }

 private:
  vq_sptr<zi_pbo> buffer_;
  vq_sptr<zi_string> path_;
  vq_v2d source_range_{0, 0};
};

// Parts of sounds end to end. Descriptor {"sounds", "ranges", MediaAudioTimeScaleKey?}.
class VQ_EXPORT zi_sound_stitch final : public zi_sound {
 public:
  static constexpr vq_v2lu kId{0x02c68cccadccd313ull, 0x32ebeeb8b2db188full};
  static const vq_sptr<zi_string>& kClassNameValue();  // "zi_sound_stitch"

  explicit zi_sound_stitch(const vq_sptr<zi_dict>& descriptor);

  vq_sptr<zi_dict> _info() const override { return info_; }
  vq_v2d _time_range() const override { return {0.0, total_}; }
  vq_sptr<zi_pbo> _source() const override { return _samples(_time_range()); }
  // The parts the range covers: one part's own samples, else a stitched buffer.
  vq_sptr<zi_pbo> _samples(vq_v2d range) const override;

  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_sound_stitch, zi_sound>(this, id); }

 private:
  vq_sptr<zi_array> sounds_;
  vq_sptr<zi_array> ranges_;
  double total_ = 0.0;
  vq_sptr<zi_dict> info_;
};

// A weighted sum of sounds. Descriptor {"sounds", "gains", "options"?}.
class VQ_EXPORT zi_sound_mix final : public zi_sound {
 public:
  static constexpr vq_v2lu kId{0x13add0abf3ac0732ull, 0x8caaacce64d07730ull};
  static const vq_sptr<zi_string>& kClassNameValue();  // "zi_sound_mix"

  explicit zi_sound_mix(const vq_sptr<zi_dict>& descriptor);

  vq_sptr<zi_dict> _info() const override { return info_; }
  vq_v2d _time_range() const override { return time_range_; }
  vq_sptr<zi_pbo> _source() const override { return _samples(time_range_); }
  vq_sptr<zi_pbo> _samples(vq_v2d range) const override;

  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_sound_mix, zi_sound>(this, id); }

 private:
  vq_sptr<zi_array> sounds_;
  vq_sptr<zi_array> gains_;
  vq_v2d time_range_{0, 0};
  vq_sptr<zi_dict> info_;
  vq_sptr<zi_dict> options_;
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
