// Audio files as media: the probed file (one per path), the loader registered
// for the audio extensions, the decoder (one per loader and audio format) and
// the sample buffer of one time range, read on the audio decode port.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "vq_audio_reader.h"
#include "vq_file_identity.h"
#include "vqbase/vq_audio.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_pbo_loader.h"
#include "vqbase/vq_time.h"

namespace {

const vq_sptr<zi_string>& path_key() { VQ_KEY_STRING("path"); }
const vq_sptr<zi_string>& file_key() { VQ_KEY_STRING("file"); }
const vq_sptr<zi_string>& decoder_key() { VQ_KEY_STRING("decoder"); }
const vq_sptr<zi_string>& audiofile_class() { VQ_KEY_STRING("zi_audiofile"); }
const vq_sptr<zi_string>& decoder_class() { VQ_KEY_STRING("zi_audio_decoder"); }
const vq_sptr<zi_string>& frame_class() { VQ_KEY_STRING("zi_audio_frame"); }

// Frames of the read-ahead chunk; shorter requests are served from it.
constexpr int64_t kChunkFrames = 65536;
// VQ_AUDIO_READ_AHEAD_FRAMES (256 to 1048576) overrides it: fuzzing reaches
// both paths with small blocks that the allocator reuses.
int64_t read_ahead_frames() {
  static const int64_t frames = [] {
    const char* set = std::getenv("VQ_AUDIO_READ_AHEAD_FRAMES");
    const long n = set ? std::atol(set) : 0;
    return n >= 256 && n <= 1048576 ? int64_t(n) : kChunkFrames;
  }();
  return frames;
}
constexpr uint64_t kFrameBytes = 8;  // 32-bit float stereo

const vq_sptr<zi_string>* audio_keys[] = {&MediaAudioComponentsKey(), &MediaAudioBitsPerComponentKey(),
                                          &MediaAudioTimeScaleKey(), &MediaAudioCodecKey(),
                                          &MediaAudioFloatingPointKey()};

vq_sptr<zi_value> u32(uint32_t v) { return vq_value_of<uint32_t>({v}); }
vq_sptr<zi_value> f64(double v) { return vq_value_of<double>({v}); }

// One audio file (a path and the file's identity), probed once while any decoder holds it.
class zi_audiofile final : public zu_uniq<zi_audiofile> {
 public:
  static constexpr vq_v2lu kId{0x7d2e91c04b6a8f35ull, 0x0c5b3e7a9d14f862ull};
  explicit zi_audiofile(const vq_sptr<zi_dict>& d) : zu_uniq(d), path_(d->value_as<zi_string>(path_key())) {
    probe_ = vq_audio::probe_file(path_ ? path_->_characters() : "", &spare_);
  }
  const std::shared_ptr<const vq_audio::probe>& probe() const { return probe_; }
  // The file as the probe left it open, to the first decoder that asks: the
  // one that made this object, right after, so it is not held open for long.
  vq_audio::open_file take_spare() {
    const std::lock_guard<std::mutex> lock(spare_mutex_);
    return std::move(spare_);
  }

 private:
  vq_sptr<zi_string> path_;
  std::shared_ptr<const vq_audio::probe> probe_;
  std::mutex spare_mutex_;
  vq_audio::open_file spare_;
};

class zi_audio_decoder final : public zi_pbo_decoder {
 public:
  static constexpr vq_v2lu kId{0x3f8b6d21e9c4a705ull, 0xb61e0d93f2a57c48ull};

  explicit zi_audio_decoder(const vq_sptr<zi_dict>& d);
  ~zi_audio_decoder() override = default;

  vq_sptr<zi_event> _event() override { return ready_; }
  vq_sptr<zi_dict> _info() override {
    vq_event_wait(ready_.get());
    return info_;
  }
  vq_sptr<zi_pbo> _frame(const vq_sptr<zi_dict>& frame_dict) override;
  vq_sptr<zi_dict> _frame_dict(const vq_sptr<zi_dict>& request) override {
    // The buffers are always float stereo at the requested rate: no need to wait.
    const vq_sptr<zi_dict> format = delivered_format();
    return request ? request->_merge(format) : format;
  }
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_audio_decoder, zi_pbo_decoder>(this, id); }

  double rate() const { return rate_; }
  std::string path() const { return path_ ? path_->_characters() : std::string(); }
  // On the decode port: fills count frames from file frame start into out,
  // silence where the file has none.
  void read(int64_t start, int64_t count, float* out);

