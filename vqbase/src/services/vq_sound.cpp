// The sound interface and its four sound classes: a buffer's samples, parts of
// sounds end to end, weighted mixes and gain ramps. Sounds only describe; the
// buffers they hand out produce the samples on the audio ports.
#include "vqbase/vq_sound.h"

#include <cstdarg>
#include <vector>

#include "vqbase/vq_audio.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_image.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_pbo_loader.h"
#include "vqbase/vq_time.h"

// Builds sounds from dictionaries and turns requests for a time range into sample buffers. The
// static zi_sound functions tidy their arguments, return an existing sound where no new one is
// needed, and otherwise create one of four classes by name. Stitches, mixes and fades pass
// _samples on to the sounds they hold, down to a buffer sound, which returns its buffer, cuts a
// slice or opens the media again. A range is a start and a length, not an end, and buffers are one
// row high with one pixel per frame. Buffer classes are reached by name and given their inputs
// through the shared keys.
const vq_sptr<zi_string>& vq_sound_pbo_key() { VQ_KEY_STRING("pbo"); }
const vq_sptr<zi_string>& vq_sound_sounds_key() { VQ_KEY_STRING("sounds"); }
const vq_sptr<zi_string>& vq_sound_ranges_key() { VQ_KEY_STRING("ranges"); }
const vq_sptr<zi_string>& vq_sound_gains_key() { VQ_KEY_STRING("gains"); }
const vq_sptr<zi_string>& vq_sound_options_key() { VQ_KEY_STRING("options"); }
const vq_sptr<zi_string>& vq_sound_source_key() { VQ_KEY_STRING("source"); }

const vq_sptr<zi_string>& zi_sound::kWaveformColorKey() { VQ_KEY_STRING("waveform-color"); }
const vq_sptr<zi_string>& zi_sound::kWaveformBackgroundColorKey() { VQ_KEY_STRING("waveform-bg-color"); }

const vq_sptr<zi_string>& zi_sound_from_pbo::kClassNameValue() { VQ_KEY_STRING("zi_sound_from_pbo"); }
const vq_sptr<zi_string>& zi_sound_stitch::kClassNameValue() { VQ_KEY_STRING("zi_sound_stitch"); }
const vq_sptr<zi_string>& zi_sound_mix::kClassNameValue() { VQ_KEY_STRING("zi_sound_mix"); }
const vq_sptr<zi_string>& zi_sound_fade::kClassNameValue() { VQ_KEY_STRING("zi_sound_fade"); }
// The fade's keys are the shared "source" and "gains" keys, so its descriptor and that of its
// buffer use the same entries.
const vq_sptr<zi_string>& zi_sound_fade::kSourceKey() { return vq_sound_source_key(); }
const vq_sptr<zi_string>& zi_sound_fade::kGainsKey() { return vq_sound_gains_key(); }

