// Audio buffer operations: a slice (a view of a time window), a fade (a linear
// gain ramp), a mix (a weighted sum) and a stitch (parts of sounds end to end).
// Every input is read only within its own frames; what it lacks is silence.
#include <algorithm>
#include <cstring>

#include "vq_audio_computed.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_host.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_sound.h"
#include "vqbase/vq_time.h"

namespace {

// Implements four audio buffers, each described by a dictionary and laid out with one pixel per
// frame. The slice computes nothing ahead: each request for its buffer returns a view into its
// source. The fade, the mix and the stitch derive from vq_audio_computed, so the first request for
// their event starts a job on the processing port that runs after the events of their inputs. That
// job allocates a block, fills it and stores result_ last; if it gives up early, the result stays
// empty.
const vq_sptr<zi_string>& pbos_key() { VQ_KEY_STRING("pbos"); }

// A missing dictionary or entry reads as 0, so callers need no null checks of their own.
double f64_in(const zi_dict* dict, const vq_sptr<zi_string>& key) {
  const vq_sptr<zi_value> v = dict ? dict->value_as<zi_value>(key) : nullptr;
  return v ? v->element_as<double>(0) : 0.0;
}

// A range is a start in x and a length in y, both in seconds; y is not the end.
vq_v2d range_of(const zi_value* value) {
  double r[2];
  zi_value::copy_values(value, vq_type_float64, 0, r, 2);
  return {r[0], r[1]};
}

// A null buffer gives a null event, which input_events may return and start() skips.
vq_sptr<zi_event> event_of(zi_pbo* pbo) { return pbo ? pbo->_event() : nullptr; }

bool is_float32(uint64_t format) { return vq_pixel_format_type(format) == vq_type_float32; }

// A time window of one buffer, counted from the buffer's first frame at its own
// rate. The view reports its frames from 0, as its information declares.
class zi_pbo_slice final : public _zi_pbo {
 public:
  static constexpr vq_v2lu kId{0x6f3a9c2e41d85b07ull, 0xa41c7e9d2b6f0853ull};

  explicit zi_pbo_slice(const vq_sptr<zi_dict>& d)
      : _zi_pbo(d), source_(d->value_as<zi_pbo>(vq_sound_pbo_key())), range_(range_of(d->value_as<zi_value>(MediaTimeRangeKey()).get())) {
    const vq_sptr<zi_dict> source_info = source_ ? source_->_info() : nullptr;
    const double rate = f64_in(source_info.get(), MediaAudioTimeScaleKey());
    // The declared width is the length of the window at the source's rate, whatever the source
    // really holds: 0.5 s at 48000 gives 24000 frames.
    const auto frames = uint32_t(vq_time_to_frames(range_.y, rate));
    const vq_sptr<zi_dict> rectangle = vq_dict_of({{MediaVideoOriginKey(), vq_value_of<int32_t>({0, 0})},
                                                   {MediaVideoDimensionsKey(), vq_value_of<uint32_t>({frames, 1})}});
    info_ = source_info ? source_info->_merge(rectangle) : rectangle;
  }

  vq_sptr<zi_event> _event() override { return event_of(source_.get()); }
  vq_sptr<zi_dict> _info() override { return info_; }
  vq_sptr<zi_event> _info_event() override { return source_ ? source_->_info_event() : nullptr; }