 private:
  static void open_job(zi_object* self, zi_object*) { static_cast<zi_audio_decoder*>(self)->open(); }
  void open();
  vq_sptr<zi_dict> delivered_format() const {
    return vq_dict_of({{MediaAudioComponentsKey(), u32(2)},
                       {MediaAudioBitsPerComponentKey(), u32(32)},
                       {MediaAudioTimeScaleKey(), f64(rate_)},
                       {MediaAudioCodecKey(), zi_string::create("lpcm")},
                       {MediaAudioFloatingPointKey(), u32(1)}});
  }

  vq_sptr<zi_string> path_;
  vq_sptr<zi_value> file_identity_;
  double rate_ = 0;
  vq_sptr<zi_dict> info_;
  vq_sptr<zi_event> ready_;
  vq_sptr<zi_audiofile> file_;
  std::unique_ptr<vq_audio::reader> reader_;
  // Read state, touched only on the single decode thread. The chunk is made
  // for the first short read: long reads go straight to their block.
  std::unique_ptr<float[]> chunk_;
  int64_t chunk_frames_ = 0;
  int64_t chunk_index_ = 0, chunk_available_ = 0;
  int64_t delivered_ = 0;
};

// The samples of one time range of a decoder, read when first waited for.
class zi_audio_frame final : public _zi_pbo {
 public:
  static constexpr vq_v2lu kId{0x95c07e3d1a2b4f68ull, 0x4e8d2c6b0f71a39dull};

  explicit zi_audio_frame(const vq_sptr<zi_dict>& d) : _zi_pbo(d), decoder_(d->value_as<zi_audio_decoder>(decoder_key())) {
    double range[2];
    zi_value::copy_values(d->value_as<zi_value>(MediaTimeRangeKey()).get(), vq_type_float64, 0, range, 2);
    const double rate = decoder_ ? decoder_->rate() : 0.0;
    start_ = vq_time_to_frames(range[0], rate);
    const int64_t width = vq_time_to_frames(range[1], rate);
    desc_ = {nullptr, 0, vq_audio_buffer_format(), 0, 0, width > 0 ? uint32_t(width) : 0, 1};
    desc_.row_bytes = kFrameBytes * desc_.width;
    if (!decoder_ || !desc_.width) return;
    vq_event_wait(decoder_->_event().get());
    // The read job holds only a weak reference: the frame's owners decide its life.
    read_ = vq_audio_post(vq_audio_port_kind::decode, &zi_audio_frame::read_job, decoder_.get(), _weak().get());
  }
  ~zi_audio_frame() override { __vq_dealloc(desc_.data, desc_.row_bytes); }

  vq_sptr<zi_event> _event() override { return read_; }
  vq_pixbuf _buffer() override {
    vq_event_wait(read_.get());
    return desc_;
  }
  vq_sptr<zi_dict> _info() override { return decoder_ ? decoder_->_info() : nullptr; }
  vq_sptr<zi_event> _info_event() override { return decoder_ ? decoder_->_event() : nullptr; }
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_audio_frame, _zi_pbo>(this, id); }

 private:
  static void read_job(zi_object* decoder, zi_object* weak) {
    const vq_sptr<zi_object> strong = weak ? static_cast<zi_weak*>(weak)->_lock() : nullptr;
    auto* frame = static_cast<zi_audio_frame*>(strong.get());
    if (frame) frame->fill(static_cast<zi_audio_decoder*>(decoder));
  }

  void fill(zi_audio_decoder* decoder) {
    auto* block = static_cast<uint8_t*>(__vq_alloc(desc_.row_bytes));
    if (!block) return;
    decoder->read(start_, desc_.width, reinterpret_cast<float*>(block));
    desc_.data = block;
  }

  vq_sptr<zi_audio_decoder> decoder_;
  int64_t start_ = 0;
  vq_pixbuf desc_;
  vq_sptr<zi_event> read_;
};

// The last eight decoders stay alive (with their open files) after their users let go.
struct recent_decoders {
  std::mutex lock;
  vq_sptr<zi_audio_decoder> slots[8];
  uint32_t next = 0;