namespace {

const vq_sptr<zi_string>& pbo_slice_class() { VQ_KEY_STRING("zi_pbo_slice"); }
const vq_sptr<zi_string>& pbo_fade_class() { VQ_KEY_STRING("zi_pbo_fade"); }
const vq_sptr<zi_string>& pbo_mix_class() { VQ_KEY_STRING("zi_pbo_mix"); }
const vq_sptr<zi_string>& pbo_stitch_class() { VQ_KEY_STRING("zi_pbo_stitch"); }
const vq_sptr<zi_string>& pbo_waveform_class() { VQ_KEY_STRING("zi_pbo_waveform"); }
const vq_sptr<zi_string>& pbos_key() { VQ_KEY_STRING("pbos"); }
const vq_sptr<zi_string>& sound_key() { VQ_KEY_STRING("sound"); }

// Frames per second when the options name no rate.
constexpr double kDefaultRate = 48000.0;

// The descriptor's class-name entry picks the class; T is the type the new object is queried for.
template <class T>
vq_sptr<T> create_as(const vq_sptr<zi_dict>& descriptor) {
  return vq_query<T>(zi_class::create_instance(descriptor));
}

// With a null base the result is over itself, so optional options can be passed without a check.
vq_sptr<zi_dict> merged(const vq_sptr<zi_dict>& base, const vq_sptr<zi_dict>& over) {
  return base ? base->_merge(over) : over;
}

vq_sptr<zi_value> range_value(vq_v2d r) { return vq_value_of<double>({r.x, r.y}); }

// Reads the first two elements as start and length: (2, 3) covers the time from 2 to 5.
vq_v2d range_of(const zi_value* value) {
  double r[2];
  zi_value::copy_values(value, vq_type_float64, 0, r, 2);
  return {r[0], r[1]};
}

// A null dictionary gives the empty range (0, 0).
vq_v2d range_in(const zi_dict* dict) {
  return dict ? range_of(dict->value_as<zi_value>(MediaTimeRangeKey()).get()) : vq_v2d{0, 0};
}

// Exact comparison is enough, as it only decides on a shortcut: a range that differs by rounding
// takes the longer path in _samples.
bool same_range(vq_v2d a, vq_v2d b) { return a.x == b.x && a.y == b.y; }

double rate_in(const zi_dict* options) {
  const vq_sptr<zi_value> rate = options ? options->value_as<zi_value>(MediaAudioTimeScaleKey()) : nullptr;
  return rate ? rate->element_as<double>(0) : kDefaultRate;
}

// The rectangle of a range's frames at rate: (x, width).
struct frame_span {
  // Signed, so that a range starting before zero keeps its place.
  int32_t x;
  uint32_t width;
};
// Start and length are converted separately, so the width depends on the length alone. At 48000
// the range (0.5, 2) gives x 24000 and width 96000.
frame_span frames_of(vq_v2d range, double rate) {
  return {int32_t(vq_time_to_frames(range.x, rate)), uint32_t(vq_time_to_frames(range.y, rate))};
}

vq_sptr<zi_dict> rectangle_entries(frame_span span) {
  return vq_dict_of({{MediaVideoOriginKey(), vq_value_of<int32_t>({span.x, 0})},
                     {MediaVideoDimensionsKey(), vq_value_of<uint32_t>({span.width, 1})}});
}

// A slice view of the whole of sound's buffer: the same frames, with the
// rectangle (0, 0, frames of its duration, 1) declared, which file, fade and
// mix buffers leave out of their information.
vq_sptr<zi_pbo> declared_source(const zi_sound& sound) {
  vq_sptr<zi_pbo> source = sound._source();
  // No buffer gives null, which fill answers with silence.
  if (!source) return {};
  const vq_pbo_geometry g = vq_pbo_geometry_of(source->_info().get());
  // A buffer that already declares both dimensions needs no slice around it.
  if (g.size.width && g.size.height) return source;
  return create_as<zi_pbo>(vq_dict_of({{zi_instance::kClassNameKey(), pbo_slice_class()},
                                       {vq_sound_pbo_key(), source},
                                       {MediaTimeRangeKey(), range_value(sound._time_range())}}));
}

// A buffer of w zero frames at (x, 0), in format, with the information of a
// silent sound of range.
vq_sptr<zi_pbo> silence(vq_v2d range, double rate, frame_span span, const vq_sptr<zi_dict>& options) {
  uint64_t format = vq_audio_buffer_format();
  // A format in the options replaces the default one, and with it the number of bytes in each
  // frame.
  if (const vq_sptr<zi_value> f = options ? options->value_as<zi_value>(MediaVideoBufferFormatKey()) : nullptr)
    format = f->element_as<uint64_t>(0);
  // Widened to 64 bits before multiplying: 600000000 frames of 8 bytes are 4800000000 bytes, more
  // than 32 bits can hold.
  const uint64_t row_bytes = uint64_t(vq_pixel_format_bytes_per_pixel(format)) * span.width;
  std::vector<uint8_t> zeros(row_bytes);
  // With a single row the stride is also the size of the whole block.
  const vq_pixbuf block{zeros.data(), row_bytes, format, span.x, 0, span.width, 1};
  const vq_sptr<zi_dict> info = vq_audio_default_format()->_merge(
      rectangle_entries(span)->_merge(vq_dict_of({{MediaTimeRangeKey(), range_value(range)},
                                                  {MediaAudioTimeScaleKey(), vq_value_of<double>({rate})}})));
  return vq_pbo_from_buffer(&block, merged(options, info));
}

// The descriptor names no time range, so the new sound takes it from the buffer's information.
vq_sptr<zi_sound> sound_of_buffer(const vq_sptr<zi_pbo>& buffer) {
  return create_as<zi_sound>(vq_dict_of(
      {{zi_instance::kClassNameKey(), zi_sound_from_pbo::kClassNameValue()}, {vq_sound_pbo_key(), buffer}}));
}

}  // namespace

