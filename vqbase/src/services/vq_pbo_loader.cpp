// The loader registry, path information, media opening and the lazily decoded media buffer.
#include "vqbase/vq_pbo_loader.h"

#include <cctype>
#include <cstring>
#include <mutex>

#include "vq_once.h"
#include "vqbase/vq_ycbcr_planes.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media_keys.h"

namespace {

// Extensions this long or longer are never looked up.
constexpr size_t kMaxExtension = 16;

const vq_sptr<zi_string>& kDecoderKey() { VQ_KEY_STRING("decoder"); }
const vq_sptr<zi_string>& kFrameDictKey() { VQ_KEY_STRING("frame_dict"); }
const vq_sptr<zi_string>& kPathInfoClass() { VQ_KEY_STRING("zi_pbo_path_info"); }
const vq_sptr<zi_string>& kFileClass() { VQ_KEY_STRING("zi_pbo_file"); }

// {media type -> {extension -> loader class name}}, replaced whole on every
// registration so that a reader never sees a half-built table.
struct registry {
  std::mutex lock;
  vq_sptr<zi_dict> table;

  static registry& shared() {
    static registry* const instance = new registry;  // lives for the whole process
    return *instance;
  }

  vq_sptr<zi_string> find(const vq_sptr<zi_string>& media_type, const vq_sptr<zi_string>& extension) {
    std::lock_guard<std::mutex> guard(lock);
    if (!table) return {};
    const vq_sptr<zi_dict> by_extension = table->value_as<zi_dict>(media_type);
    return by_extension ? by_extension->value_as<zi_string>(extension) : vq_sptr<zi_string>();
  }
};

// The lower-cased text after the last "." of the path's last component; null
// when there is none or it is too long to be registered.
vq_sptr<zi_string> extension_of(const zi_string* path) {
  if (!path) return {};
  const char* text = path->_characters();
  const char* slash = std::strrchr(text, '/');
  const char* dot = std::strrchr(slash ? slash : text, '.');
  if (!dot) return {};
  char lower[kMaxExtension];
  size_t n = 0;
  for (const char* c = dot + 1; *c; ++c) {
    if (n + 1 == kMaxExtension) return {};
    lower[n++] = char(std::tolower(static_cast<unsigned char>(*c)));
  }
  return zi_string::create(lower, n);
}

}  // namespace

const vq_sptr<zi_string>& zi_pbo_loader::kPathInfoKey() { VQ_KEY_STRING("path_info"); }
const vq_sptr<zi_string>& zi_pbo_loader::kLoaderKey() { VQ_KEY_STRING("loader"); }

void zi_pbo_loader::register_class(vq_sptr<zi_dict>* out, const vq_sptr<zi_string>& media_type,
                                   const vq_sptr<zi_string>& class_name, const vq_sptr<zi_array>& extensions) {
  if (out) out->reset();
  if (!media_type) return;
  vq_sptr<zi_dict> added;
  if (class_name && extensions) {
    for (uint64_t i = 0; i < extensions->_count(); ++i) {
      const vq_sptr<zi_string> extension = vq_query<zi_string>(extensions->_element(i));
      if (!extension) continue;
      const vq_sptr<zi_dict> entry = vq_dict_of({{extension, class_name}});
      added = added ? added->_merge(entry) : entry;
    }
  }
  if (!added) return;
  registry& r = registry::shared();
  {
    std::lock_guard<std::mutex> guard(r.lock);
    const vq_sptr<zi_dict> old = r.table ? r.table->value_as<zi_dict>(media_type) : vq_sptr<zi_dict>();
    const vq_sptr<zi_dict> entry = vq_dict_of({{media_type, old ? old->_merge(added) : added}});
    r.table = r.table ? r.table->_merge(entry) : entry;
  }
  if (out) *out = added;
}

zi_pbo_path_info::zi_pbo_path_info(const vq_sptr<zi_dict>& descriptor)
    : zi_uniq(descriptor), path_(descriptor->value_as<zi_string>(MediaPathKey())) {
  vq_sptr<zi_string> media_type = descriptor->value_as<zi_string>(MediaTypesKey());
  if (!media_type) media_type = MediaTypeVideo();
  if (const vq_sptr<zi_string> extension = extension_of(path_.get()))
    loader_class_ = registry::shared().find(media_type, extension);
}

namespace {

// The buffer of one frame of one decoder, made when first asked for.
class zi_pbo_file final : public _zi_pbo, public vq_ycbcr::source {
 public:
  explicit zi_pbo_file(const vq_sptr<zi_dict>& d)
      : _zi_pbo(d),
        decoder_(d->value_as<zi_pbo_decoder>(kDecoderKey())),
        frame_dict_(d->value_as<zi_dict>(kFrameDictKey())),
        open_event_(decoder_ ? decoder_->_event() : vq_sptr<zi_event>()) {}