  vq_pixbuf _buffer() override {
    if (!source_) return vq_pixbuf_empty;
    // The view shares the source's memory, so the slice must outlive its use; source_ keeps that
    // memory's owner alive.
    const vq_pixbuf whole = source_->_buffer();
    const double rate = f64_in(source_->_info().get(), MediaAudioTimeScaleKey());
    // Worked out in 64 bits, because the source's origin plus the offset may not fit the 32-bit
    // coordinates of a buffer.
    const int64_t first = int64_t(whole.x) + vq_time_to_frames(range_.x, rate);
    const int64_t width = vq_time_to_frames(range_.y, rate);
    // A window with no length, or one wholly outside the 32-bit coordinates, has nothing to show.
    if (width <= 0 || first > INT32_MAX || first + width <= INT32_MIN) return vq_pixbuf_empty;
    const int64_t lo = std::max<int64_t>(first, INT32_MIN), hi = std::min<int64_t>(first + width, INT32_MAX);
    const vq_recti window{int32_t(lo), whole.y, int32_t(hi - lo), 1};
    vq_pixbuf view;
    if (vq_pixbuf_subview(&view, &whole, &window) != 0) return vq_pixbuf_empty;
    // Moves the origin from the source's frames to the window's. If the window starts at -480 and
    // the view begins at source frame 0, the view reports x 480, which keeps the missing lead-in
    // visible to the reader.
    view.x = int32_t(int64_t(view.x) - first);
    view.y = 0;
    return view;
  }

  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_pbo_slice, zi_pbo>(this, id); }

 private:
  vq_sptr<zi_pbo> source_;
  vq_v2d range_;
  vq_sptr<zi_dict> info_;
};

// One buffer under a linear gain ramp, sampled at frame centres.
class zi_pbo_fade final : public vq_audio_computed {
 public:
  static constexpr vq_v2lu kId{0x2b7e0c9f5a1d4e63ull, 0x8d03f6a1c5e92b74ull};

  explicit zi_pbo_fade(const vq_sptr<zi_dict>& d)
      : vq_audio_computed(d),
        source_(d->value_as<zi_pbo>(vq_sound_source_key())),
        gains_(d->value_as<zi_value>(vq_sound_gains_key())) {}

  vq_sptr<zi_dict> _info() override { return source_ ? source_->_info() : nullptr; }
  vq_sptr<zi_event> _info_event() override { return source_ ? source_->_info_event() : nullptr; }
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_pbo_fade, zi_pbo>(this, id); }

 protected:
  std::vector<vq_sptr<zi_event>> input_events() override { return {event_of(source_.get())}; }
  vq_audio_port_kind port_kind() const override { return vq_audio_port_kind::processing; }

  void run() override {
    // The source's event came before this job, so asking for its buffer here does not hold up the
    // port.
    const vq_pixbuf d = source_ ? source_->_buffer() : vq_pixbuf_empty;
    // The loop below reads the samples as floats, so another format must not get past this point.
    if (!d.data || !is_float32(d.format)) return;
    const uint64_t frame_bytes = vq_audio_frame_bytes(d.format);
    // Origin, size and format are copied from the source; only the data and the row length change,
    // as the new rows are packed without padding.
    vq_pixbuf out = d;
    out.row_bytes = frame_bytes * d.width;
    // The block is not cleared because the loop writes each value in it.
    out.data = allocate_result(out.row_bytes * d.height, false);
    // A buffer of zero width also leaves here, since allocate_result returns null for 0 bytes;
    // that keeps the division by the width below valid.
    if (!out.data) return;
    float g[2];
    zi_value::copy_values(gains_.get(), vq_type_float32, 0, g, 2);
    // The ramp spans the frames of the buffer. From 1 to 0 over 4 frames the step is -0.25 and the
    // gains are 0.875, 0.625, 0.375 and 0.125, so neither end value is itself applied.
    const float step = (g[1] - g[0]) / float(d.width);
    // Floats per frame, 4 bytes each: a stereo frame of 8 bytes has 2, and both get the same gain.
    const uint64_t values = frame_bytes / 4;
    for (uint32_t row = 0; row < d.height; ++row) {
      const auto* in = reinterpret_cast<const float*>(d.data + row * d.row_bytes);
      auto* o = reinterpret_cast<float*>(out.data + row * out.row_bytes);
      for (uint32_t i = 0; i < d.width; ++i) {
        const float gain = (float(i) + 0.5f) * step + g[0];
        for (uint64_t k = 0; k < values; ++k) o[i * values + k] = in[i * values + k] * gain;
      }
    }
    // Stored only once the samples are complete; the early returns above leave the empty buffer in
    // place.
    result_ = out;
  }

 private:
  vq_sptr<zi_pbo> source_;
  vq_sptr<zi_value> gains_;
};

