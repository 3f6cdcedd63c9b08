/*
 * Registers fake video and audio loaders whose decoders and frames need no real media, and counts
 * their work so tests can check it. A loader makes a decoder, which opens on the thread pool and
 * publishes its information; asking it for a frame gives an object that decodes on the pool when
 * first asked for its event or buffer. Objects find each other through the dictionaries passed to
 * create_instance. Behaviour depends on the loader's class name and on the path.
 */
#include "media_test_loaders.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_thread.h"

namespace media_test_loaders {

// Atomic because open and decode jobs add to them from pool threads. Nothing here resets them, so
// compare differences.
std::atomic<int> opens{0};
std::atomic<int> frames_made{0};
std::atomic<int> decodes{0};

const vq_sptr<zi_string>& kLoaderClassKey() { VQ_KEY_STRING("test_loader_class"); }

namespace {

constexpr double kRate = 10.0;
constexpr uint32_t kWidth = 8, kHeight = 4;

const vq_sptr<zi_string>& kDecoderKey() { VQ_KEY_STRING("decoder"); }
const vq_sptr<zi_string>& kFrameDictKey() { VQ_KEY_STRING("frame_dict"); }

vq_sptr<zi_string> text(const char* s) { return zi_string::create(s); }

// Registered under two names; the decoder reads the name to tell audio from video.
class test_loader final : public zi_pbo_loader {
 public:
  explicit test_loader(const vq_sptr<zi_dict>& d) : zi_pbo_loader(d) {}
  vq_sptr<zi_pbo_decoder> _decoder(const vq_sptr<zi_dict>&) override {
    return vq_query<zi_pbo_decoder>(zi_class::create_instance(
        vq_dict_of({{zi_instance::kClassNameKey(), text("vq_test_decoder")}, {kLoaderKey(), vq_sptr<zi_object>::borrow(this)}})));
  }
};

class test_decoder final : public zi_pbo_decoder {
 public:
  explicit test_decoder(const vq_sptr<zi_dict>& d) : zi_pbo_decoder(d) {
    const vq_sptr<zi_uniq> loader = d->value_as<zi_uniq>(zi_pbo_loader::kLoaderKey());
    const vq_sptr<zi_dict> loader_state = loader ? loader->_state() : vq_sptr<zi_dict>();
    loader_class_ = loader_state->value_as<zi_string>(zi_instance::kClassNameKey());
    const vq_sptr<zi_pbo_path_info> path_info = loader_state->value_as<zi_pbo_path_info>(zi_pbo_loader::kPathInfoKey());
    path_ = path_info->path();
    audio_ = std::strcmp(loader_class_->_characters(), "vq_test_audio_loader") == 0;
    // A path containing "broken" makes the opening report an error and frames come back null.
    broken_ = std::strstr(path_->_characters(), "broken") != nullptr;
    open_event_ = vq_event_create();
    const vq_sptr<zi_cond> condition = open_event_->_condition();
    // Submitted last, since the job may start at once on another thread and reads the fields set
    // above. The event's condition goes along, and _info and _event depend on it to learn that
    // opening has ended.
    vq_thread_pool_submit(&test_decoder::open_job, this, condition.get(), 0);
  }

  vq_sptr<zi_event> _event() override { return open_event_->_pending() ? open_event_ : vq_sptr<zi_event>(); }
  vq_sptr<zi_dict> _info() override {
    // The job writes info_ on a pool thread, so it may be read only after this wait.
    vq_event_wait(open_event_.get());
    return info_;
  }
  vq_sptr<zi_dict> _frame_dict(const vq_sptr<zi_dict>& request) override {
    const vq_sptr<zi_value> time = request->value_as<zi_value>(MediaTimeKey());
    const double t = time ? time->element_as<double>(0) : 0.0;
    // Rounds down to the frame grid so that requests within one frame get the same contents: at 10
    // frames per second 0.37 becomes 0.3. A request without a time gives 0.
    return vq_dict_of({{MediaTimeKey(), vq_value_of<double>({std::floor(t * kRate) / kRate})}});
  }
  vq_sptr<zi_pbo> _frame(const vq_sptr<zi_dict>& frame_dict) override {
    if (broken_) return {};
    ++frames_made;
    return vq_query<zi_pbo>(zi_class::create_instance(vq_dict_of({{zi_instance::kClassNameKey(), text("vq_test_frame")},
                                                                   {kDecoderKey(), vq_sptr<zi_object>::borrow(this)},
                                                                   {kFrameDictKey(), frame_dict}})));
  }

 private:
  static void open_job(zi_object* self, zi_object*) { static_cast<test_decoder*>(self)->open(); }