// --- exported operations ---

vq_sptr<zi_sound> zi_sound::create(const vq_sptr<zi_string>& path, vq_v2d range, const vq_sptr<zi_dict>& options) {
  // The rate has to be known first, because the rectangle in the request is counted in frames at
  // that rate.
  const double rate = rate_in(options.get());
  vq_sptr<zi_dict> request = rectangle_entries(frames_of(range, rate))
                                 ->_merge(vq_dict_of({{MediaPathKey(), path},
                                                      {MediaTimeRangeKey(), range_value(range)},
                                                      {MediaAudioTimeScaleKey(), vq_value_of<double>({rate})}}));
  request = merged(options, vq_audio_default_format()->_merge(request));
  // The result is not checked: when no buffer comes back, the sound is still described, with its
  // path and range.
  const vq_sptr<zi_pbo> buffer = vq_media_open(request);
  // The request's entries go into the sound as well, so its constructor finds the range and the
  // path there without asking the buffer.
  return create_as<zi_sound>(request->_merge(vq_dict_of(
      {{zi_instance::kClassNameKey(), zi_sound_from_pbo::kClassNameValue()}, {vq_sound_pbo_key(), buffer}})));
}

// Cuts a part out of a sound. The part holds a slice for its own full range and a reference to the
// whole sound for other ranges.
vq_sptr<zi_sound> zi_sound::create(const vq_sptr<zi_sound>& sound, vq_v2d range) {
  if (!sound) return {};
  // The full range needs no new object. For a sound of length 10, (0, 10) returns the sound itself
  // and (0, 9) makes a part.
  if (range.x == 0.0 && range.y == sound->_time_range().y) return sound;
  const vq_sptr<zi_pbo> slice = create_as<zi_pbo>(vq_dict_of({{zi_instance::kClassNameKey(), pbo_slice_class()},
                                                              {vq_sound_pbo_key(), sound->_source()},
                                                              {MediaTimeRangeKey(), range_value(range)}}));
  // The part names its range and its whole sound, so it measures time from its
  // own start and reads other ranges from the whole sound at the part's offset.
  return create_as<zi_sound>(vq_dict_of({{zi_instance::kClassNameKey(), zi_sound_from_pbo::kClassNameValue()},
                                         {vq_sound_pbo_key(), slice},
                                         {MediaTimeRangeKey(), range_value(range)},
                                         {vq_sound_source_key(), sound}}));
}

// Lays parts end to end, the i-th range saying which piece of the i-th sound to use. Entries
// without a range or with a length of zero or less are dropped together with their sound. The
// result is null when no kept entry has a sound.
vq_sptr<zi_sound> zi_sound::create(const vq_sptr<zi_array>& sounds, const vq_sptr<zi_array>& ranges) {
  std::vector<vq_sptr<zi_object>> kept_sounds, kept_ranges;
  bool any_sound = false;
  const uint64_t n = ranges ? ranges->_count() : 0;
  for (uint64_t i = 0; i < n; ++i) {
    const vq_sptr<zi_value> range = vq_query<zi_value>(ranges->_element(i));
    if (!range || range_of(range.get()).y <= 0.0) continue;
    // A missing sound with a valid range is kept as null, because its length still delays the
    // parts after it.
    vq_sptr<zi_sound> sound = sounds ? vq_query<zi_sound>(sounds->_element(i)) : nullptr;
    // Must come before the move below, which empties sound.
    any_sound = any_sound || sound;
    kept_sounds.push_back(std::move(sound));
    kept_ranges.push_back(range);
  }
  if (!any_sound) return {};
  // One part is no stitch. With ranges (0, 2) and (1, 0) the second is dropped and the result is a
  // plain part of the first sound. That sound cannot be null here, since any_sound was set by it.
  if (kept_sounds.size() == 1)
    return create(vq_query<zi_sound>(kept_sounds[0]), range_of(vq_query<zi_value>(kept_ranges[0]).get()));
  return create_as<zi_sound>(vq_dict_of({{zi_instance::kClassNameKey(), zi_sound_stitch::kClassNameValue()},
                                         {vq_sound_ranges_key(), vq_array_from(kept_ranges)},
                                         {vq_sound_sounds_key(), vq_array_from(kept_sounds)}}));
}