// The sum of buffers, each times its gain; no clipping.
class zi_pbo_mix final : public vq_audio_computed {
 public:
  static constexpr vq_v2lu kId{0x5c19e8a07b3f2d46ull, 0xf26b0d4a81c7e935ull};

  explicit zi_pbo_mix(const vq_sptr<zi_dict>& d)
      : vq_audio_computed(d),
        buffers_(d->value_as<zi_array>(pbos_key())),
        gains_(d->value_as<zi_array>(vq_sound_gains_key())) {}

  // The information is that of the first buffer, while run() takes the size and format of the
  // result from the buffers themselves.
  vq_sptr<zi_dict> _info() override {
    const vq_sptr<zi_pbo> first = buffer(0);
    return first ? first->_info() : nullptr;
  }
  vq_sptr<zi_event> _info_event() override {
    const vq_sptr<zi_pbo> first = buffer(0);
    return first ? first->_info_event() : nullptr;
  }
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_pbo_mix, zi_pbo>(this, id); }

 protected:
  std::vector<vq_sptr<zi_event>> input_events() override {
    std::vector<vq_sptr<zi_event>> events;
    // Missing buffers still add a null entry, so events line up with the indices of the array.
    for (uint64_t i = 0; i < count(); ++i) events.push_back(event_of(buffer(i).get()));
    return events;
  }
  vq_audio_port_kind port_kind() const override { return vq_audio_port_kind::processing; }

  void run() override {
    struct input {
      vq_pixbuf buffer;
      double gain;
    };
    std::vector<input> inputs;
    vq_pixbuf out = vq_pixbuf_empty;
    for (uint64_t i = 0; i < count(); ++i) {
      const vq_sptr<zi_pbo> pbo = buffer(i);
      const vq_pixbuf b = pbo ? pbo->_buffer() : vq_pixbuf_empty;
      // A skipped buffer does not shift the others, because the gain is looked up by the same
      // index i.
      if (!b.data) continue;
      const vq_sptr<zi_value> gain = gains_ ? vq_query<zi_value>(gains_->_element(i)) : nullptr;
      // Without a gain the input counts as muted, though it can still decide the geometry.
      inputs.push_back({b, gain ? gain->element_as<double>(0) : 0.0});
      out = b;  // the last buffer with data decides the result's geometry
    }
    if (inputs.empty()) return;
    const uint64_t frame_bytes = vq_audio_frame_bytes(out.format);
    out.row_bytes = frame_bytes * out.width;
    // The result has one row, and only the first row of each input is read.
    out.height = 1;
    // Cleared, because the loop adds each input to what is already there.
    out.data = allocate_result(out.row_bytes, true);
    if (!out.data) return;
    const uint64_t values = frame_bytes / 4;
    auto* o = reinterpret_cast<float*>(out.data);
    for (const input& in : inputs) {
      // Within the input's own frames and bytes only; beyond them it adds nothing.
      const uint64_t in_values = vq_audio_frame_bytes(in.buffer.format) / 4;
      // With a mono input and a stereo result only the first value of each frame is added to. An
      // input of 100 frames in a result of 300 leaves the last 200 untouched.
      const uint64_t per_frame = std::min(values, in_values);
      const uint64_t frames = std::min<uint64_t>(out.width, in.buffer.width);
      const auto* s = reinterpret_cast<const float*>(in.buffer.data);
      for (uint64_t f = 0; f < frames; ++f)
        for (uint64_t k = 0; k < per_frame; ++k)
          o[f * values + k] = float(double(s[f * in_values + k]) * in.gain) + o[f * values + k];
    }
    // Reached only with a filled block; with no inputs or no memory the result stays empty.
    result_ = out;
  }

 private:
  uint64_t count() const { return buffers_ ? buffers_->_count() : 0; }
  // Gives null when there is no array or when the element is not a buffer; callers treat both as a
  // missing input.
  vq_sptr<zi_pbo> buffer(uint64_t i) const { return buffers_ ? vq_query<zi_pbo>(buffers_->_element(i)) : nullptr; }

  vq_sptr<zi_array> buffers_;
  vq_sptr<zi_array> gains_;
};