  static recent_decoders& shared() {
    static recent_decoders* const ring = new recent_decoders;  // lives for the whole process
    return *ring;
  }
  // The decoder evicted is released outside the lock.
  void keep(zi_audio_decoder* decoder) {
    vq_sptr<zi_audio_decoder> evicted = vq_sptr<zi_audio_decoder>::borrow(decoder);
    {
      std::lock_guard<std::mutex> guard(lock);
      slots[next].swap(evicted);
      next = (next + 1) % std::size(slots);
    }
  }
  void drop(const std::string& path) {
    std::vector<vq_sptr<zi_audio_decoder>> dropped;
    std::lock_guard<std::mutex> guard(lock);
    for (vq_sptr<zi_audio_decoder>& slot : slots)
      if (slot && slot->path() == path) dropped.push_back(std::move(slot));
  }
};

[[maybe_unused]] const bool kForgetsPaths = [] {
  vq_file_identity_on_forget([](const std::string& path) { recent_decoders::shared().drop(path); });
  return true;
}();

zi_audio_decoder::zi_audio_decoder(const vq_sptr<zi_dict>& d) : zi_pbo_decoder(d) {
  const vq_sptr<zi_pbo_loader> loader = d->value_as<zi_pbo_loader>(zi_pbo_loader::kLoaderKey());
  const vq_sptr<zi_dict> loader_state = loader ? loader->_state() : nullptr;
  const vq_sptr<zi_pbo_path_info> where =
      loader_state ? loader_state->value_as<zi_pbo_path_info>(zi_pbo_loader::kPathInfoKey()) : nullptr;
  if (where) path_ = where->path();
  file_identity_ = d->value_as<zi_value>(file_key());
  if (const vq_sptr<zi_value> rate = d->value_as<zi_value>(MediaAudioTimeScaleKey())) rate_ = rate->element_as<double>(0);
  ready_ = vq_audio_post(vq_audio_port_kind::open, &zi_audio_decoder::open_job, this, nullptr);
  recent_decoders::shared().keep(this);
}

void zi_audio_decoder::open() {
  const vq_sptr<zi_dict> d = _state();
  file_ = vq_query<zi_audiofile>(zi_class::create_instance(
      vq_dict_of({{zi_instance::kClassNameKey(), audiofile_class()}, {path_key(), path_}, {file_key(), file_identity_}})));
  const std::shared_ptr<const vq_audio::probe> probe = file_ ? file_->probe() : nullptr;
  vq_audio::open_file opened = file_ ? file_->take_spare() : vq_audio::open_file();
  vq_sptr<zi_dict> info = vq_dict_of({});
  if (probe && probe->opened) info = vq_dict_of({{MediaPathKey(), path_}});
  const vq_audio::probe empty;
  const vq_audio::probe& p = probe ? *probe : empty;
  info = info->_merge(vq_dict_of({{MediaAudioTimeScaleKey(), f64(p.rate)},
                                  {MediaAudioComponentsKey(), u32(p.channels)},
                                  {MediaAudioBitsPerComponentKey(), u32(p.bits)},
                                  {MediaAudioCodecKey(), zi_string::create(p.codec.c_str())},
                                  {MediaAudioFloatingPointKey(), u32(p.is_float ? 1 : 0)}}));
  if (!p.opened) {
    info_ = info->_merge(vq_dict_of({{MediaErrorKey(), zi_string::create(p.error.c_str())}}));
    return;
  }
  info = info->_merge(vq_dict_of({{MediaTimeRangeKey(), vq_value_of<double>({0.0, double(p.frames) / p.rate})}}));
  // A client format only for a complete request of linear PCM.
  bool complete = true;
  for (const vq_sptr<zi_string>* key : audio_keys) complete = complete && d->_value_for_key(*key);
  const vq_sptr<zi_string> codec = d->value_as<zi_string>(MediaAudioCodecKey());
  const vq_sptr<zi_string> lpcm = zi_string::create("lpcm");
  if (!complete || !codec || zi_string::compare(codec.get(), lpcm.get()) != 0) {
    info_ = info;
    return;
  }
  auto reader = std::make_unique<vq_audio::reader>(path_->_characters(), probe, rate_, std::move(opened));
  if (reader->ok()) {
    reader_ = std::move(reader);
    info = info->_merge(delivered_format()->_merge(
        vq_dict_of({{MediaVideoBufferFormatKey(), vq_value_of<uint64_t>({vq_audio_buffer_format()})}})));
  }
  info_ = info;
}

vq_sptr<zi_pbo> zi_audio_decoder::_frame(const vq_sptr<zi_dict>& frame_dict) {
  double range[2] = {0, 0};
  if (frame_dict)
    zi_value::copy_values(frame_dict->value_as<zi_value>(MediaTimeRangeKey()).get(), vq_type_float64, 0, range, 2);
  return vq_query<zi_pbo>(zi_class::create_instance(
      vq_dict_of({{zi_instance::kClassNameKey(), frame_class()},
                  {decoder_key(), vq_sptr<zi_object>::borrow(this)},
                  {MediaTimeRangeKey(), vq_value_of<double>({range[0], range[1]})}})));
}

