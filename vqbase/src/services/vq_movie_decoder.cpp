// Movie loader, decoder and frames over FFmpeg.
#include "vq_movie_decoder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <climits>
#include <vector>

extern "C" {
#include <libavutil/display.h>
#include <libavutil/intreadwrite.h>
}

#include "vq_file_identity.h"
#include "vq_media_module.h"
#include "vq_media_values.h"
#include "vq_movie_atoms.h"
#include "vq_movie_color.h"
#include "vq_movie_stream.h"
#include "vqbase/vq_pixel_pool.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_movie.h"
#include "vqbase/vq_port.h"
#include "vqbase/vq_thread.h"
#include "vqbase/vq_time.h"

namespace {

const vq_sptr<zi_string>& kDecoderKey() { VQ_KEY_STRING("decoder"); }
const vq_sptr<zi_string>& kFileKey() { VQ_KEY_STRING("file"); }
const vq_sptr<zi_string>& kDeltaKey() { VQ_KEY_STRING("delta"); }
const vq_sptr<zi_string>& kInitTimeKey() { VQ_KEY_STRING("#init_time"); }
const vq_sptr<zi_string>& kDecoderClass() { VQ_KEY_STRING("zi_avf_decoder"); }
const vq_sptr<zi_string>& kFrameClass() { VQ_KEY_STRING("zi_avf_frame"); }

constexpr uint32_t kMaxSide = 8192;
constexpr int kRingSize = 16;
constexpr int kOpenThreads = 4;

double double_of(const zi_dict* d, const vq_sptr<zi_string>& key) {
  const vq_sptr<zi_value> v = d ? d->value_as<zi_value>(key) : vq_sptr<zi_value>();
  return v && v->_count() ? v->element_as<double>(0) : 0.0;
}

uint32_t flag_of(const zi_dict* d, const vq_sptr<zi_string>& key) {
  const vq_sptr<zi_value> v = d ? d->value_as<zi_value>(key) : vq_sptr<zi_value>();
  return v && v->_count() && v->element_as<uint32_t>(0) ? 1 : 0;
}

vq_sptr<zi_string> text(const char* s) { return s ? zi_string::create(s) : vq_sptr<zi_string>(); }

zi_port* open_port() {
  static zi_port* const port = vq_port_create(kOpenThreads, 0, zi_string::create("vqbase - Movie Open")).detach();
  return port;
}

// Idle ring decoders beyond this many most recently used give back their codec
// memory (picture buffers: ~20 MiB at 1080p); their demuxers stay open.
constexpr size_t kWarmDecoders = 4;

std::atomic<uint64_t> g_use_clock{0};

// A ring of the most recently entered decoders, kept open after their users let go.
template <uint32_t Size>
struct decoder_ring {
  std::mutex lock;
  vq_sptr<zi_avf_decoder> slots[Size];
  uint32_t index = 0;

  // Takes the next slot; the decoder there is released outside the lock (its
  // destruction may take time). others, when given, receives the ring's other
  // decoders, retained.
  void enter(zi_avf_decoder* decoder, std::vector<vq_sptr<zi_avf_decoder>>* others = nullptr) {
    vq_sptr<zi_avf_decoder> evicted = vq_sptr<zi_avf_decoder>::borrow(decoder);
    {
      std::lock_guard<std::mutex> guard(lock);
      slots[index].swap(evicted);
      index = (index + 1) % Size;
      if (others)
        for (const vq_sptr<zi_avf_decoder>& d : slots)
          if (d && d.get() != decoder) others->push_back(d);
    }
    evicted.reset();
  }

  // Empties the slot of decoder, if it has one.
  void drop(const zi_avf_decoder* decoder) {
    vq_sptr<zi_avf_decoder> dropped;
    std::lock_guard<std::mutex> guard(lock);
    for (vq_sptr<zi_avf_decoder>& slot : slots)
      if (slot.get() == decoder) dropped.swap(slot);
  }

