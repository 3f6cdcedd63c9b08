// Waveform pictures: the minimum and maximum of every pixel column of a sound,
// analysed in runs of about ten seconds, drawn into a float RGBA picture.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <tuple>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vq_audio_computed.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_sound.h"
#include "vqbase/vq_time.h"

namespace {

const vq_sptr<zi_string>& sound_key() { VQ_KEY_STRING("sound"); }

// Longest stretch one run covers, unless the picture has fewer columns than the sound has such
// stretches. A run holds at least one column, so 1000 seconds on 50 columns gives 50 runs of 20
// seconds.
constexpr double kRunSeconds = 10.0;

// Channels of a frame by layout code; 0 for layouts without audio meaning.
uint32_t channels_of(uint64_t format) {
  switch (vq_pixel_format_layout(format)) {
    case 1: case 2: case 3: return 4;
    case 4: case 5: case 7: return 1;
    case 6: case 8: return 2;
    case 9: case 16: return 3;
    // A zero count makes both ends of each column's range in analyse() the same pointer, so no
    // sample of such a layout is read.
    default: return 0;
  }
}

// The least and greatest of the samples (FLT_MAX and FLT_MIN when there are
// none); a NaN changes neither, as it compares false both ways.
std::pair<float, float> min_max(const float* at, const float* end) {
  float lo = FLT_MAX, hi = FLT_MIN;
#if defined(__SSE2__)
  // Four at a time: min_ps(v, lo) is v < lo ? v : lo, the same test.
  __m128 lo4 = _mm_set1_ps(lo), hi4 = _mm_set1_ps(hi);
  for (; end - at >= 4; at += 4) {
    const __m128 v = _mm_loadu_ps(at);
    // The running bound is the second operand because these instructions return the second one
    // when either is a NaN.
    lo4 = _mm_min_ps(v, lo4);
    hi4 = _mm_max_ps(v, hi4);
  }
  alignas(16) float l[4], h[4];
  _mm_store_ps(l, lo4);
  _mm_store_ps(h, hi4);
  // Folds the four lanes into the scalar bounds, which the loop below carries on over the last 0
  // to 3 samples: 10 samples make two vector steps and two single ones.
  for (int i = 0; i < 4; ++i) {
    if (l[i] < lo) lo = l[i];
    if (h[i] > hi) hi = h[i];
  }
#endif
  for (; at < end; ++at) {
    if (*at < lo) lo = *at;
    if (*at > hi) hi = *at;
  }
  return {lo, hi};
}

// One run of consecutive columns: their (minimum, maximum) pairs, analysed once
// on the waveform port when first asked.
class zi_wfsound final : public zi_object {
 public:
  zi_wfsound(const vq_sptr<zi_sound>& sound, double start, double duration, uint64_t columns)
      : sound_(sound), start_(start), duration_(duration), columns_(columns) {}

  // Only the first call posts the job. analyse() writes result_ on the port, so result() may be
  // read only once this event has fired.
  vq_sptr<zi_event> ready() {
    vq_once_start(state_, [this] {
      ready_ = vq_audio_post(vq_audio_port_kind::waveform, &zi_wfsound::job, this, nullptr);
    });
    return ready_;
  }
  // The 2 x columns floats, or null when the run had no samples.
  const vq_sptr<zi_value>& result() const { return result_; }
  uint64_t columns() const { return columns_; }

 private:
  static void job(zi_object* self, zi_object*) { static_cast<zi_wfsound*>(self)->analyse(); }

