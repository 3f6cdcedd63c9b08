// Sounds of media files, parts of sounds, sounds end to end and mixes: the
// descriptions. Their buffers are requested from the media layer and from the
// stitch, slice and mix buffer classes by name.
#include <vector>

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_pbo_loader.h"
#include "vqbase/vq_sound.h"
#include "vqbase/vq_time.h"

namespace {

// Builds sound objects from descriptor dictionaries and produces the samples for a requested
// stretch of time. The static create and mix functions drop unusable input, take shortcuts where
// one sound is enough, and otherwise pass a descriptor naming a class to the object factory; that
// class's constructor reads the same keys back. A range is a start and a length, and the three
// classes here present their own timeline as starting at 0. Stitches and mixes keep no samples:
// they translate the requested range for their inputs and request a buffer for the result. The
// registrations at the end must use the class names that the descriptors carry.
constexpr double kDefaultRate = 48000.0;

// These keys are written by the create and mix functions and read by the constructors below, and
// they also go into the requests for the slice, stitch and mix buffers, so changing a string
// changes what those classes receive.
const vq_sptr<zi_string>& kPboKey() { VQ_KEY_STRING("pbo"); }
const vq_sptr<zi_string>& kSoundsKey() { VQ_KEY_STRING("sounds"); }
const vq_sptr<zi_string>& kRangesKey() { VQ_KEY_STRING("ranges"); }
const vq_sptr<zi_string>& kGainsKey() { VQ_KEY_STRING("gains"); }
const vq_sptr<zi_string>& kOptionsKey() { VQ_KEY_STRING("options"); }

vq_sptr<zi_string> text(const char* s) { return zi_string::create(s); }

// The base of every audio request: 32-bit float stereo "lpcm" at 48000 Hz.
const vq_sptr<zi_dict>& default_audio_format() {
  // Built on first use and deliberately not freed, so the returned reference stays valid even
  // while other statics are being destroyed.
  static const vq_sptr<zi_dict>& format = *new vq_sptr<zi_dict>(
      vq_dict_of({{MediaAudioBitsPerComponentKey(), vq_value_of<unsigned int>({32u})},
                  {MediaAudioCodecKey(), text("lpcm")},
                  {MediaAudioComponentsKey(), vq_value_of<unsigned int>({2u})},
                  {MediaAudioFloatingPointKey(), vq_value_of<unsigned int>({1u})},
                  {MediaAudioTimeScaleKey(), vq_value_of<double>({kDefaultRate})},
                  {MediaTypesKey(), MediaTypeAudio()}}));
  return format;
}

// Reads a pair of doubles as x = start and y = length, not as start and end. The result begins as
// {0, 0}, so a range that yields no numbers counts as empty.
vq_v2d range_of(const zi_value* value) {
  vq_v2d r{0, 0};
  zi_value::copy_values(value, vq_type_float64, 0, &r, 2);
  return r;
}

vq_sptr<zi_value> range_value(vq_v2d r) { return vq_value_of<double>({r.x, r.y}); }

// A missing dictionary or a missing rate falls back to 48000, so callers can pass null options.
double rate_of(const zi_dict* dict) {
  vq_sptr<zi_value> rate = dict ? dict->value_as<zi_value>(MediaAudioTimeScaleKey()) : nullptr;
  return rate ? rate->element_as<double>(0) : kDefaultRate;
}

// The result is null when the created instance does not answer as a zi_sound, so callers must be
// ready for null.
vq_sptr<zi_sound> sound_of(const vq_sptr<zi_dict>& descriptor) {
  return vq_query<zi_sound>(zi_class::create_instance(descriptor));
}

// A sound backed by one buffer. The whole range is served from that buffer, and a part of it is
// served by opening the media again by path.
class zi_sound_from_pbo final : public zi_sound {
 public:
  static constexpr vq_v2lu kId{0x966d7983cfa1be47ull, 0x203504f985269747ull};