// Gives a sound over one buffer that covers just the range, either taken from the source or filled
// with zeros.
vq_sptr<zi_sound> zi_sound::fill(const vq_sptr<zi_sound>& sound, vq_v2d range, const vq_sptr<zi_dict>& options) {
  const double rate = rate_in(options.get());
  const frame_span span = frames_of(range, rate);
  // A sound without a buffer (its file has no reader) is silence like no sound.
  const vq_sptr<zi_pbo> source = sound ? declared_source(*sound) : nullptr;
  // The region is given in frames, which is why the source must declare its rectangle. Range (1,
  // 0.5) at 48000 asks for x 48000 and width 24000.
  const vq_sptr<zi_pbo> buffer =
      source ? vq_pbo_region(source.get(), {span.x, 0}, {span.width, 1}) : silence(range, rate, span, options);
  return sound_of_buffer(buffer);
}

// Describes a ramp from gain_in to gain_out over the whole sound; the arithmetic waits until
// _samples.
vq_sptr<zi_sound> zi_sound::fade(const vq_sptr<zi_sound>& sound, const vq_sptr<zi_value>& gain_in,
                                 const vq_sptr<zi_value>& gain_out) {
  if (!sound) return {};
  float gains[2] = {0.0f, 0.0f};
  zi_value::copy_values(gain_in.get(), vq_type_float32, 0, &gains[0], 1);
  zi_value::copy_values(gain_out.get(), vq_type_float32, 0, &gains[1], 1);
  // Gain 1 at both ends changes nothing, so the sound itself comes back. A missing gain_out never
  // takes this shortcut.
  if (gain_out && gains[0] == 1.0f && gains[1] == 1.0f) return sound;
  return create_as<zi_sound>(vq_dict_of({{zi_instance::kClassNameKey(), zi_sound_fade::kClassNameValue()},
                                         {zi_sound_fade::kSourceKey(), sound},
                                         {zi_sound_fade::kGainsKey(), zi_value::create(vq_type_float32, gains, 2)}}));
}

// Missing sounds are dropped together with their gains, so both arrays stay paired by index.
// Sounds a, null, b with gains 1, 0.5, 0.25 become a, b with 1, 0.25. With no sound left the
// result is null.
vq_sptr<zi_sound> zi_sound::mix(const vq_sptr<zi_array>& gains, const vq_sptr<zi_array>& sounds,
                                const vq_sptr<zi_dict>& options) {
  std::vector<vq_sptr<zi_object>> kept_sounds, kept_gains;
  const uint64_t n = sounds ? sounds->_count() : 0;
  for (uint64_t i = 0; i < n; ++i) {
    vq_sptr<zi_sound> sound = vq_query<zi_sound>(sounds->_element(i));
    if (!sound) continue;
    kept_sounds.push_back(std::move(sound));
    // A missing gain is stored as null to keep the pairing.
    kept_gains.push_back(gains ? vq_query<zi_value>(gains->_element(i)) : nullptr);
  }
  if (kept_sounds.empty()) return {};
  // A lone sound with no gain or gain 1 is returned as it is, and the options are not used. With
  // gain 0.5 it still becomes a mix.
  if (kept_sounds.size() == 1) {
    const vq_sptr<zi_value> gain = vq_query<zi_value>(kept_gains[0]);
    if (!gain || gain->element_as<double>(0) == 1.0) return vq_query<zi_sound>(kept_sounds[0]);
  }
  return create_as<zi_sound>(vq_dict_of({{zi_instance::kClassNameKey(), zi_sound_mix::kClassNameValue()},
                                         {vq_sound_sounds_key(), vq_array_from(kept_sounds)},
                                         {vq_sound_gains_key(), vq_array_from(kept_gains)},
                                         {vq_sound_options_key(), options}}));
}