  void analyse() {
    const vq_sptr<zi_pbo> samples = sound_ ? sound_->_samples({start_, duration_}) : nullptr;
    const vq_pixbuf b = samples ? samples->_buffer() : vq_pixbuf_empty;
    // result_ stays null here, and the picture then keeps zeros for this run's columns.
    if (!b.data) return;
    const uint32_t channels = channels_of(b.format);
    // Whole frames per column; 1000 frames over 33 columns give 30 each, and the last 10 are not
    // looked at. With fewer frames than columns this is 0 and each column's range is empty.
    const uint64_t per = columns_ ? b.width / columns_ : 0;
    std::vector<float> mm(2 * columns_);
    const auto* frames = reinterpret_cast<const float*>(b.data);
    for (uint64_t j = 0; j < columns_; ++j) {
      const uint64_t end = std::min<uint64_t>(per * j + per, b.width);
      // A column's frames are one run of samples, whatever their channels.
      const float* first = frames + per * j * channels;
      const float* last = frames + std::max(end, per * j) * channels;
      std::tie(mm[2 * j], mm[2 * j + 1]) = min_max(first, last);
    }
    result_ = zi_value::create(vq_type_float32, mm.data(), mm.size());
  }

  vq_sptr<zi_sound> sound_;
  double start_, duration_;
  uint64_t columns_;
  vq_sptr<zi_value> result_;
  vq_sptr<zi_event> ready_;
  std::atomic<int32_t> state_{0};
};

struct rgba {
  float v[4];
};

rgba colour_in(const zi_dict* options, const vq_sptr<zi_string>& key, rgba fallback) {
  const vq_sptr<zi_value> value = options ? options->value_as<zi_value>(key) : nullptr;
  if (!value) return fallback;
  rgba c;
  zi_value::copy_values(value.get(), vq_type_float32, 0, c.v, 4);
  return c;
}

// Draws the columns that the zi_wfsound runs analyse. The constructor cuts the width into runs and
// chains the information job. input_events() starts the analysis of each run and hands over the
// events; run() needs them all fired, because it reads the results without waiting. describe()
// does not touch the runs, so the information can be had without any analysis.
class zi_pbo_waveform final : public vq_audio_computed {
 public:
  static constexpr vq_v2lu kId{0xc84e1b7a3d9f0562ull, 0x17a5d3e9c60b4f28ull};

  explicit zi_pbo_waveform(const vq_sptr<zi_dict>& d)
      : vq_audio_computed(d),
        sound_(d->value_as<zi_sound>(sound_key())),
        options_(d->value_as<zi_dict>(vq_sound_options_key())) {
    uint32_t size[2];
    zi_value::copy_values(d->value_as<zi_value>(MediaVideoDimensionsKey()).get(), vq_type_uint32, 0, size, 2);
    width_ = size[0], height_ = size[1];
    make_runs();
    // The information waits for the sound's own information, chained rather
    // than blocking one of the opening threads.
    const vq_sptr<zi_pbo> source = sound_ ? sound_->_source() : nullptr;
    const vq_sptr<zi_event> source_info = source ? source->_info_event() : nullptr;
    // Chained after the size, sound_ and options_ are set, since describe() reads them on another
    // thread.
    info_event_ = vq_audio_then(source_info.get(), vq_audio_port_kind::open, &zi_pbo_waveform::info_job, this);
  }

  vq_sptr<zi_dict> _info() override {
    vq_event_wait(info_event_.get());
    return info_;
  }
  vq_sptr<zi_event> _info_event() override { return info_event_; }
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_pbo_waveform, zi_pbo>(this, id); }

 protected:
  std::vector<vq_sptr<zi_event>> input_events() override {
    std::vector<vq_sptr<zi_event>> events;
    for (const vq_sptr<zi_wfsound>& run : runs_) events.push_back(run->ready());
    return events;
  }
  vq_audio_port_kind port_kind() const override { return vq_audio_port_kind::waveform; }