  explicit zi_sound_from_pbo(const vq_sptr<zi_dict>& d)
      : zi_sound(d), pbo_(d ? d->value_as<zi_pbo>(kPboKey()) : nullptr) {
    vq_sptr<zi_value> range = d ? d->value_as<zi_value>(MediaTimeRangeKey()) : nullptr;
    // A range in the descriptor wins. Without one, as for the slices made by zi_sound::create, the
    // buffer's own info supplies it.
    if (!range && pbo_) {
      vq_sptr<zi_dict> info = pbo_->_info();
      range = info ? info->value_as<zi_value>(MediaTimeRangeKey()) : nullptr;
    }
    vq_v2d r = range_of(range.get());
    // The start within the media is kept apart from the public range, which begins at 0. Callers
    // therefore never see start_, and _samples has to add it back.
    start_ = r.x;
    time_range_ = {0, r.y};
  }

  vq_sptr<zi_dict> _info() const override { return pbo_ ? pbo_->_info() : nullptr; }
  vq_v2d _time_range() const override { return time_range_; }
  vq_sptr<zi_pbo> _source() const override { return pbo_; }
  vq_sptr<zi_pbo> _samples(vq_v2d r) const override {
    // Asking for exactly the full range returns the held buffer without opening anything, which
    // may itself be null if the media did not open.
    if (r.x == 0 && r.y == time_range_.y) return pbo_;
    vq_sptr<zi_dict> info = _info();
    // A partial range needs a path to open again. A buffer whose info has none can only be
    // delivered whole, so this returns null.
    if (!info || !info->_value_for_key(MediaPathKey())) return {};
    // The later merge has to override the range found in info. With start_ = 5, a request for
    // {0.5, 1} opens {5.5, 1} of the media.
    vq_sptr<zi_dict> request = default_audio_format()->_merge(info)->_merge(
        vq_dict_of({{MediaTimeRangeKey(), range_value({r.x + start_, r.y})}, {MediaTypesKey(), MediaTypeAudio()}}));
    return vq_media_open(request);
  }
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_sound_from_pbo, zi_sound>(this, id); }

 private:
  vq_sptr<zi_pbo> pbo_;
  double start_ = 0;
  vq_v2d time_range_{0, 0};
};

// Plays parts of several sounds one after another. Entry i of ranges is the part to take from
// entry i of sounds, so the two arrays must stay parallel.
class zi_sound_stitch final : public zi_sound {
 public:
  static constexpr vq_v2lu kId{0x02c68cccadccd313ull, 0x32ebeeb8b2db188full};

  explicit zi_sound_stitch(const vq_sptr<zi_dict>& d)
      : zi_sound(d),
        sounds_(d ? d->value_as<zi_array>(kSoundsKey()) : nullptr),
        ranges_(d ? d->value_as<zi_array>(kRangesKey()) : nullptr) {
    // The length of the stitch is the sum of the part lengths; the starts do not matter here
    // because they lie in each sound's own time. Ranges {2, 3} and {0, 4} give a total of 7.
    double total = 0;
    for (uint64_t i = 0, n = ranges_ ? ranges_->_count() : 0; i < n; ++i)
      total += range_of(vq_query<zi_value>(ranges_->_items()[i]).get()).y;
    // The descriptor built by zi_sound::create carries no rate, so stitches made that way are
    // described at kDefaultRate whatever the rates of their parts.
    const double rate = d && d->_value_for_key(MediaAudioTimeScaleKey()) ? rate_of(d.get()) : kDefaultRate;
    time_range_ = {0, total};
    // Audio is described like a picture one row high: the width is the number of frames and the
    // height is 1.
    const uint32_t frames = static_cast<uint32_t>(vq_time_to_frames(total, rate));
    info_ = default_audio_format()->_merge(vq_dict_of({{MediaTimeRangeKey(), range_value(time_range_)},
                                                       {MediaVideoOriginKey(), vq_value_of<int>({0, 0})},
                                                       {MediaVideoDimensionsKey(), vq_value_of<unsigned int>({frames, 1u})},
                                                       {MediaAudioTimeScaleKey(), vq_value_of<double>({rate})}}));
  }