  vq_sptr<zi_event> _event() override {
    vq_event_wait(open_event_.get());
    vq_once_start(state_, [this] {
      frame_ = decoder_ ? decoder_->_frame(frame_dict_) : vq_sptr<zi_pbo>();
      frame_event_ = frame_ ? frame_->_event() : vq_sptr<zi_event>();
    });
    return frame_event_;
  }

  vq_pixbuf _buffer() override {
    vq_event_wait(_event().get());
    return frame_ ? frame_->_buffer() : vq_pixbuf_empty;
  }

  // Once the frame is made, its information: a frame that came back empty adds
  // why to the decoder's.
  vq_sptr<zi_dict> _info() override {
    if (state_.load(std::memory_order_acquire) == 1 && frame_) return frame_->_info();
    return decoder_ ? decoder_->_info() : vq_sptr<zi_dict>();
  }
  vq_sptr<zi_event> _info_event() override { return open_event_; }

  // The frame's planes, when it kept them.
  bool ycbcr_planes(vq_ycbcr::planes* out) override {
    vq_event_wait(_event().get());
    auto* planar = dynamic_cast<vq_ycbcr::source*>(frame_.get());
    return planar && planar->ycbcr_planes(out);
  }

  // Answered without making the frame.
  bool _surface_backed() override {
    auto* frame = made_frame();
    return frame && frame->_surface_backed();
  }
  void* _surface() override {
    auto* frame = made_frame();
    return frame ? frame->_surface() : nullptr;
  }

 private:
  _zi_pbo* made_frame() {
    if (state_.load(std::memory_order_acquire) != 1) return nullptr;
    return dynamic_cast<_zi_pbo*>(frame_.get());
  }

  vq_sptr<zi_pbo_decoder> decoder_;
  vq_sptr<zi_dict> frame_dict_;
  vq_sptr<zi_event> open_event_;
  vq_sptr<zi_event> frame_event_;
  vq_sptr<zi_pbo> frame_;
  std::atomic<int32_t> state_{0};
};

[[maybe_unused]] zi_factory* const kPathInfoFactory = vq_uniq_declare<zi_pbo_path_info>("zi_pbo_path_info");
[[maybe_unused]] zi_factory* const kFileFactory = vq_uniq_declare<zi_pbo_file>("zi_pbo_file");

}  // namespace

vq_sptr<zi_pbo> vq_media_open(const vq_sptr<zi_dict>& request) {
  if (!request) return {};
  const vq_sptr<zi_string> path = request->value_as<zi_string>(MediaPathKey());
  if (!path) return {};
  const vq_sptr<zi_string> media_type = request->value_as<zi_string>(MediaTypesKey());
  const vq_sptr<zi_string>& path_info_class = kPathInfoClass();
  const vq_sptr<zi_dict> path_request =
      media_type ? vq_dict_of({{zi_instance::kClassNameKey(), path_info_class},
                               {MediaPathKey(), path},
                               {MediaTypesKey(), media_type}})
                 : vq_dict_of({{zi_instance::kClassNameKey(), path_info_class}, {MediaPathKey(), path}});
  const vq_sptr<zi_pbo_path_info> path_info =
      vq_query<zi_pbo_path_info>(zi_class::create_instance(path_request));
  if (!path_info || !path_info->loader_class()) return {};

  const vq_sptr<zi_string>& loader_class = path_info->loader_class();
  const vq_sptr<zi_pbo_loader> loader = vq_query<zi_pbo_loader>(zi_class::create_instance(
      vq_dict_of({{zi_instance::kClassNameKey(), loader_class}, {zi_pbo_loader::kPathInfoKey(), path_info}})));
  const vq_sptr<zi_pbo_decoder> decoder = loader ? loader->_decoder(request) : vq_sptr<zi_pbo_decoder>();
  // Only an undeclared class or exhausted memory gets here.
  if (!decoder) vq_fatal("class %s: internal error\n", loader_class->_characters());

  const vq_sptr<zi_dict> frame_dict = decoder->_frame_dict(request);
  vq_sptr<zi_pbo> pbo = vq_query<zi_pbo>(zi_class::create_instance(vq_dict_of(
      {{zi_instance::kClassNameKey(), kFileClass()}, {kDecoderKey(), decoder}, {kFrameDictKey(), frame_dict}})));
  // A scheduled request is served by a reading that only moves forward: its
  // frame is asked for now, in request order. Made when first drawn, a frame
  // a dissolve asked for at once would overtake earlier plain ones.
  if (pbo && request->_value_for_key(MediaSchedulerKey())) pbo->_event();
  return pbo;
}

vq_sptr<zi_pbo> vq_pbo_load_frame(const vq_sptr<zi_string>& path, double time) {
  return vq_media_open(vq_dict_of({{MediaPathKey(), path}, {MediaTimeKey(), vq_value_of<double>({time})}}));
}