  // Empties the slots of path's decoders; they go once their users let go.
  void drop(const std::string& path) {
    std::vector<vq_sptr<zi_avf_decoder>> dropped;
    std::lock_guard<std::mutex> guard(lock);
    for (vq_sptr<zi_avf_decoder>& slot : slots)
      if (slot && slot->path() == path) dropped.push_back(std::move(slot));
  }
};

// The most recently opened decoders without a scheduler stay open after their
// users let go, so that asking again finds them.
struct recent_ring : decoder_ring<kRingSize> {
  static recent_ring& shared() {
    static recent_ring* const ring = new recent_ring;  // lives for the whole process
    return *ring;
  }
  void enter(zi_avf_decoder* decoder) {
    std::vector<vq_sptr<zi_avf_decoder>> held;
    decoder_ring::enter(decoder, &held);
    cool_idle(held);
  }
  // Every idle decoder gives back its codec memory, the warm ones too.
  void cool_all_idle() {
    std::vector<vq_sptr<zi_avf_decoder>> held;
    {
      std::lock_guard<std::mutex> guard(lock);
      for (const vq_sptr<zi_avf_decoder>& d : slots)
        if (d) held.push_back(d);
    }
    for (const vq_sptr<zi_avf_decoder>& d : held)
      if (vq_detail::count_now(d.get()) == 2) d->cool_down();
  }

 private:
  // held: the ring's decoders, each retained once more here.
  static void cool_idle(std::vector<vq_sptr<zi_avf_decoder>>& held) {
    if (held.size() <= kWarmDecoders) return;
    std::sort(held.begin(), held.end(), [](const auto& a, const auto& b) { return a->last_use() > b->last_use(); });
    for (size_t i = kWarmDecoders; i < held.size(); ++i) {
      // Idle: no reference but the ring's and this list's (no frame, no user).
      const uint32_t count = vq_detail::count_now(held[i].get());
      if (count == 2) held[i]->cool_down();
    }
  }
};

// Players may let go of each frame, and so of the decoder, before asking for the
// next one: the most recently opened playback decoders stay open, each with its
// stream standing where the last request left it.
struct recent_playback : decoder_ring<2> {
  static recent_playback& shared() {
    static recent_playback* const ring = new recent_playback;  // lives for the whole process
    return *ring;
  }
  // A stream only moves forward: a decoder of path that nobody but this ring
  // holds and whose stream has passed t goes, so that a request for t opens a
  // new one instead of finding it.
  void drop_passed(const std::string& path, double t) {
    vq_sptr<zi_avf_decoder> dropped[std::size(slots)];
    {
      std::lock_guard<std::mutex> guard(lock);
      for (uint32_t i = 0; i < std::size(slots); ++i) {
        zi_avf_decoder* d = slots[i].get();
        if (d && d->path() == path && __atomic_load_n(&vq_header_of(d)->count, __ATOMIC_ACQUIRE) == 1 &&
            d->passed(t))
          dropped[i].swap(slots[i]);
      }
    }
  }
  // Decoders nobody but this ring holds go (after playback: each keeps a
  // stream's frames and threads).
  void drop_idle() {
    vq_sptr<zi_avf_decoder> dropped[std::size(slots)];
    {
      std::lock_guard<std::mutex> guard(lock);
      for (uint32_t i = 0; i < std::size(slots); ++i)
        if (slots[i] && __atomic_load_n(&vq_header_of(slots[i].get())->count, __ATOMIC_ACQUIRE) == 1)
          dropped[i].swap(slots[i]);
    }
  }
};

// Every live playback decoder, so that the end of a run reaches the ones its
// frames still hold (a shown picture holds its decoder, and the decoder its
// stream) as well as those in the ring.
struct playback_decoders {
  static playback_decoders& shared() {
    static playback_decoders* const all = new playback_decoders;  // lives for the whole process
    return *all;
  }
  void add(zi_avf_decoder* decoder) {
    std::lock_guard<std::mutex> guard(lock);
    live.push_back(decoder);
  }
  void remove(zi_avf_decoder* decoder) {
    std::lock_guard<std::mutex> guard(lock);
    live.erase(std::remove(live.begin(), live.end(), decoder), live.end());
  }
  // The live decoders of scheduler's run, retained; one being destroyed is
  // not taken back to life.
  std::vector<vq_sptr<zi_avf_decoder>> of(const zi_object* scheduler) {
    std::vector<vq_sptr<zi_avf_decoder>> found;
    std::lock_guard<std::mutex> guard(lock);
    for (zi_avf_decoder* d : live)
      if (d->scheduler() == scheduler && vq_retain(d) > 0) found.push_back(vq_sptr<zi_avf_decoder>::adopt(d));
    return found;
  }