  vq_sptr<zi_dict> _info() const override { return info_; }
  vq_v2d _time_range() const override { return time_range_; }
  vq_sptr<zi_pbo> _source() const override { return _samples(time_range_); }
  // Cuts the request q against each part and keeps the overlaps, moved into the time of the sound
  // they come from. Nothing is stored, so _source goes through the same steps for the full range.
  vq_sptr<zi_pbo> _samples(vq_v2d q) const override {
    std::vector<vq_sptr<zi_object>> sounds;
    std::vector<vq_sptr<zi_value>> ranges;
    double pos = 0;
    for (uint64_t i = 0, n = ranges_ ? ranges_->_count() : 0; i < n; ++i) {
      vq_v2d r = range_of(vq_query<zi_value>(ranges_->_items()[i]).get());
      // pos is where the current part begins on the stitched timeline. With parts {2, 3} and {0,
      // 4} and q = {2, 3}, the first part gives lo = 2, len = 1 and range {4, 1}; the second, at
      // pos 3, gives lo = 3, len = 2 and range {0, 2}. The lengths add up to the 3 requested.
      const double lo = std::max(pos, q.x);
      const double len = std::min(q.x + q.y, pos + r.y) - lo;
      // Parts that only touch the request have len 0 and are skipped. A null sound is still added
      // with its range, so the parts after it keep their place.
      if (len > 0) {
        sounds.push_back(sounds_ ? sounds_->_element(i) : nullptr);
        ranges.push_back(range_value({r.x + lo - pos, len}));
      }
      // This must advance for skipped parts too, or the following ones would move earlier on the
      // timeline.
      pos += r.y;
    }
    if (sounds.empty()) return {};
    // One overlap needs no joining, so the sound is asked directly. If that entry is null, the
    // result is null as well.
    if (sounds.size() == 1) {
      vq_sptr<zi_sound> only = vq_query<zi_sound>(sounds[0]);
      return only ? only->_samples(range_of(ranges[0].get())) : nullptr;
    }
    return vq_query<zi_pbo>(zi_class::create_instance(vq_dict_of({{zi_instance::kClassNameKey(), text("zi_pbo_stitch")},
                                                                  {kRangesKey(), vq_array_from(ranges)},
                                                                  {kSoundsKey(), vq_array_from(sounds)}})));
  }
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_sound_stitch, zi_sound>(this, id); }

 private:

  vq_sptr<zi_array> sounds_, ranges_;
  vq_v2d time_range_{0, 0};
  vq_sptr<zi_dict> info_;
};

// Plays several sounds at once, each with its gain. The first sound is the reference: its info and
// length describe the whole mix, so the order of sounds matters.
class zi_sound_mix final : public zi_sound {
 public:
  static constexpr vq_v2lu kId{0x13add0abf3ac0732ull, 0x8caaacce64d07730ull};

  explicit zi_sound_mix(const vq_sptr<zi_dict>& d)
      : zi_sound(d),
        sounds_(d ? d->value_as<zi_array>(kSoundsKey()) : nullptr),
        gains_(d ? d->value_as<zi_array>(kGainsKey()) : nullptr),
        options_(d ? d->value_as<zi_dict>(kOptionsKey()) : nullptr) {
    vq_sptr<zi_sound> first = sounds_ ? vq_query<zi_sound>(sounds_->_element(0)) : nullptr;
    vq_sptr<zi_dict> first_info = first ? first->_info() : nullptr;
    info_ = options_ ? options_->_merge(first_info) : first_info;
    // Only the first sound's length counts. A 10 second sound mixed with a 30 second one is
    // described as {0, 10}, while the reverse order gives {0, 30}.
    time_range_ = {0, first ? first->_time_range().y : 0};
  }