// Takes pointers in pairs, gain then sound, and ends at a null gain pointer. The caller must pass
// that terminator as a pointer, since a plain 0 would travel as an int.
vq_sptr<zi_sound> zi_sound::mix(const vq_sptr<zi_value>* gain, const vq_sptr<zi_sound>* sound, ...) {
  std::vector<vq_sptr<zi_object>> gains, sounds;
  va_list rest;
  va_start(rest, sound);
  while (gain) {
    gains.push_back(*gain);
    // A null sound pointer becomes an empty entry, which the array version then drops.
    sounds.push_back(sound ? vq_sptr<zi_object>(*sound) : nullptr);
    gain = va_arg(rest, const vq_sptr<zi_value>*);
    // The sound is read only after a gain that is not null, so nothing behind the terminator is
    // touched.
    if (gain) sound = va_arg(rest, const vq_sptr<zi_sound>*);
  }
  va_end(rest);
  return mix(vq_array_from(gains), vq_array_from(sounds), nullptr);
}

// The waveform buffer gets the sound and options through its descriptor, and the image is made
// over that buffer. No sound, or a width or height of zero, gives null.
vq_sptr<zi_image> zi_sound::waveform(const vq_sptr<zi_sound>& sound, vq_v2u size, const vq_sptr<zi_dict>& options) {
  if (!sound || !size.width || !size.height) return {};
  const vq_sptr<zi_pbo> buffer =
      create_as<zi_pbo>(vq_dict_of({{zi_instance::kClassNameKey(), pbo_waveform_class()},
                                    {MediaVideoDimensionsKey(), vq_value_of<uint32_t>({size.width, size.height})},
                                    {sound_key(), sound},
                                    {vq_sound_options_key(), options}}));
  return buffer ? vq_image_from_pbo(buffer.get()) : nullptr;
}

// --- a buffer's samples ---

zi_sound_from_pbo::zi_sound_from_pbo(const vq_sptr<zi_dict>& d)
    : zi_sound(d), buffer_(d->value_as<zi_pbo>(vq_sound_pbo_key())), path_(d->value_as<zi_string>(MediaPathKey())) {
  // A range in the descriptor goes before the one in the buffer's information. Parts and file
  // sounds carry their own; a sound made by fill relies on its buffer.
  if (d->value_as<zi_value>(MediaTimeRangeKey())) {
    source_range_ = range_in(d.get());
  } else if (buffer_) {
    source_range_ = range_in(buffer_->_info().get());
  }
}

vq_sptr<zi_dict> zi_sound_from_pbo::_info() const { return buffer_ ? buffer_->_info() : nullptr; }

// Tries the cheapest answer first: the buffer it holds, then the whole sound it was cut from, then
// a slice, and last the media opened again.
vq_sptr<zi_pbo> zi_sound_from_pbo::_samples(vq_v2d range) const {
  if (same_range(range, _time_range())) return buffer_;
  // A part of a sound reads its whole sound at the part's offset.
  const vq_sptr<zi_dict> descriptor = _state();
  // A part cut at (2, 3) and asked for (1, 1) reads (3, 1) from the whole sound. If that is itself
  // a part starting at 10, it adds its own offset and reads (13, 1).
  if (const vq_sptr<zi_sound> whole = descriptor->value_as<zi_sound>(vq_sound_source_key()))
    return whole->_samples({source_range_.x + range.x, range.y});
  // Comes after the step above, because a part can answer through its whole sound even when it has
  // no buffer.
  if (!buffer_) return {};
  const vq_sptr<zi_dict> info = buffer_->_info();
  // A buffer that names no file holds all there is: other ranges are views of it.
  if (!info || !info->value_as<zi_string>(MediaPathKey())) {
    return create_as<zi_pbo>(vq_dict_of({{zi_instance::kClassNameKey(), pbo_slice_class()},
                                         {vq_sound_pbo_key(), buffer_},
                                         {MediaTimeRangeKey(), range_value(range)}}));
  }
  // The buffer's information supplies the path and the other settings; only the range and the
  // media type are set anew. A file sound whose range starts at 5, asked for (1, 2), opens the
  // file at (6, 2).
  const vq_sptr<zi_dict> request = vq_audio_default_format()->_merge(info)->_merge(
      vq_dict_of({{MediaTimeRangeKey(), range_value({range.x + source_range_.x, range.y})},
                  {MediaTypesKey(), MediaTypeAudio()}}));
  return vq_media_open(request);
}