 private:
  std::mutex lock;
  std::vector<zi_avf_decoder*> live;
};

void end_schedule(const zi_object* scheduler) {
  if (!scheduler) return;
  for (const vq_sptr<zi_avf_decoder>& d : playback_decoders::shared().of(scheduler)) {
    d->end_playback();
    recent_playback::shared().drop(d.get());
  }
}

[[maybe_unused]] const bool kEndScheduleSet = [] {
  vq_media_set_end_schedule(&end_schedule);
  return true;
}();

// A forgotten path's decoders leave the rings (a file put in its place is
// opened anew in any case: its identity is another).
[[maybe_unused]] const bool kForgetsPaths = [] {
  vq_file_identity_on_forget([](const std::string& path) {
    recent_ring::shared().drop(path);
    recent_playback::shared().drop(path);
  });
  return true;
}();

void release_idle() {
  recent_playback::shared().drop_idle();
  recent_ring::shared().cool_all_idle();
  vq_pixel_pool::release_all();
}

[[maybe_unused]] const bool kReleaseIdleSet = [] {
  vq_media_set_release_idle(&release_idle);
  return true;
}();

// Orientation codes by the display matrix's a, b, c, d.
uint32_t orientation_of(const double m[4]) {
  static constexpr double kTable[8][4] = {{1, 0, 0, 1},  {-1, 0, 0, 1}, {-1, 0, 0, -1}, {1, 0, 0, -1},
                                          {0, 1, 1, 0},  {0, -1, 1, 0}, {0, -1, -1, 0}, {0, 1, -1, 0}};
  constexpr double kEps = 1.0 / (1 << 20);
  auto matches = [&](double x, double y) {
    if (y == 0) return std::fabs(x) <= kEps;
    return std::fabs(x - y) / std::max(std::fabs(x), std::fabs(y)) <= kEps;
  };
  for (int i = 0; i < 8; ++i)
    if (matches(m[0], kTable[i][0]) && matches(m[1], kTable[i][1]) && matches(m[2], kTable[i][2]) &&
        matches(m[3], kTable[i][3]))
      return uint32_t(i + 1);
  return 1;
}

// Rates near the NTSC family are the exact NTSC rates.
double snapped_rate(double r) {
  if (!(r > 0) || !std::isfinite(r) || r == std::floor(r)) return r;
  for (double exact : {24000.0 / 1001.0, 30000.0 / 1001.0, 60000.0 / 1001.0})
    if (std::fabs(r - exact) <= 0.01) return exact;
  return r;
}

// Seconds of the first timecode sample: its frame number times the timecode
// stream's frame duration. 0 without a timecode stream.
double timecode_start(AVFormatContext* format) {
  AVStream* timecode = nullptr;
  for (unsigned i = 0; i < format->nb_streams; ++i)
    if (format->streams[i]->codecpar->codec_tag == MKTAG('t', 'm', 'c', 'd')) {
      timecode = format->streams[i];
      break;
    }
  if (!timecode) return 0;
  for (unsigned i = 0; i < format->nb_streams; ++i)
    format->streams[i]->discard = format->streams[i] == timecode ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  const AVRational rate = timecode->avg_frame_rate;
  const double frame_duration = rate.num > 0 && rate.den > 0 ? double(rate.den) / rate.num : 0.0;
  AVPacket* packet = av_packet_alloc();
  double result = 0;
  while (packet && result == 0) {
    const int read = av_read_frame(format, packet);
    if (read < 0) {
      if (read != AVERROR_EOF) {
        char message[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(read, message, sizeof message);
        vq_error("error reading timecode: %s\n", message);
      }
      break;
    }
    if (packet->stream_index == timecode->index) {
      if (packet->size < 4)
        vq_error("Could not get data from block buffer\n");
      else
        result = frame_duration * int32_t(AV_RB32(packet->data));
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  for (unsigned i = 0; i < format->nb_streams; ++i) format->streams[i]->discard = AVDISCARD_DEFAULT;
  return result;
}

// The track's samples per second of media time, from its sample table when it
// has one (the demuxer's average counts samples of no duration, so a movie
// whose last sample has none plays a little fast and every frame time lands
// on the frame before), else the demuxer's average (fragmented movies).
double nominal_rate(const vq_movie::video_track_atoms& atoms, const AVStream* video) {
  if (atoms.timed_samples && atoms.timed_duration && atoms.has_time_scale && atoms.time_scale)
    return double(atoms.timed_samples) * double(atoms.time_scale) / double(atoms.timed_duration);
  return av_q2d(video->avg_frame_rate);
}

vq_sptr<zi_string> fourcc_text(uint32_t tag) {
  char s[4];
  for (int i = 0; i < 4; ++i) s[i] = char((tag >> (8 * i)) & 0xff);  // low byte first: "avc1"
  return zi_string::create(s, 4);
}

}  // namespace

// ---------------------------------------------------------------------------
// Loader

zi_avf_loader::zi_avf_loader(const vq_sptr<zi_dict>& d)
    : zi_pbo_loader(d), path_info_(d->value_as<zi_pbo_path_info>(kPathInfoKey())) {}

vq_sptr<zi_pbo_decoder> zi_avf_loader::_decoder(const vq_sptr<zi_dict>& request) {
  const vq_sptr<zi_uniq> scheduler = request ? request->value_as<zi_uniq>(MediaSchedulerKey()) : vq_sptr<zi_uniq>();
  const double t = double_of(request.get(), MediaTimeKey());
  const vq_sptr<zi_string> path = path_info_ ? path_info_->path() : vq_sptr<zi_string>();
  int64_t delta = 0;
  if (scheduler) {
    delta = vq_time_to_frames(vq_time_sub(t, double_of(request.get(), MediaSchedulerTimeKey())), 1000.0);
    if (path) recent_playback::shared().drop_passed(path->_characters(), t);
  }
  const vq_sptr<zi_dict> descriptor =
      vq_dict_of({{zi_instance::kClassNameKey(), kDecoderClass()},
                  {kLoaderKey(), vq_sptr<zi_object>::borrow(this)},
                  {MediaVideoPreciseKey(), vq_value_of<uint32_t>({flag_of(request.get(), MediaVideoPreciseKey())})},
                  {MediaVideoSinglePictureKey(),
                   vq_value_of<uint32_t>({flag_of(request.get(), MediaVideoSinglePictureKey())})},
                  {MediaVideoSurfaceBackedKey(),
                   vq_value_of<uint32_t>({flag_of(request.get(), MediaVideoSurfaceBackedKey())})},
                  {MediaSchedulerKey(), scheduler},
                  {kDeltaKey(), vq_value_of<long long>({delta})},
                  {kFileKey(), vq_file_identity(path ? path->_characters() : nullptr)},
                  {kInitTimeKey(), vq_value_of<double>({t})}});
  return vq_query<zi_pbo_decoder>(zi_class::create_instance(descriptor));
}

// ---------------------------------------------------------------------------
// Decoder

zi_avf_decoder::zi_avf_decoder(const vq_sptr<zi_dict>& d) : zi_pbo_decoder(d) {
  const vq_sptr<zi_uniq> loader = d->value_as<zi_uniq>(zi_pbo_loader::kLoaderKey());
  const vq_sptr<zi_dict> loader_state = loader ? loader->_state() : vq_sptr<zi_dict>();
  const vq_sptr<zi_pbo_path_info> path_info =
      loader_state ? loader_state->value_as<zi_pbo_path_info>(zi_pbo_loader::kPathInfoKey()) : vq_sptr<zi_pbo_path_info>();
  path_string_ = path_info ? path_info->path() : vq_sptr<zi_string>();
  if (path_string_) path_ = path_string_->_characters();
  scheduler_ = d->value_as<zi_uniq>(MediaSchedulerKey());
  precise_ = flag_of(d.get(), MediaVideoPreciseKey());
  single_picture_ = !scheduler_ && flag_of(d.get(), MediaVideoSinglePictureKey());
  gpu_planes_ = flag_of(d.get(), MediaVideoSurfaceBackedKey()) != 0;
  init_time_ = double_of(d.get(), kInitTimeKey());
  ready_event_ = vq_event_create();
  const vq_sptr<zi_cond> token = ready_event_ ? ready_event_->_condition() : vq_sptr<zi_cond>();
  // A single picture is waited for at once: handing its opening to another
  // thread would only add the wait for that thread.
  if (single_picture_) {
    open();
    return;
  }
  if (scheduler_) {
    playback_decoders::shared().add(this);
    recent_playback::shared().enter(this);
  } else {
    recent_ring::shared().enter(this);
  }
  // The port keeps this decoder and the token until the opening has run.
  if (!open_port() || !open_port()->_post(&zi_avf_decoder::open_job, this, token.get())) finish({});
}

zi_avf_decoder::~zi_avf_decoder() {
  if (scheduler_) playback_decoders::shared().remove(this);
  if (stream_) stream_->post(std::make_unique<zi_avf_cmd>(nullptr, nullptr));
}

void zi_avf_decoder::end_playback() {
  vq_event_wait(ready_event_.get());  // the stream is made while opening
  if (!stream_) return;
  // Waited for: what the stream lets go is freed before the caller hands
  // memory back to the system.
  const vq_sptr<zi_event> stopped = vq_event_create();
  stream_->post(std::make_unique<zi_avf_cmd>(nullptr, stopped ? stopped->_condition() : vq_sptr<zi_cond>()));
  vq_event_wait(stopped.get());
}

void zi_avf_decoder::open_job(zi_object* decoder, zi_object*) { static_cast<zi_avf_decoder*>(decoder)->open(); }

void zi_avf_decoder::open() {
  std::vector<std::string> warnings;
  read_track(warnings);
  finish(warnings);
  opened_.store(true, std::memory_order_release);
}

void zi_avf_decoder::mark_used() { last_use_.store(++g_use_clock, std::memory_order_relaxed); }

void zi_avf_decoder::cool_down() {
  if (!opened_.load(std::memory_order_acquire)) return;
  std::unique_lock<std::mutex> guard(reader_mutex_, std::try_to_lock);
  if (!guard || !reader_) return;  // decoding now: not idle after all
  reader_->close_decoder();
  converter_.reset();
}

void zi_avf_decoder::read_track(std::vector<std::string>& warnings) {
  if (path_.empty()) return;
  reader_ = vq_movie::reader::open(
      path_, single_picture_ ? vq_movie::reader::purpose::single_picture : vq_movie::reader::purpose::frames);
  if (!reader_) {
    error_ = "unable to initialize movie";
    return;
  }
  AVFormatContext* format = reader_->format();
  AVStream* video = reader_->video();
  if (!video) {
    error_ = "no video track";
    return;
  }
  // A track without a time scale has no frame times: the demuxer's stand-in of 1
  // would play its first frame for ever.
  const vq_movie::video_track_atoms atoms = vq_movie::read_video_track_atoms(path_);
  if (atoms.has_time_scale && atoms.time_scale == 0) {
    error_ = "invalid time scale";
    return;
  }
  bool audio = false, subtitles = false;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    audio |= format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
    subtitles |= format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE;
  }
  types_ = audio ? (subtitles ? "audio, video, text" : "audio, video") : (subtitles ? "video, text" : "video");

  const AVCodecParameters* par = video->codecpar;
  // The transform as stored: a, b, c, d of the display matrix in 16.16.
  double transform[4] = {1, 0, 0, 1};
  size_t matrix_size = 0;
  if (const auto* m = reinterpret_cast<const int32_t*>(
          av_stream_get_side_data(video, AV_PKT_DATA_DISPLAYMATRIX, &matrix_size));
      m && matrix_size >= 9 * sizeof(int32_t)) {
    transform[0] = m[0] / 65536.0, transform[1] = m[1] / 65536.0;
    transform[2] = m[3] / 65536.0, transform[3] = m[4] / 65536.0;
  }
  const double tb = av_q2d(video->time_base);
  const double start = video->start_time != AV_NOPTS_VALUE ? double(video->start_time) * tb : 0.0;
  double duration = 0;
  if (video->duration != AV_NOPTS_VALUE)
    duration = double(video->duration) * tb;
  else if (format->duration != AV_NOPTS_VALUE)
    duration = double(format->duration) / AV_TIME_BASE;

  timecode_start_ = timecode_start(format);
  orientation_ = orientation_of(transform);

  if (par->width > 0 && uint32_t(par->width) <= kMaxSide && par->height > 0 && uint32_t(par->height) <= kMaxSide) {
    width_ = uint32_t(par->width);
    height_ = uint32_t(par->height);
  } else {
    error_ = "invalid frame size";
  }

  codec_ = fourcc_text(par->codec_tag);
  decodable_ = std::string(codec_->_characters()) != "drmi" && avcodec_find_decoder(par->codec_id) != nullptr;
  vq_movie::color_tags tags;
  size_t icc_size = 0;
  tags.icc = av_stream_get_side_data(video, AV_PKT_DATA_ICC_PROFILE, &icc_size);
  tags.icc_size = icc_size;
  tags.transfer = par->color_trc;
  tags.primaries = par->color_primaries;
  // The ProRes decoder calls every picture video range; only what a file states counts.
  const AVColorRange range = par->codec_id == AV_CODEC_ID_PRORES ? AVCOL_RANGE_UNSPECIFIED : par->color_range;
  tags.range = range;
  tags.has_gamma_atom = atoms.has_gamma;
  tags.gamma_atom = atoms.gamma;
  profile_ = vq_movie::color_profile(tags, warnings);
  if (!profile_) {
    profile_ = vq_sptr<zi_icc_profile>::borrow(vq_icc_profile_builtin(1));
    warnings.emplace_back("using default color profile");
  }
  // Profiles made from the tags expect video-range values as they are; ICC profiles full range.
  convert_ = {precise_ != 0, vq_movie::is_video_range(range) && !(tags.icc && tags.icc_size)};

  // Frame rate, normalised; an unusable one falls back to the current timescale.
  const double nominal = double(float(nominal_rate(atoms, video)));
  double r = snapped_rate(nominal);
  const double ts = vq_timescale_normalize(r);
  // The time base ceil(rate) x 1000 must fit 32 bits.
  if (!(r > 0) || !vq_timescale_is_valid(ts) || std::ceil(ts) * 1000.0 > double(INT32_MAX)) {
    frame_rate_ = timescale_;
    warnings.emplace_back("invalid frame rate");
  } else {
    frame_rate_ = r;
    timescale_ = vq_timescale_to_double(ts);
  }
  const int64_t fs = vq_time_to_frames(start, frame_rate_);
  const int64_t fe = vq_time_to_frames(start + duration, frame_rate_);
  rate_start_ = vq_time_from_frames(fs, frame_rate_);
  rate_end_ = vq_time_from_frames(fe, frame_rate_);
  range_start_ = vq_time_from_frames(fs, timescale_);
  range_end_ = vq_time_from_frames(fe, timescale_);
  time_base_ = int32_t(std::ceil(timescale_) * 1000.0);
  first_frame_time_ = vq_time_from_frames(frame_index(init_time_), frame_rate_);

  if (!width_ || !height_ || !decodable_) return;
  const uint64_t eight = vq_pixel_format(vq_type_uint8, 2, 0);
  // No GPU surfaces here: surface-backed requests get their precision's memory format.
  const uint64_t sixteen = vq_pixel_format(vq_type_uint16, 2, 1);
  buffer_format_ = precise_ ? sixteen : eight;
  if (!scheduler_) {
    mode_ = precise_ || single_picture_ ? mode::random_access : mode::generator;
    return;
  }
  mode_ = mode::playback;
  zi_avf_stream::settings s{path_,
                            {std::lrint(first_frame_time_ * time_base_), time_base_},
                            {std::lrint(rate_end_ * time_base_), time_base_},
                            convert_,
                            gpu_planes_ && !precise_,
                            width_,
                            height_,
                            std::move(reader_)};  // the stream reads on with the file opened here
  stream_ = vq_new<zi_avf_stream>(std::move(s));
  if (stream_ && !vq_movie_stream_starts_fail()) stream_->start();
}

void zi_avf_decoder::finish(const std::vector<std::string>& warnings) {
  std::vector<vq_sptr<zi_object>> warning_strings;
  for (const std::string& w : warnings) warning_strings.push_back(zi_string::create(w.c_str()));
  info_ = vq_dict_of({
      {MediaPathKey(), path_string_},
      {MediaTimeRangeKey(), vq_value_of<double>({range_start_, range_end_})},
      {MediaTypesKey(), text(types_)},
      {MediaErrorKey(), text(error_)},
      {MediaWarningsKey(), warning_strings.empty() ? vq_sptr<zi_object>() : vq_sptr<zi_object>(vq_array_from(warning_strings))},
      {MediaVideoBitsPerComponentKey(), vq_value_of<uint32_t>({8})},
      {MediaVideoBoundsKey(), vq_media_bounds_value(width_, height_)},
      {MediaVideoBufferFormatKey(), vq_value_of<unsigned long long>({buffer_format_})},
      {MediaVideoCodecKey(), codec_},
      {MediaVideoComponentsKey(), vq_value_of<uint32_t>({3})},
      {MediaVideoPreciseKey(), vq_value_of<uint32_t>({precise_})},
      {MediaVideoProfileKey(), profile_},
      {MediaVideoOrientationKey(), vq_value_of<uint32_t>({orientation_})},
      {MediaVideoOriginKey(), vq_value_of<int32_t>({0, 0})},
      {MediaVideoDimensionsKey(), vq_value_of<uint32_t>({width_, height_})},
      {MediaVideoTimeScaleKey(), vq_value_of<double>({timescale_})},
      {MediaTimecodeStartKey(), vq_value_of<double>({timecode_start_})},
      // Frames are always memory RGB here: saying "surface backed" would make
      // drawing read them as YCbCr.
      {MediaVideoSurfaceBackedKey(), vq_value_of<uint32_t>({0})},
  });
}

vq_sptr<zi_dict> zi_avf_decoder::_info() {
  vq_event_wait(ready_event_.get());
  return info_;
}

int64_t zi_avf_decoder::frame_index(double t) const {
  const int64_t first = vq_time_to_frames_floor(range_start_, timescale_);
  int64_t last = vq_time_to_frames_floor(range_end_, timescale_);
  if (range_end_ - vq_time_from_frames(last, timescale_) < 0.001) --last;
  last = std::max(last, first);
  return std::clamp(vq_time_to_frames(t, timescale_), first, last);
}

double zi_avf_decoder::quantised_time(double t) const { return vq_time_from_frames(frame_index(t), timescale_); }

vq_sptr<zi_dict> zi_avf_decoder::_frame_dict(const vq_sptr<zi_dict>& request) {
  vq_event_wait(ready_event_.get());
  return vq_dict_of({{MediaTimeKey(), vq_value_of<double>({quantised_time(double_of(request.get(), MediaTimeKey()))})}});
}

vq_sptr<zi_pbo> zi_avf_decoder::_frame(const vq_sptr<zi_dict>& frame_dict) {
  // An early request would see an empty track and make a frame 0 that later requests share.
  vq_event_wait(ready_event_.get());
  const double t = quantised_time(double_of(frame_dict.get(), MediaTimeKey()));
  return vq_query<zi_pbo>(zi_class::create_instance(vq_dict_of({{zi_instance::kClassNameKey(), kFrameClass()},
                                                                {kDecoderKey(), vq_sptr<zi_object>::borrow(this)},
                                                                {MediaTimeKey(), vq_value_of<double>({t})}})));
}

vq_movie::reader* zi_avf_decoder::random_access_reader() { return reader_.get(); }

bool zi_avf_decoder::passed(double t) const {
  if (!opened_.load(std::memory_order_acquire) || !stream_) return false;
  return quantised_time(t) < stream_->served_until() - 1e-9;
}

// ---------------------------------------------------------------------------
// Frame

zi_avf_frame::zi_avf_frame(const vq_sptr<zi_dict>& d)
    : _zi_pbo(d), decoder_(vq_query<zi_avf_decoder>(d->_value_for_key(kDecoderKey()))), buffer_(vq_pixbuf_empty) {
  event_ = vq_event_create();
  token_ = event_ ? event_->_condition() : vq_sptr<zi_cond>();
  if (!decoder_) {
    token_.reset();
    return;
  }
  vq_event_wait(decoder_->_event().get());  // the track's range and mode are known once opened
  const int64_t index = decoder_->frame_index(double_of(d.get(), MediaTimeKey()));
  const double tq = vq_time_from_frames(index, decoder_->frame_rate());
  requested_ = {std::lrint(tq * decoder_->time_base()), decoder_->time_base()};
  buffer_.format = decoder_->buffer_format();
  buffer_.width = decoder_->width();
  buffer_.height = decoder_->height();
  switch (decoder_->decoding_mode()) {
    case zi_avf_decoder::mode::none:
      // A decoder that failed to open says why in its own information.
      if (!decoder_->error()) fail("the movie's codec cannot be decoded");
      token_.reset();
      break;
    case zi_avf_decoder::mode::playback:
      if (decoder_->stream())
        decoder_->stream()->post(std::make_unique<zi_avf_cmd>(vq_sptr<zi_avf_frame>::borrow(this), token_));
      token_.reset();
      break;
    case zi_avf_decoder::mode::generator:
      // The pool keeps this frame and the token until the decoding has run.
      if (!vq_thread_pool_submit(&zi_avf_frame::decode_job, this, token_.get(), 0)) decode_random_access();
      token_.reset();
      break;
    case zi_avf_decoder::mode::random_access:
      decode_random_access();
      token_.reset();
      break;
  }
}

zi_avf_frame::~zi_avf_frame() {
  vq_pixel_pool::give(block_, block_size_);
}

void zi_avf_frame::decode_job(zi_object* frame, zi_object*) { static_cast<zi_avf_frame*>(frame)->decode_random_access(); }

void zi_avf_frame::decode_random_access() {
  decoder_->mark_used();
  std::lock_guard<std::mutex> guard(decoder_->reader_mutex());
  vq_movie::reader* reader = decoder_->random_access_reader();
  if (!reader) return fail("the movie could not be read");
  const AVFrame* decoded = reader->frame_at(requested_);
  if (!decoded) return fail(reader->failure());
  install(decoded, decoder_->random_access_converter(), decoder_->convert_options());
}

void zi_avf_frame::fail(std::string why) {
  error_ = std::move(why);
  failed_.store(true, std::memory_order_release);
}

bool zi_avf_frame::install(const AVFrame* decoded, vq_movie::converter& converter,
                           const vq_movie::convert_options& options) {
  const uint64_t row_bytes = vq_media_row_bytes(vq_pixel_format_bytes_per_pixel(buffer_.format), buffer_.width);
  const uint64_t size = row_bytes * buffer_.height;
  uint8_t* block = vq_pixel_pool::take(size);
  if (!block) {
    fail("no memory for the frame's pixels");
    return false;
  }
  if (!converter.convert(decoded, options, block, row_bytes, buffer_.width, buffer_.height)) {
    vq_pixel_pool::give(block, size);
    fail("the decoded frame could not be converted");
    return false;
  }
  block_ = block;
  block_size_ = size;
  buffer_.data = block;
  buffer_.row_bytes = row_bytes;
  return true;
}

bool zi_avf_frame::keep_planes(const AVFrame* decoded, const vq_movie::convert_options& options) {
  // A picture of another size than the track's is scaled on the CPU.
  if (options.sixteen_bit || decoded->width != int(buffer_.width) || decoded->height != int(buffer_.height))
    return false;
  // A reference to the decoder's buffers, not a copy.
  vq_movie::frame_ptr kept(av_frame_clone(decoded));
  if (!kept || !vq_movie::describe_planes(kept.get(), options.keep_video_range, &planes_)) return false;
  kept_ = std::move(kept);
  kept_options_ = options;
  return true;
}

bool zi_avf_frame::ycbcr_planes(vq_ycbcr::planes* out) {
  vq_event_wait(event_.get());
  if (!kept_) return false;
  *out = planes_;
  return true;
}

void zi_avf_frame::convert_kept_planes() {
  // Each asking thread keeps its own scaler.
  thread_local vq_movie::converter converter;
  install(kept_.get(), converter, kept_options_);
}

vq_pixbuf zi_avf_frame::_buffer() {
  vq_event_wait(event_.get());
  if (kept_) std::call_once(converted_, [this] { convert_kept_planes(); });
  return buffer_;
}

vq_sptr<zi_dict> zi_avf_frame::_info() {
  const vq_sptr<zi_dict> info = decoder_ ? decoder_->_info() : vq_sptr<zi_dict>();
  if (!info || !failed_.load(std::memory_order_acquire)) return info;
  return info->_merge(vq_dict_of({{MediaErrorKey(), text(error_.c_str())}}));
}

vq_sptr<zi_event> zi_avf_frame::_info_event() { return decoder_ ? decoder_->_event() : vq_sptr<zi_event>(); }

// ---------------------------------------------------------------------------
// Registration

namespace {

[[maybe_unused]] const bool kMovieClassesDeclared = [] {
  vq_uniq_declare<zi_avf_decoder>("zi_avf_decoder");
  // The engine registers the loader by extension (vq_media_module.cpp).
  vq_uniq_declare<zi_avf_loader>("zi_avf_loader");
  vq_uniq_declare<zi_avf_frame>("zi_avf_frame");
  return true;
}();

}  // namespace