  vq_sptr<zi_dict> _info() const override { return info_; }
  vq_v2d _time_range() const override { return time_range_; }
  vq_sptr<zi_pbo> _source() const override { return _samples(time_range_); }
  vq_sptr<zi_pbo> _samples(vq_v2d r) const override {
    // Every input is asked for the same range r, without any offset. Inputs that give no buffer
    // leave a null entry instead of being dropped, which keeps buffers[i] in step with gains_[i].
    std::vector<vq_sptr<zi_pbo>> buffers;
    for (uint64_t i = 0, n = sounds_ ? sounds_->_count() : 0; i < n; ++i) {
      vq_sptr<zi_sound> sound = vq_query<zi_sound>(sounds_->_items()[i]);
      buffers.push_back(sound ? sound->_samples(r) : nullptr);
    }
    vq_sptr<zi_dict> descriptor = vq_dict_of({{zi_instance::kClassNameKey(), text("zi_pbo_mix")},
                                              {kGainsKey(), gains_},
                                              {text("pbos"), vq_array_from(buffers)}});
    // The descriptor is merged over the options, so an option with the same key must not replace
    // the class name, the gains or the buffers.
    return vq_query<zi_pbo>(zi_class::create_instance(options_ ? options_->_merge(descriptor) : descriptor));
  }
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_sound_mix, zi_sound>(this, id); }

 private:
  vq_sptr<zi_array> sounds_, gains_;
  vq_sptr<zi_dict> options_;
  vq_v2d time_range_{0, 0};
  vq_sptr<zi_dict> info_;
};

}  // namespace

// Opens the given range of a media file at the rate in options, or 48000 without one, and wraps
// the buffer in a sound whose own timeline starts at 0.
vq_sptr<zi_sound> zi_sound::create(const vq_sptr<zi_string>& path, vq_v2d range, const vq_sptr<zi_dict>& options) {
  const double rate = rate_of(options.get());
  // The range is given twice in the request: as times, and as an origin and width in frames at the
  // chosen rate.
  const int32_t x = static_cast<int32_t>(vq_time_to_frames(range.x, rate));
  const uint32_t w = static_cast<uint32_t>(vq_time_to_frames(range.y, rate));
  vq_sptr<zi_dict> request = default_audio_format()->_merge(vq_dict_of({{MediaPathKey(), path},
                                                                        {MediaTimeRangeKey(), range_value(range)},
                                                                        {MediaVideoOriginKey(), vq_value_of<int>({x, 0})},
                                                                        {MediaVideoDimensionsKey(), vq_value_of<unsigned int>({w, 1u})},
                                                                        {MediaAudioTimeScaleKey(), vq_value_of<double>({rate})}}));
  // Merging the request over the options lets them add keys but not replace the sample format,
  // path or range. A rate in options still takes effect because it was read into the request
  // above.
  if (options) request = options->_merge(request);
  vq_sptr<zi_pbo> buffer = vq_media_open(request);
  // The request's time range travels along in the descriptor, so the new sound's start_ becomes
  // range.x and later partial reads land at the right place in the file.
  return sound_of(request->_merge(
      vq_dict_of({{zi_instance::kClassNameKey(), text("zi_sound_from_pbo")}, {kPboKey(), buffer}})));
}

vq_sptr<zi_sound> zi_sound::create(const vq_sptr<zi_sound>& sound, vq_v2d range) {
  if (!sound) return {};
  // A range covering the full length gives back the same object rather than a slice of it.
  if (range.x == 0 && range.y == sound->_time_range().y) return sound;
  vq_sptr<zi_pbo> slice = vq_query<zi_pbo>(zi_class::create_instance(
      vq_dict_of({{zi_instance::kClassNameKey(), text("zi_pbo_slice")},
                  {kPboKey(), sound->_source()},
                  {MediaTimeRangeKey(), range_value(range)}})));
  // No time range is put in this descriptor, so the new sound takes its range from the slice's
  // info.
  return sound_of(vq_dict_of({{zi_instance::kClassNameKey(), text("zi_sound_from_pbo")}, {kPboKey(), slice}}));
}