// --- parts end to end ---

zi_sound_stitch::zi_sound_stitch(const vq_sptr<zi_dict>& d)
    : zi_sound(d),
      sounds_(d->value_as<zi_array>(vq_sound_sounds_key())),
      ranges_(d->value_as<zi_array>(vq_sound_ranges_key())) {
  // Only the lengths add up, the starts lie in the single sounds: (0, 2) and (5, 3) make a total
  // of 5.
  for (uint64_t i = 0; ranges_ && i < ranges_->_count(); ++i)
    total_ += range_of(vq_query<zi_value>(ranges_->_element(i)).get()).y;
  // The rate is looked up in the stitch's own descriptor. zi_sound::create puts none there, so its
  // stitches count at 48000, and a total of 5 is 240000 frames wide.
  const double rate = rate_in(d.get());
  const vq_sptr<zi_dict> own = rectangle_entries({0, uint32_t(vq_time_to_frames(total_, rate))})
                                   ->_merge(vq_dict_of({{MediaTimeRangeKey(), range_value({0.0, total_})},
                                                        {MediaVideoBufferFormatKey(),
                                                         vq_value_of<uint64_t>({vq_audio_buffer_format()})},
                                                        {MediaAudioTimeScaleKey(), vq_value_of<double>({rate})}}));
  info_ = vq_audio_default_format()->_merge(own);
}

// Walks the parts along the stitched time and keeps the piece of each that overlaps the query.
// With ranges (0, 2) and (5, 3), the query (1, 3) keeps (1, 1) of the first sound and (5, 2) of
// the second.
vq_sptr<zi_pbo> zi_sound_stitch::_samples(vq_v2d query) const {
  std::vector<vq_sptr<zi_object>> kept_sounds, kept_ranges;
  double pos = 0.0;
  const uint64_t n = ranges_ ? ranges_->_count() : 0;
  for (uint64_t i = 0; i < n; ++i) {
    const vq_v2d r = range_of(vq_query<zi_value>(ranges_->_element(i)).get());
    // pos is where this part starts in stitched time; lo is where its overlap with the query
    // starts.
    const double lo = std::max(pos, query.x);
    const double len = std::min(query.x + query.y, pos + r.y) - lo;
    // Parts that lie outside the query or merely touch it have no positive length and are left
    // out.
    if (len > 0) {
      // A null sound is kept, so that its gap still takes up its time in the new stitch.
      kept_sounds.push_back(sounds_ ? vq_query<zi_sound>(sounds_->_element(i)) : nullptr);
      // Turns stitched time back into the sound's own: r.x is the part's start there, and lo - pos
      // is how far into the part the overlap begins.
      kept_ranges.push_back(range_value({r.x + lo - pos, len}));
    }
    // Advances for skipped parts too, otherwise later parts would move forward in time.
    pos += r.y;
  }
  if (kept_sounds.empty()) return {};
  // A query inside one part needs no stitch buffer; the sound answers directly. If that part is a
  // gap the result is null.
  if (kept_sounds.size() == 1) {
    const vq_sptr<zi_sound> sound = vq_query<zi_sound>(kept_sounds[0]);
    return sound ? sound->_samples(range_of(vq_query<zi_value>(kept_ranges[0]).get())) : nullptr;
  }
  // A stitch made at another rate than the default lays its parts out at that rate.
  const vq_sptr<zi_value> rate = _state()->value_as<zi_value>(MediaAudioTimeScaleKey());
  return create_as<zi_pbo>(vq_dict_of(
      {{zi_instance::kClassNameKey(), pbo_stitch_class()},
       {vq_sound_ranges_key(), vq_array_from(kept_ranges)},
       {vq_sound_sounds_key(), vq_array_from(kept_sounds)},
       {vq_sound_options_key(), rate ? vq_dict_of({{MediaAudioTimeScaleKey(), rate}}) : vq_sptr<zi_dict>()}}));
}

// --- weighted mixes ---