// Parts of sounds laid end to end; a missing part leaves silence of its length.
class zi_pbo_stitch final : public vq_audio_computed {
 public:
  static constexpr vq_v2lu kId{0x91d4a7e25c08b36full, 0x3e7f2c1b9a640d58ull};

  explicit zi_pbo_stitch(const vq_sptr<zi_dict>& d)
      : vq_audio_computed(d),
        sounds_(d->value_as<zi_array>(vq_sound_sounds_key())),
        ranges_(d->value_as<zi_array>(vq_sound_ranges_key())) {
    // Lengths are added up in seconds to declare the duration and width: parts of 1.5 s and 0.5 s
    // at 48000 give 2.0 s and 96000 frames.
    double total = 0.0;
    for (uint64_t i = 0; ranges_ && i < ranges_->_count(); ++i)
      total += range_of(vq_query<zi_value>(ranges_->_element(i)).get()).y;
    const vq_sptr<zi_dict> options = d->value_as<zi_dict>(vq_sound_options_key());
    const vq_sptr<zi_value> rate_value = options ? options->value_as<zi_value>(MediaAudioTimeScaleKey()) : nullptr;
    // run() reads this rate back from info_, so the declared width and the real layout count
    // frames at the same rate.
    const double rate = rate_value ? rate_value->element_as<double>(0) : 48000.0;
    const vq_sptr<zi_dict> own = vq_dict_of(
        {{MediaTimeRangeKey(), vq_value_of<double>({0.0, total})},
         {MediaVideoBufferFormatKey(), vq_value_of<uint64_t>({vq_audio_buffer_format()})},
         {MediaVideoOriginKey(), vq_value_of<int32_t>({0, 0})},
         {MediaVideoDimensionsKey(), vq_value_of<uint32_t>({uint32_t(vq_time_to_frames(total, rate)), 1})},
         {MediaAudioTimeScaleKey(), vq_value_of<double>({rate})}});
    info_ = vq_audio_default_format()->_merge(own);
    if (options) info_ = options->_merge(info_);
  }