void zi_audio_decoder::read(int64_t start, int64_t count, float* out) {
  if (count <= 0) return;
  auto silence = [](float* at, int64_t frames) { std::memset(at, 0, size_t(frames) * kFrameBytes); };
  if (!reader_ || start + count <= 0) return silence(out, count);
  if (start < 0) {
    // Before the file's start is silence.
    silence(out, -start);
    out += 2 * -start;
    count += start;
    start = 0;
  }
  if (delivered_ != start) {
    delivered_ = start;
    chunk_available_ = 0;
    reader_->seek(start);
  }
  auto take_from_chunk = [&](int64_t n) {
    if (n <= 0) return;
    std::memcpy(out, chunk_.get() + 2 * chunk_index_, size_t(n) * kFrameBytes);
    out += 2 * n;
    chunk_index_ += n;
    chunk_available_ -= n;
    delivered_ += n;
    count -= n;
  };
  // The reader stands chunk_available_ frames ahead: hand those out first.
  take_from_chunk(std::min(count, chunk_available_));
  if (count == 0) return;
  if (count >= read_ahead_frames()) {
    const int64_t got = reader_->read(out, count);
    delivered_ += got;
    // Past the end of the file.
    return silence(out + 2 * got, count - got);
  }
  if (!chunk_) {
    // A file shorter than the read-ahead never fills more of it.
    chunk_frames_ = std::clamp<int64_t>(reader_->length(), 1, read_ahead_frames());
    chunk_.reset(new (std::nothrow) float[size_t(chunk_frames_) * 2]);
  }
  if (!chunk_) return silence(out, count);
  chunk_index_ = 0;
  chunk_available_ = reader_->read(chunk_.get(), chunk_frames_);
  take_from_chunk(std::min(count, chunk_available_));
  silence(out, count);
}

// Audio files by extension.
class zi_audio_loader final : public zi_pbo_loader {
 public:
  static constexpr vq_v2lu kId{0xe03a7c5b92d64f18ull, 0x6a1f4b8e0c37d295ull};
  explicit zi_audio_loader(const vq_sptr<zi_dict>& d)
      : zi_pbo_loader(d), path_info_(d->value_as<zi_pbo_path_info>(kPathInfoKey())) {}

  vq_sptr<zi_pbo_decoder> _decoder(const vq_sptr<zi_dict>& request) override {
    const vq_sptr<zi_string>& cls = decoder_class();
    auto value = [&](const vq_sptr<zi_string>& key) { return request ? request->_value_for_key(key) : nullptr; };
    const vq_sptr<zi_string> path = path_info_ ? path_info_->path() : nullptr;
    return vq_query<zi_pbo_decoder>(zi_class::create_instance(
        vq_dict_of({{zi_instance::kClassNameKey(), cls},
                    {zi_pbo_loader::kLoaderKey(), vq_sptr<zi_object>::borrow(this)},
                    {MediaAudioComponentsKey(), value(MediaAudioComponentsKey())},
                    {MediaAudioBitsPerComponentKey(), value(MediaAudioBitsPerComponentKey())},
                    {MediaAudioTimeScaleKey(), value(MediaAudioTimeScaleKey())},
                    {MediaAudioCodecKey(), value(MediaAudioCodecKey())},
                    {MediaAudioFloatingPointKey(), value(MediaAudioFloatingPointKey())},
                    {file_key(), vq_file_identity(path ? path->_characters() : nullptr)}})));
  }
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_audio_loader, zi_pbo_loader>(this, id); }

 private:
  vq_sptr<zi_pbo_path_info> path_info_;
};

[[maybe_unused]] zi_factory* const kFileFactory = vq_uniq_declare<zi_audiofile>("zi_audiofile");
[[maybe_unused]] zi_factory* const kDecoderFactory = vq_uniq_declare<zi_audio_decoder>("zi_audio_decoder");
[[maybe_unused]] zi_factory* const kLoaderFactory = vq_uniq_declare<zi_audio_loader>("zi_audio_loader");
[[maybe_unused]] zi_factory* const kFrameFactory = vq_uniq_declare<zi_audio_frame>("zi_audio_frame");

}  // namespace