zi_sound_mix::zi_sound_mix(const vq_sptr<zi_dict>& d)
    : zi_sound(d),
      sounds_(d->value_as<zi_array>(vq_sound_sounds_key())),
      gains_(d->value_as<zi_array>(vq_sound_gains_key())),
      options_(d->value_as<zi_dict>(vq_sound_options_key())) {
  // The first sound stands for the mix: it supplies the information and the length, even when a
  // later sound is longer.
  const vq_sptr<zi_sound> first = sounds_ ? vq_query<zi_sound>(sounds_->_element(0)) : nullptr;
  const vq_sptr<zi_dict> first_info = first ? first->_info() : nullptr;
  // Either side may be missing; with neither options nor a first sound's information, info_ is
  // null.
  info_ = options_ ? (first_info ? options_->_merge(first_info) : options_) : first_info;
  if (first) time_range_ = {0.0, first->_time_range().y};
}

// Every sound is asked for the same range. One without samples leaves a null buffer in its place,
// so the buffers still match gains_ by index.
vq_sptr<zi_pbo> zi_sound_mix::_samples(vq_v2d range) const {
  std::vector<vq_sptr<zi_object>> buffers;
  for (uint64_t i = 0; sounds_ && i < sounds_->_count(); ++i) {
    const vq_sptr<zi_sound> sound = vq_query<zi_sound>(sounds_->_element(i));
    buffers.push_back(sound ? sound->_samples(range) : nullptr);
  }
  const vq_sptr<zi_dict> descriptor = vq_dict_of({{zi_instance::kClassNameKey(), pbo_mix_class()},
                                                  {vq_sound_gains_key(), gains_},
                                                  {pbos_key(), vq_array_from(buffers)}});
  return create_as<zi_pbo>(merged(options_, descriptor));
}

// --- gain ramps ---

zi_sound_fade::zi_sound_fade(const vq_sptr<zi_dict>& descriptor)
    : zi_sound(descriptor),
      source_(descriptor ? descriptor->value_as<zi_sound>(kSourceKey()) : nullptr),
      gains_(descriptor ? descriptor->value_as<zi_value>(kGainsKey()) : nullptr),
      time_range_(source_ ? source_->_time_range() : vq_v2d{0, 0}) {}

// A fade changes gain alone, so the source's information holds for it unchanged.
vq_sptr<zi_dict> zi_sound_fade::_info() const { return source_ ? source_->_info() : nullptr; }

// A part of a fade gets the stretch of the ramp that falls on it. With gains 0 to 1 over a length
// of 10, the range (2.5, 5) runs from 0.25 to 0.75. Parts that follow each other therefore join
// without a jump in gain.
vq_sptr<zi_pbo> zi_sound_fade::_samples(vq_v2d range) const {
  double g[2] = {0.0, 0.0};
  // zi_sound::fade stores the gains as float32; they are read as float64 here for the
  // interpolation.
  zi_value::copy_values(gains_.get(), vq_type_float64, 0, g, 2);
  const double duration = time_range_.y;
  // A fade of no length has no ramp to cut: the part keeps the end gains.
  double part[2] = {g[0], g[1]};
  if (duration != 0.0) {
    part[0] = g[0] + (g[1] - g[0]) * range.x / duration;
    part[1] = g[0] + (g[1] - g[0]) * (range.x + range.y) / duration;
  }
  const vq_sptr<zi_pbo> buffer = source_ ? source_->_samples(range) : nullptr;
  // The "source" entry holds a buffer here, whereas in the fade sound's own descriptor it holds a
  // sound.
  return create_as<zi_pbo>(vq_dict_of({{zi_instance::kClassNameKey(), pbo_fade_class()},
                                       {kSourceKey(), buffer},
                                       {kGainsKey(), zi_value::create(vq_type_float64, part, 2)}}));
}

namespace {
// These run during static initialization, and each string must match the kClassNameValue of its
// class, which is how the descriptors above name it.
[[maybe_unused]] zi_factory* const kFromPboFactory = vq_uniq_declare<zi_sound_from_pbo>("zi_sound_from_pbo");
[[maybe_unused]] zi_factory* const kStitchFactory = vq_uniq_declare<zi_sound_stitch>("zi_sound_stitch");
[[maybe_unused]] zi_factory* const kMixFactory = vq_uniq_declare<zi_sound_mix>("zi_sound_mix");
[[maybe_unused]] zi_factory* const kFadeFactory = vq_uniq_declare<zi_sound_fade>("zi_sound_fade");
}  // namespace