vq_sptr<zi_sound> zi_sound::create(const vq_sptr<zi_array>& sounds, const vq_sptr<zi_array>& ranges) {
  std::vector<vq_sptr<zi_object>> kept_sounds;
  std::vector<vq_sptr<zi_value>> kept_ranges;
  bool any_sound = false;
  for (uint64_t i = 0, n = ranges ? ranges->_count() : 0; i < n; ++i) {
    vq_sptr<zi_value> range = vq_query<zi_value>(ranges->_items()[i]);
    // Written as a negated comparison so that a NaN length is dropped along with zero and negative
    // ones.
    if (!range || !(range_of(range.get()).y > 0)) continue;
    vq_sptr<zi_sound> sound = sounds ? vq_query<zi_sound>(sounds->_element(i)) : nullptr;
    any_sound = any_sound || sound;
    // A missing sound keeps its entry and its length, so what follows it is not pulled forward. If
    // no kept entry has a sound, the result is null.
    kept_sounds.push_back(sound);
    kept_ranges.push_back(range);
  }
  if (!any_sound) return {};
  // At this point a single entry must hold a sound, since any_sound is set, so it reduces to
  // taking a part of that sound.
  if (kept_sounds.size() == 1) return create(vq_query<zi_sound>(kept_sounds[0]), range_of(kept_ranges[0].get()));
  return sound_of(vq_dict_of({{zi_instance::kClassNameKey(), text("zi_sound_stitch")},
                              {kRangesKey(), vq_array_from(kept_ranges)},
                              {kSoundsKey(), vq_array_from(kept_sounds)}}));
}

vq_sptr<zi_sound> zi_sound::mix(const vq_sptr<zi_array>& gains, const vq_sptr<zi_array>& sounds,
                                const vq_sptr<zi_dict>& options) {
  std::vector<vq_sptr<zi_sound>> kept;
  std::vector<vq_sptr<zi_value>> kept_gains;
  for (uint64_t i = 0, n = sounds ? sounds->_count() : 0; i < n; ++i) {
    vq_sptr<zi_sound> sound = vq_query<zi_sound>(sounds->_items()[i]);
    if (!sound) continue;
    kept.push_back(sound);
    // The gain is looked up with the original index i, not the position in kept. Sounds {A, null,
    // B} with gains {1, 2, 3} keep A with 1 and B with 3.
    kept_gains.push_back(gains ? vq_query<zi_value>(gains->_element(i)) : nullptr);
  }
  if (kept.empty()) return {};
  // One sound with no gain or a gain of 1.0 is returned as it is, and options play no part. A
  // single sound at 0.5 still goes through a mix.
  if (kept.size() == 1 && (!kept_gains[0] || kept_gains[0]->element_as<double>(0) == 1.0)) return kept[0];
  return sound_of(vq_dict_of({{zi_instance::kClassNameKey(), text("zi_sound_mix")},
                              {kSoundsKey(), vq_array_from(kept)},
                              {kGainsKey(), vq_array_from(kept_gains)},
                              {kOptionsKey(), options}}));
}

namespace {
// Registration happens during static initialization, and the pointers are not read afterwards.
// Each string must match the class name used in the descriptors above.
[[maybe_unused]] zi_factory* const from_pbo = vq_uniq_declare<zi_sound_from_pbo>("zi_sound_from_pbo");
[[maybe_unused]] zi_factory* const stitch = vq_uniq_declare<zi_sound_stitch>("zi_sound_stitch");
[[maybe_unused]] zi_factory* const mix = vq_uniq_declare<zi_sound_mix>("zi_sound_mix");
}  // namespace