  void run() override {
    // W x H x 16 beyond 64 bits gives no picture rather than a short block.
    const uint64_t row_bytes = uint64_t(width_) * 16;
    if (!row_bytes || !height_ || row_bytes > UINT64_MAX / height_) return;
    // Zeros stand for columns without analysed samples: 0 is above the negative levels and meets
    // level 0, so such a column is coloured only in row height_ / 2.
    std::vector<float> mm(2 * uint64_t(width_), 0.0f);
    uint64_t at = 0;
    for (const vq_sptr<zi_wfsound>& run : runs_) {
      const uint64_t n = std::min<uint64_t>(2 * run->columns(), mm.size() - at);
      if (run->result()) zi_value::copy_values(run->result().get(), vq_type_float32, 0, mm.data() + at, n);
      // Advances even when a run has no result, so that the next run still lands on its own
      // columns.
      at += n;
    }
    const rgba colour = colour_in(options_.get(), zi_sound::kWaveformColorKey(), {{0.5f, 0.5f, 0.5f, 1.0f}});
    const rgba background = colour_in(options_.get(), zi_sound::kWaveformBackgroundColorKey(), {{0, 0, 0, 0}});
    uint8_t* block = allocate_result(row_bytes * height_, false);
    if (!block) return;
    // Maps rows to sample levels, negative ones first: with height_ 4, step is 0.5 and the rows
    // stand for -1, -0.5, 0 and 0.5. Rows before the middle test a column's minimum and the others
    // its maximum, so colour spreads from the middle out to both peaks.
    const float step = 2.0f / float(height_);
    const uint32_t h2 = height_ / 2;
    for (uint32_t r = 0; r < height_; ++r) {
      auto* px = reinterpret_cast<rgba*>(block + r * row_bytes);
      if (r < h2) {
        const float level = float(h2 - r) * -step;
        for (uint32_t x = 0; x < width_; ++x) px[x] = mm[2 * x] <= level ? colour : background;
      } else {
        const float level = float(r - h2) * step;
        for (uint32_t x = 0; x < width_; ++x) px[x] = mm[2 * x + 1] >= level ? colour : background;
      }
    }
    result_ = {block, row_bytes, vq_pixel_format(0x24, 1, 0), 0, 0, width_, height_};
  }

 private:
  void make_runs() {
    const double d = sound_ ? sound_->_time_range().y : 0.0;
    // Written as a negated test so that a NaN length also ends here, with no runs.
    if (!(d > 0) || !width_) return;
    // Never more runs than columns, so per is at least 1. For 25 seconds on 100 columns n is 3,
    // per is 33 and count is 4: three runs of 33 columns and a last one of 1. c is then 4 columns
    // a second, so the second run starts at 33 / 4 = 8.25 seconds.
    const auto n = uint64_t(std::min<double>(std::ceil(d / kRunSeconds), width_));
    const uint64_t per = width_ / n;
    const auto count = uint64_t(std::ceil(double(width_) / double(per)));
    const double c = double(width_) / d;
    for (uint64_t i = 0; i < count; ++i) {
      const uint64_t first = per * i, last = std::min<uint64_t>(first + per, width_);
      runs_.push_back(vq_new<zi_wfsound>(sound_, vq_time_from_frames(int64_t(first), c),
                                         vq_time_from_frames(int64_t(last - first), c), last - first));
    }
  }

  static void info_job(zi_object* self, zi_object*) { static_cast<zi_pbo_waveform*>(self)->describe(); }

  void describe() {
    // Size and format have to agree with what run() puts into result_.
    vq_sptr<zi_dict> own = vq_dict_of(
        {{MediaVideoDimensionsKey(), vq_value_of<uint32_t>({width_, height_})},
         {MediaVideoBufferFormatKey(), vq_value_of<uint64_t>({vq_pixel_format(0x24, 1, 0)})}});
    if (const vq_sptr<zi_object> profile = options_ ? options_->_value_for_key(MediaVideoProfileKey()) : nullptr)
      own = own->_merge(vq_dict_of({{MediaVideoProfileKey(), profile}}));
    const vq_sptr<zi_pbo> source = sound_ ? sound_->_source() : nullptr;
    const vq_sptr<zi_dict> source_info = source ? source->_info() : nullptr;
    info_ = source_info ? source_info->_merge(own) : own;
  }

  vq_sptr<zi_sound> sound_;
  vq_sptr<zi_dict> options_;
  uint32_t width_ = 0, height_ = 0;
  std::vector<vq_sptr<zi_wfsound>> runs_;
  vq_sptr<zi_dict> info_;
  vq_sptr<zi_event> info_event_;
};

[[maybe_unused]] zi_factory* const kWaveformFactory = vq_uniq_declare<zi_pbo_waveform>("zi_pbo_waveform");

}  // namespace