  vq_sptr<zi_dict> _info() override { return info_; }
  vq_sptr<zi_event> _info_event() override {
    const vq_sptr<zi_pbo> first = source_of(0);
    return first ? first->_info_event() : nullptr;
  }
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_pbo_stitch, zi_pbo>(this, id); }

 protected:
  std::vector<vq_sptr<zi_event>> input_events() override {
    std::vector<vq_sptr<zi_event>> events;
    for (uint64_t i = 0; sounds_ && i < sounds_->_count(); ++i) {
      // Kept until the job has run: the pieces it reads are views of these very
      // buffers, and a computed buffer made anew would have to run on this port.
      sources_.push_back(source_of(i));
      events.push_back(event_of(sources_.back().get()));
    }
    return events;
  }
  vq_audio_port_kind port_kind() const override { return vq_audio_port_kind::processing; }

  void run() override {
    const double rate = f64_in(info_.get(), MediaAudioTimeScaleKey());
    const uint64_t format = vq_audio_buffer_format();
    const uint64_t frame_bytes = vq_audio_frame_bytes(format);
    const uint64_t n = ranges_ ? ranges_->_count() : 0;
    std::vector<uint64_t> frames(n);
    uint64_t total = 0;
    bool too_long = false;
    for (uint64_t i = 0; i < n; ++i) {
      // Each part is turned into whole frames on its own, so it begins on a frame boundary. Zero
      // and negative lengths count as no frames.
      const int64_t f = vq_time_to_frames(range_of(vq_query<zi_value>(ranges_->_element(i)).get()).y, rate);
      frames[i] = f > 0 ? uint64_t(f) : 0;
      // Checked: huge parts must not wrap the total into a small block.
      too_long = too_long || __builtin_add_overflow(total, frames[i], &total) || total > UINT32_MAX;
    }
    // A stitch beyond what one row can count gives an empty result.
    if (too_long) vq_error("audio stitch: %llu parts are longer than one buffer can hold\n", (unsigned long long)n);
    // Nothing is allocated for a total of 0 or one that is too long. The block is cleared because
    // parts that are missing or too short are never written, and must be silence.
    uint8_t* block = total && !too_long ? allocate_result(total * frame_bytes, true) : nullptr;
    if (!block) {
      // The sources are released on this path too; otherwise they would live as long as the
      // stitch.
      sources_.clear();
      return;
    }
    // The write position in frames. It moves on by the planned length even if a part is missing,
    // so later parts keep their place: with lengths 100, 50 and 200 they start at 0, 100 and 150.
    uint64_t at = 0;
    for (uint64_t i = 0; i < n; ++i) {
      const vq_sptr<zi_sound> sound = sounds_ ? vq_query<zi_sound>(sounds_->_element(i)) : nullptr;
      const vq_v2d range = range_of(vq_query<zi_value>(ranges_->_element(i)).get());
      // Cuts the wanted range out of the sound, so the piece's first frame is the part's first
      // frame.
      const vq_sptr<zi_sound> piece = zi_sound::create(sound, range);
      const vq_sptr<zi_pbo> source = piece ? piece->_source() : nullptr;
      const vq_pixbuf b = source ? source->_buffer() : vq_pixbuf_empty;
      // Bytes are copied without conversion, so a part in another format is left silent. The count
      // is the smaller of the planned and the available frames, which keeps the copy inside both
      // blocks.
      if (b.data && vq_pixel_format_equivalent(b.format, format))
        std::memcpy(block + at * frame_bytes, b.data, std::min<uint64_t>(frames[i], b.width) * frame_bytes);
      at += frames[i];
    }
    // The cast keeps the full value, since a total above UINT32_MAX never gets a block.
    result_ = {block, total * frame_bytes, format, 0, 0, uint32_t(total), 1};
    // The samples now live in the stitch's own block, so the inputs are no longer needed.
    sources_.clear();
  }

 private:
  vq_sptr<zi_pbo> source_of(uint64_t i) const {
    const vq_sptr<zi_sound> sound = sounds_ ? vq_query<zi_sound>(sounds_->_element(i)) : nullptr;
    return sound ? sound->_source() : nullptr;
  }

  vq_sptr<zi_array> sounds_;
  vq_sptr<zi_array> ranges_;
  vq_sptr<zi_dict> info_;
  std::vector<vq_sptr<zi_pbo>> sources_;
};

// These four variables exist for their initialisers, which register each class under its name at
// load. Code that creates instances from a dictionary must use exactly these names.
[[maybe_unused]] zi_factory* const kSliceFactory = vq_uniq_declare<zi_pbo_slice>("zi_pbo_slice");
[[maybe_unused]] zi_factory* const kFadeFactory = vq_uniq_declare<zi_pbo_fade>("zi_pbo_fade");
[[maybe_unused]] zi_factory* const kMixFactory = vq_uniq_declare<zi_pbo_mix>("zi_pbo_mix");
[[maybe_unused]] zi_factory* const kStitchFactory = vq_uniq_declare<zi_pbo_stitch>("zi_pbo_stitch");

}  // namespace