  void open() {
    ++opens;
    if (broken_) {
      info_ = vq_dict_of({{MediaPathKey(), path_}, {MediaErrorKey(), text("cannot decode")}, {kLoaderClassKey(), loader_class_}});
    } else if (audio_) {
      info_ = vq_dict_of({{MediaPathKey(), path_},
                          {MediaTimeRangeKey(), vq_value_of<double>({0.0, 2.0})},
                          {MediaAudioTimeScaleKey(), vq_value_of<double>({48000.0})},
                          {MediaAudioComponentsKey(), vq_value_of<uint32_t>({2})},
                          {MediaAudioBitsPerComponentKey(), vq_value_of<uint32_t>({32})},
                          {MediaAudioFloatingPointKey(), vq_value_of<uint32_t>({1})},
                          {MediaAudioCodecKey(), text("lpcm")},
                          {kLoaderClassKey(), loader_class_}});
    } else {
      info_ = vq_dict_of({{MediaPathKey(), path_},
                          {MediaTimeRangeKey(), vq_value_of<double>({0.1, 2.0})},
                          {MediaTypesKey(), text("video")},
                          {MediaVideoTimeScaleKey(), vq_value_of<double>({kRate})},
                          {MediaVideoDimensionsKey(), vq_value_of<uint32_t>({kWidth, kHeight})},
                          {kLoaderClassKey(), loader_class_}});
    }
  }

  vq_sptr<zi_string> loader_class_;
  vq_sptr<zi_string> path_;
  bool audio_ = false;
  bool broken_ = false;
  vq_sptr<zi_event> open_event_;
  vq_sptr<zi_dict> info_;
};

class test_frame final : public _zi_pbo {
 public:
  explicit test_frame(const vq_sptr<zi_dict>& d)
      : _zi_pbo(d), decoder_(d->value_as<zi_pbo_decoder>(kDecoderKey())), frame_dict_(d->value_as<zi_dict>(kFrameDictKey())) {}

  vq_sptr<zi_event> _event() override {
    // Decoding starts at the first request and only once, even when several threads ask together;
    // they share one event.
    std::call_once(started_, [this] {
      event_ = vq_event_create();
      const vq_sptr<zi_cond> condition = event_->_condition();
      vq_thread_pool_submit(&test_frame::decode_job, this, condition.get(), 0);
    });
    return event_;
  }
  vq_pixbuf _buffer() override {
    // Going through _event() starts the decoding if nobody has yet. The returned pointer is to
    // this object's own memory, valid only while the frame lives.
    vq_event_wait(_event().get());
    return {pixels_, kWidth * 4, vq_pixel_format(vq_type_uint8, 2, 0), 0, 0, kWidth, kHeight};
  }
  vq_sptr<zi_dict> _info() override {
    // Waits for the decoder's opening but does not start decoding this frame.
    return decoder_->_info()->_merge(vq_pbo_geometry_info({vq_pixel_format(vq_type_uint8, 2, 0), {0, 0}, {kWidth, kHeight}}));
  }

 private:
  static void decode_job(zi_object* self, zi_object*) { static_cast<test_frame*>(self)->decode(); }
  void decode() {
    ++decodes;
    const double time = frame_dict_->value_as<zi_value>(MediaTimeKey())->element_as<double>(0);
    // Every byte holds the frame index, so 0.3 seconds fills the buffer with 3. Rounding undoes
    // small errors in the time, and memset keeps the low byte, so index 256 would look like 0.
    std::memset(pixels_, int(std::lround(time * kRate)), sizeof pixels_);
  }

  vq_sptr<zi_pbo_decoder> decoder_;
  vq_sptr<zi_dict> frame_dict_;
  std::once_flag started_;
  vq_sptr<zi_event> event_;
  uint8_t pixels_[kWidth * kHeight * 4] = {};
};

vq_sptr<zi_array> extensions(const char* a, const char* b = nullptr) {
  const vq_sptr<zi_object> first = text(a), second = b ? vq_sptr<zi_object>(text(b)) : vq_sptr<zi_object>();
  // The list ends at the first null pointer, so a missing b ends it after one entry.
  return zi_array::create_list(&first, b ? &second : nullptr, nullptr);
}

}  // namespace

void install() {
  static std::once_flag once;
  // Repeated calls do nothing more. The classes are declared before their names are registered,
  // and the extension vqm belongs to both media types.
  std::call_once(once, [] {
    vq_uniq_declare<test_loader>("vq_test_video_loader");
    vq_uniq_declare<test_loader>("vq_test_audio_loader");
    vq_uniq_declare<test_decoder>("vq_test_decoder");
    vq_uniq_declare<test_frame>("vq_test_frame");
    zi_pbo_loader::register_class(nullptr, MediaTypeVideo(), text("vq_test_video_loader"), extensions("vqv", "vqm"));
    zi_pbo_loader::register_class(nullptr, MediaTypeAudio(), text("vq_test_audio_loader"), extensions("vqa", "vqm"));
  });
}

}  // namespace media_test_loaders
