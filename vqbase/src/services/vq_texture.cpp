// Textures: one upload per (sampler, device) on the WRITE port into storage
// recycled from a texture of the same shape when there is one (or a drawing's
// texture borrowed), read-backs on the READ port, texture units for shaders,
// and deferred deletion.
#include "vqbase/vq_texture.h"

#include <epoxy/gl.h>

#include <mutex>
#include <vector>

#include "vq_dict_fields.h"
#include "vq_plane_pool.h"
#include "vq_once.h"
#include "vq_rendered_pbo.h"
#include "vqbase/vq_ycbcr_planes.h"
#include "vqbase/vq_gl.h"
#include "vqbase/vq_image_blend.h"
#include "vqbase/vq_media_keys.h"

const vq_sptr<zi_string>& zi_texture::kTextureKey() { VQ_KEY_STRING("texture"); }
const vq_sptr<zi_string>& zi_texture::kDeviceKey() { VQ_KEY_STRING("device"); }
const vq_sptr<zi_string>& zi_texture::kSamplerKey() { VQ_KEY_STRING("sampler"); }

namespace {

const vq_sptr<zi_string>& kTextureClass() { VQ_KEY_STRING("_zi_texture"); }
const vq_sptr<zi_string>& kPboTextureClass() { VQ_KEY_STRING("zi_pbo_texture"); }
const vq_sptr<zi_string>& kSdoClass() { VQ_KEY_STRING("zi_sdo"); }

// GL names (and a fence) deleted on the DELETE port. The work runs as the
// port's command, not in a destructor: the poster may hold the last reference.
class zi_delete_cmd final : public zi_object {
 public:
  // Takes over the names and the fence: once the command is made, the poster must not use or
  // delete them.
  zi_delete_cmd(std::vector<uint32_t> names, void* fence) : names_(std::move(names)), fence_(fence) {}
  static void run(zi_object* self, zi_object*) {
    zi_delete_cmd* command = static_cast<zi_delete_cmd*>(self);
    if (!command->names_.empty()) zgl_texture_delete(uint32_t(command->names_.size()), command->names_.data());
    if (command->fence_) zgl_fence_delete(command->fence_);
  }

 private:
  std::vector<uint32_t> names_;
  void* fence_;
};

}  // namespace

// Callers may pass no names, a null fence or both; with neither, nothing is posted. The GL calls
// run later on the DELETE port, so this can be called from a thread with no GL context, as a
// destructor may be.
void vq_texture_post_delete(zi_device* device, std::vector<uint32_t> names, void* fence) {
  if (names.empty() && !fence) return;
  zi_device_port* port = vq_device_port(device, kVqDeviceDelete);
  vq_sptr<zi_delete_cmd> command = vq_new<zi_delete_cmd>(std::move(names), fence);
  if (port && command) port->_post(&zi_delete_cmd::run, command.get(), nullptr);
}

// Waits until the deletes posted so far have run, by posting an empty command behind them and
// waiting for its event; this relies on the port running its commands in order. The DRAW flush
// comes second, so that it follows the deletes. It blocks the caller, so it must not be called
// from either port's own thread.
void vq_texture_settle_deletes(zi_device* device) {
  if (!device) return;
  if (zi_device_port* port = vq_device_port(device, kVqDeviceDelete))
    vq_event_wait(port->_post([](zi_object*, zi_object*) {}, nullptr, nullptr).get());
  if (zi_device_port* port = vq_device_port(device, kVqDeviceDraw))
    vq_event_wait(port->_post([](zi_object*, zi_object*) { glFlush(); }, nullptr, nullptr).get());
}

// Gives up the pooled plane textures first, then the textures the conversion draws with, which are
// released on the WRITE port where conversions run. The settling step comes last because it has to
// follow the deletes these two cause.
void vq_texture_release_plane_uploads(zi_device* device) {
  if (!device) return;
  vq_plane_pool_release(device);
  if (zi_device_port* port = vq_device_port(device, kVqDeviceWrite))
    vq_event_wait(port->_post([](zi_object*, zi_object*) {
                        vq_ycbcr::release_draw_textures();
                        glFlush();
                      },
                      nullptr, nullptr)
                      .get());
  // The DRAW context sampled the kept planes: its flush lets their storage go.
  vq_texture_settle_deletes(device);
}

namespace {

// After the upload the picture is in one of several forms: a name of its own, a name lent by a
// drawing, the name of another texture, or planes with name_ still 0 until someone asks for a
// name. The destructor has to tell these apart, since only a name of its own may be recycled or
// deleted.
class _zi_texture final : public zi_texture {
 public:
  static constexpr vq_v2lu kId{0x7f3e4a5fb04b9506ull, 0x807e5cf64f24ffa2ull};

  explicit _zi_texture(const vq_sptr<zi_dict>& d)
      : zi_texture(d),
        sampler_(vq::object_field<zi_sampler>(d.get(), kSamplerKey())),
        device_(vq::object_field<zi_device>(d.get(), kDeviceKey())) {}
  ~_zi_texture() override;

  vq_sptr<zi_event> _upload() override;
  // Blocks until the upload is done. For a picture kept as planes this call is what makes the
  // pixels, so a caller able to draw from planes should ask _planes first. The result is 0 when
  // there was nothing to show.
  uint32_t _gl_name() override {
    vq_event_wait(_upload().get());
    if (planar_) convert_planes();
    return name_.load(std::memory_order_acquire);
  }
  // Returns null and leaves out untouched unless the picture was kept as planes. The returned set
  // is a member and the planes point into the frame of source_, so both are valid only while this
  // texture lives.
  const vq_ycbcr::plane_textures* _planes(vq_ycbcr::planes* out) override {
    vq_event_wait(_upload().get());
    if (!planar_) return nullptr;
    *out = planes_;
    return &plane_set_;
  }
  vq_recti _rect() const override { return sampler_ ? sampler_->_rect() : vq_recti{0, 0, 0, 0}; }
  vq_sptr<zi_pbo> _pbo() override {
    return vq_query<zi_pbo>(zi_class::create_instance(vq_dict_of(
        {{zi_instance::kClassNameKey(), kPboTextureClass()}, {kTextureKey(), vq_sptr<zi_object>::borrow(this)}})));
  }
  vq_sptr<zi_device> _device() const override { return device_; }
  vq_sptr<zi_sampler> _sampler() const override { return sampler_; }
  // A duplicate has no fence of its own: the work to wait for is the one that filled the source's
  // texture.
  void* _fence() const override {
    if (source_texture_) return source_texture_->_fence();
    return fence_.load(std::memory_order_acquire);
  }
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<_zi_texture, zi_texture>(this, id); }

  static void upload(zi_object* command, zi_object*);
  static void duplicate(zi_object* command, zi_object*);

 private:
  vq_sptr<zi_sampler> sampler_;
  vq_sptr<zi_device> device_;
  std::atomic<uint32_t> name_{0};
  std::atomic<void*> fence_{nullptr};
  vq_sptr<zi_pbo> source_;             // the buffer last uploaded
  vq_sptr<zi_texture> source_texture_;  // a duplicate draws this texture's name: held for life
  bool lent_ = false;                    // the name belongs to the drawing in source_
  vq_sptr<zi_event> event_;
  std::atomic<int32_t> state_{0};

  // Set on the WRITE port before the upload event completes; read after it.
  bool planar_ = false;                  // the picture is kept as planes
  vq_ycbcr::planes planes_{};            // into source_'s frame
  vq_ycbcr::plane_textures plane_set_;
  // Lets one caller at a time through convert_planes, so that two first requests for the name do
  // not both convert.
  std::mutex convert_mutex_;

  bool keep_planes(zi_pbo* buffer);
  void convert_planes();
  static void convert_on_port(zi_object* texture, zi_object*);
  bool draw_planes();
};

// A decoded picture is kept as its planes: a layer drawn texel for pixel
// converts them as it draws, and pixels are made only for another use.
bool _zi_texture::keep_planes(zi_pbo* buffer) {
  auto* planar = dynamic_cast<vq_ycbcr::source*>(buffer);
  vq_ycbcr::planes planes;
  // Target 0 is the one _bind and draw_planes handle as a plain 2D texture; other targets take the
  // pixel path.
  if (!planar || !sampler_ || sampler_->_target() != 0 || !planar->ycbcr_planes(&planes)) return false;
  const vq_recti rect = _rect();
  // The planes must cover exactly the sampled rectangle. A 1920x1080 picture sampled at (0, 0)
  // with 1920x1080 is kept as planes; one sampled at 960x540, or from x = 10, is uploaded as
  // pixels.
  if (rect.x || rect.y || uint32_t(rect.width) != planes.width || uint32_t(rect.height) != planes.height) return false;
  vq_ycbcr::plane_textures set = vq_plane_pool_take(device_.get());
  if (!set.upload(planes)) {
    vq_plane_pool_give(device_.get(), std::move(set));
    return false;
  }
  plane_set_ = std::move(set);
  // Copies the description, not the samples: upload stored the buffer in source_ before calling
  // this, and that reference keeps the frame alive for a later conversion.
  planes_ = planes;
  planar_ = true;
  return true;
}

// The pixels of the planes, made once, on the WRITE port as an upload is.
void _zi_texture::convert_planes() {
  std::lock_guard<std::mutex> lock(convert_mutex_);
  // Looked at again under the lock: a caller that waited here finds the name the first one made.
  if (name_.load(std::memory_order_acquire)) return;
  zi_device_port* port = vq_device_port(device_.get(), kVqDeviceWrite);
  if (!port) return;
  // On the WRITE port itself the conversion is run directly, because waiting for a command queued
  // on the same port would wait for a command that cannot start.
  if (vq_port_current() == port->_port()) {
    convert_on_port(this, nullptr);
    return;
  }
  vq_event_wait(port->_post(&convert_on_port, this, nullptr).get());
}

void _zi_texture::convert_on_port(zi_object* object, zi_object*) {
  _zi_texture* t = static_cast<_zi_texture*>(object);
  if (!t->draw_planes()) {
    // The CPU's conversion instead.
    const vq_pixbuf pixels = t->source_->_buffer();
    // A failed draw may already have stored a name with allocated storage; it is passed on to be
    // filled, where starting from 0 would lose it.
    uint32_t name = t->name_.load(std::memory_order_relaxed);
    zgl_texture_create(&name, &pixels, t->sampler_.get());
    t->name_.store(name, std::memory_order_release);
  }
  void* old = t->fence_.exchange(zgl_fence_create(), std::memory_order_acq_rel);
  if (old) zgl_fence_delete(old);
}

bool _zi_texture::draw_planes() {
  uint32_t name = 0;
  // Recycled storage is preferred; the name stays 0 when there is no cache or it has nothing
  // suitable, and new storage is made.
  if (zi_texture_cache* cache = vq_texture_cache(device_.get())) name = cache->_take_for(sampler_.get());
  if (name == 0) {
    // Storage of the buffer's shape, left for the draw to fill.
    const vq_pbo_geometry shape = vq_pbo_geometry_of(source_->_info().get());
    const vq_pixbuf empty{nullptr, 0, shape.format, 0, 0, planes_.width, planes_.height};
    zgl_texture_create(&name, &empty, sampler_.get());
  } else {
    // A recycled texture still has the wrap and filter settings of its last user, so they are set
    // again for this sampler.
    glBindTexture(GL_TEXTURE_2D, name);
    zgl_texture_sampling(GL_TEXTURE_2D, sampler_->_wrap_s(), sampler_->_wrap_t(), sampler_->_filter());
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  const bool drawn = vq_ycbcr::draw_into(plane_set_, planes_, name);
  if (drawn) {
    glBindTexture(GL_TEXTURE_2D, name);
    zgl_texture_map(GL_TEXTURE_2D, sampler_->_filter());
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  // Stored even when not drawn: the destructor gives the storage back.
  name_.store(name, std::memory_order_release);
  return drawn;
}

// Carries the upload's token. The event returned by _upload stays pending while the token is held,
// so the command can be queued again behind other work without the event completing early.
class zi_tex_load_cmd final : public zi_object {
 public:
  zi_tex_load_cmd(vq_sptr<_zi_texture> texture, vq_sptr<zi_cond> token)
      : texture(std::move(texture)), token(std::move(token)) {}
  vq_sptr<_zi_texture> texture;
  vq_sptr<zi_cond> token;
};

class zi_duplicate_cmd final : public zi_object {
 public:
  zi_duplicate_cmd(vq_sptr<_zi_texture> texture, vq_sptr<zi_texture> source)
      : texture(std::move(texture)), source(std::move(source)) {}
  vq_sptr<_zi_texture> texture;
  vq_sptr<zi_texture> source;
};

// Starts the upload once and gives each caller the same event. The event is created by hand
// because the one from _post would complete when upload first returns, which may be before the
// picture is ready. Without a port nothing is queued, and the token goes with the command at the
// end of the block.
vq_sptr<zi_event> _zi_texture::_upload() {
  vq_once_start(state_, [this] {
    vq_sptr<zi_event> event = vq_event_create();
    if (!event) return;
    vq_sptr<zi_tex_load_cmd> command =
        vq_new<zi_tex_load_cmd>(vq_sptr<_zi_texture>::borrow(this), event->_condition());
    // Scenes are rendered, not uploaded: their port may wait for the DRAW thread.
    const vq_sptr<zi_image> image = sampler_ ? sampler_->_image() : nullptr;
    const bool scene = vq_query<zi_image_from_scene>(image) != nullptr;
    zi_device_port* port = vq_device_port(device_.get(), scene ? kVqDeviceSched : kVqDeviceWrite);
    if (command && port) port->_post(&upload, command.get(), nullptr);
    event_ = std::move(event);
  });
  return event_;
}

// May run several times with the same command. While a drawing or a decoder is pending it queues
// itself behind that event and returns, then starts again from the top; the command keeps the
// token meanwhile. The checks run from the cheapest source to the dearest: another texture, a
// drawing on the GPU, a surface, planes, and last pixels.
void _zi_texture::upload(zi_object* object, zi_object*) {
  zi_tex_load_cmd* command = static_cast<zi_tex_load_cmd*>(object);
  _zi_texture* t = command->texture.get();
  const vq_recti rect = t->_rect();
  const vq_sptr<zi_image> image = t->sampler_ ? t->sampler_->_image() : nullptr;
  const vq_rectd viewport = image ? image->_viewport() : vq_rectd{0, 0, 0, 0};
  const vq_sptr<zi_dict> options = vq_dict_of({
      {MediaVideoBufferFormatKey(), vq_value_of<unsigned long long>({t->sampler_ ? t->sampler_->_format() : 0})},
      {MediaVideoBoundsKey(), vq_value_of<double>({viewport.x, viewport.y, viewport.width, viewport.height})},
  });
  vq_sptr<zi_pbo> buffer = vq_image_to_pbo(image.get(), {uint32_t(rect.width), uint32_t(rect.height)}, options);
  if (!buffer) return;  // nothing to show: name 0, and the event completes with the command
  // Kept for as long as the texture: planes point into this buffer, a lent name belongs to it, and
  // the destructor looks at it to recognise a duplicate.
  t->source_ = buffer;

  if (vq_sptr<zi_pbo_texture> readback = vq_query<zi_pbo_texture>(buffer)) {
    // Another texture's pixels: share its name once its upload is done.
    vq_sptr<zi_texture> source = readback->texture();
    vq_sptr<zi_duplicate_cmd> dup = vq_new<zi_duplicate_cmd>(command->texture, source);
    if (!dup) return;
    vq_sptr<zi_event> source_upload = source ? source->_upload() : nullptr;
    // Queued behind the source's upload instead of waiting for it, so this thread is free to run
    // that very upload if it is on the same port.
    vq_sptr<zi_event> done = source_upload && source_upload->_pending()
                                 ? source_upload->_then(vq_port_current(), &duplicate, dup.get())
                                 : vq_port_current()->_post(&duplicate, dup.get(), nullptr);
    // This command ends before the name is known. Handing the token to the duplicate's condition
    // keeps the upload event pending until the duplicate has run.
    if (vq_sptr<zi_cond> cond = done ? done->_condition() : nullptr) cond->_hold(command->token.get());
    return;
  }
  if (vq_sptr<zi_event> drawing = vq_rendered_drawing(buffer.get())) {
    // A drawing kept on the GPU: borrow its texture once drawn, without reading it back.
    if (drawing->_pending()) {
      drawing->_then(vq_port_current(), &upload, command);
      return;
    }
    // A result of 0 means the drawing cannot be lent to this sampler, and the code goes on to the
    // ordinary upload.
    if (const uint32_t lent = vq_rendered_lend(buffer.get(), t->sampler_.get())) {
      t->lent_ = true;
      t->name_.store(lent, std::memory_order_release);
      void* old = t->fence_.exchange(zgl_fence_create(), std::memory_order_acq_rel);
      if (old) zgl_fence_delete(old);
      // Dropped here rather than with the command, which others may still hold, so that waiters
      // wake as soon as the name and fence are stored.
      command->token.reset();
      return;
    }
    // Sampled otherwise than its first borrower: uploaded from its read-back below.
  }
  if (vq_sptr<zi_event> decoding = buffer->_event(); decoding && decoding->_pending()) {
    // Not decoded yet: run again behind the decoder; this thread serves others meanwhile.
    decoding->_then(vq_port_current(), &upload, command);
    return;
  }
  if (vq_pbo_is_surface_backed(buffer)) {
    uint32_t name = t->name_.load(std::memory_order_relaxed);
    zgl_texture_create_fromsurface(&name, vq_pbo_surface(buffer), t->sampler_.get());
    t->name_.store(name, std::memory_order_release);
  } else if (!t->keep_planes(buffer.get())) {
    // Waits for nothing by now: a pending decoder was dealt with above. This path also serves
    // pictures whose planes could not be kept.
    const vq_pixbuf pixels = buffer->_buffer();
    uint32_t name = t->name_.load(std::memory_order_relaxed);
    // The storage of a texture of the same shape let go earlier: overwritten, not made again.
    if (name == 0)
      if (zi_texture_cache* cache = vq_texture_cache(t->device_.get())) name = cache->_take_for(t->sampler_.get());
    zgl_texture_create(&name, &pixels, t->sampler_.get());
    t->name_.store(name, std::memory_order_release);
  }
  // Made after the GL work it stands for, and stored before the token is dropped, so whoever wakes
  // on the event finds it. When the planes were kept it covers their upload, while name_ is still
  // 0.
  void* old = t->fence_.exchange(zgl_fence_create(), std::memory_order_acq_rel);
  if (old) zgl_fence_delete(old);
  command->token.reset();
}

void _zi_texture::duplicate(zi_object* object, zi_object*) {
  zi_duplicate_cmd* command = static_cast<zi_duplicate_cmd*>(object);
  _zi_texture* t = command->texture.get();
  if (!command->source) {
    t->name_.store(0, std::memory_order_release);
    return;
  }
  t->source_texture_ = command->source;
  // The source's upload is complete, but if it kept planes this call makes its pixels now. The
  // source reference is stored first, since the name is valid only while that texture lives.
  t->name_.store(command->source->_gl_name(), std::memory_order_release);
}

// Runs on whichever thread drops the last reference, so GL deletion is left to the DELETE port. A
// name of its own is offered to the cache first and deleted only when the cache is absent or
// refuses it. A lent name is left to the drawing, and plane textures go back to the pool.
_zi_texture::~_zi_texture() {
  const uint32_t name = name_.load(std::memory_order_acquire);
  std::vector<uint32_t> names;
  // A duplicate's name belongs to its source texture.
  if (name && !lent_ && !vq_query<zi_pbo_texture>(source_)) {
    zi_texture_cache* cache = vq_texture_cache(device_.get());
    if (!cache || !cache->_recycle(name, sampler_.get())) names.push_back(name);
  }
  vq_texture_post_delete(device_.get(), std::move(names), fence_.load(std::memory_order_acquire));
  if (plane_set_.count()) vq_plane_pool_give(device_.get(), std::move(plane_set_));
}

}  // namespace

// Describes the pixels from the sampler alone, without waiting for an upload or touching GL, so
// _info can be answered before any read-back. With no texture or sampler the rectangle and format
// are zeros.
zi_pbo_texture::zi_pbo_texture(const vq_sptr<zi_dict>& d)    : _zi_pbo(d), texture_(vq::object_field<zi_texture>(d.get(), zi_texture::kTextureKey())) {
  const vq_sptr<zi_sampler> sampler = texture_ ? texture_->_sampler() : nullptr;
  const vq_recti rect = sampler ? sampler->_rect() : vq_recti{0, 0, 0, 0};
  const uint64_t format = sampler ? sampler->_format() : 0;
  const uint32_t layout = vq_pixel_format_layout(format);
  static constexpr uint32_t kChannels[16] = {4, 4, 4, 1, 1, 2, 1, 2, 3, 0, 0, 0, 0, 0, 0, 3};
  // Layouts count from 1, so layout 6 reads entry 5 and gives 2 channels. Layout 0 and those above
  // 16 give 0 instead of reading past the table.
  const uint32_t channels = layout >= 1 && layout <= 16 ? kChannels[layout - 1] : 0;
  const uint32_t type = vq_pixel_format_type(format);
  const uint32_t element = (type == vq_type_objects || type == vq_type_strings) ? 8 : vq_type_size(type);
  const vq_sptr<zi_image> image = sampler ? sampler->_image() : nullptr;
  const vq_sptr<zi_dict> described = image ? image->_description() : nullptr;
  const vq_sptr<zi_dict> own = vq_dict_of({
      {MediaVideoOriginKey(), vq_value_of<int32_t>({rect.x, rect.y})},
      {MediaVideoDimensionsKey(), vq_value_of<uint32_t>({uint32_t(rect.width), uint32_t(rect.height)})},
      {MediaVideoBitsPerComponentKey(), vq_value_of<uint32_t>({element})},
      {MediaVideoBufferFormatKey(), vq_value_of<unsigned long long>({format})},
      {MediaVideoComponentsKey(), vq_value_of<uint32_t>({channels})},
      {MediaVideoOrientationKey(), vq_value_of<uint32_t>({4u})},
  });
  info_ = described ? described->_merge(own) : own;
}

zi_pbo_texture::~zi_pbo_texture() {
  if (desc_.data) __vq_dealloc(desc_.data, data_size_);
}

void zi_pbo_texture::read(zi_object* buffer_object, zi_object*) {
  zi_pbo_texture* buffer = static_cast<zi_pbo_texture*>(buffer_object);
  const vq_sptr<zi_texture>& texture = buffer->texture_;
  if (!texture || !buffer->desc_.data) return;  // no memory for the pixels: the buffer has none
  // The name must be asked for before the fence: for a picture kept as planes this call converts
  // them and replaces the fence, and an earlier one would not cover the conversion.
  const uint32_t name = texture->_gl_name();
  if (void* fence = texture->_fence()) zgl_fence_wait(fence);
  const vq_recti rect = texture->_rect();
  zgl_texture_readpixels(name, {rect.x, rect.y}, {uint32_t(rect.width), uint32_t(rect.height)}, &buffer->desc_);
}

// The first call allocates the memory and queues the read; later calls return the same event. The
// memory is set up before the read is queued, because the READ thread writes through desc_.
vq_sptr<zi_event> zi_pbo_texture::_event() {
  vq_once_start(state_, [this] {
    const vq_sptr<zi_sampler> sampler = texture_ ? texture_->_sampler() : nullptr;
    const vq_recti rect = sampler ? sampler->_rect() : vq_recti{0, 0, 0, 0};
    desc_.format = sampler ? sampler->_format() : 0;
    desc_.x = rect.x;
    desc_.y = rect.y;
    desc_.width = uint32_t(rect.width);
    desc_.height = uint32_t(rect.height);
    // For 4 bytes per pixel and 1920x1080, a row takes 7680 bytes with no padding and the buffer
    // 8294400. The widening to 64 bits comes before the product, so a wide row does not wrap at 32
    // bits.
    desc_.row_bytes = uint64_t(vq_pixel_format_bytes_per_pixel(desc_.format)) * desc_.width;
    // A size past 64 bits or a failed allocation leaves the buffer without data,
    // like a frame that cannot be decoded; GL is never asked to write it.
    unsigned __int128 size = (unsigned __int128)desc_.row_bytes * desc_.height;
    if (size > 0 && size <= UINT64_MAX) {
      data_size_ = uint64_t(size);
      desc_.data = static_cast<uint8_t*>(__vq_alloc(data_size_));
    }
    if (!desc_.data) data_size_ = 0;
    // Without a texture event_ stays null, and _buffer returns a description with zero size and no
    // data.
    if (!texture_) return;
    const vq_sptr<zi_event> upload = texture_->_upload();
    zi_port* port = vq_device_port(texture_->_device().get(), kVqDeviceRead)->_port();
    // Chained to the upload, so the READ thread is not held up waiting for it; with no upload
    // event the read is queued at once.
    event_ = upload ? upload->_then(port, &read, this) : port->_post(&read, this, nullptr);
  });
  return event_;
}

// Returns a copy of the description, but the pixels belong to this object and are freed with it:
// the caller must keep the buffer while reading them.
vq_pixbuf zi_pbo_texture::_buffer() {
  vq_event_wait(_event().get());
  return desc_;
}

namespace {

class _zi_sdo final : public zi_sdo {
 public:
  explicit _zi_sdo(const vq_sptr<zi_dict>& d)
      : zi_sdo(d),
        device_(vq::object_field<zi_device>(d.get(), zi_texture::kDeviceKey())),
        sampler_(vq::object_field<zi_sampler>(d.get(), zi_texture::kSamplerKey())),
        texture_(vq_texture_create(sampler_.get(), device_.get())) {}

  vq_sptr<zi_event> _event() override { return texture_ ? texture_->_upload() : nullptr; }
  uint32_t _gl_name() override { return texture_ ? texture_->_gl_name() : 0; }
  // Gets the name before the fence, since asking for the name may convert planes and replace the
  // fence. The given unit is left active, and a missing texture binds name 0, which leaves the
  // unit empty.
  int _bind(uint32_t unit) override {
    const uint32_t name = _gl_name();
    if (void* fence = texture_ ? texture_->_fence() : nullptr) zgl_fence_wait(fence);
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(zgl_target(sampler_ ? sampler_->_target() : 0), name);
    return 0;
  }
  vq_sptr<zi_sampler> _sampler() const override { return sampler_; }

 private:
  // Members are initialised in this order, and texture_ is created from the other two, so it must
  // stay last.
  vq_sptr<zi_device> device_;
  vq_sptr<zi_sampler> sampler_;
  vq_sptr<zi_texture> texture_;
};

// The names given here must match the class names put in descriptors, as in kTextureClass, or
// create_instance would not find the class.
[[maybe_unused]] zi_factory* const texture_factory = vq_uniq_declare<_zi_texture>("_zi_texture");
[[maybe_unused]] zi_factory* const pbo_texture_factory = vq_uniq_declare<zi_pbo_texture>("zi_pbo_texture");
[[maybe_unused]] zi_factory* const sdo_factory = vq_uniq_declare<_zi_sdo>("zi_sdo");

}  // namespace

// The sampler and device form the descriptor, so asking again with the same pair shares one
// texture and its single upload. The result is null when either is missing.
vq_sptr<zi_texture> vq_texture_create(zi_sampler* sampler, zi_device* device) {
  if (!sampler || !device) return {};
  return vq_query<zi_texture>(zi_class::create_instance(vq_dict_of({
      {zi_instance::kClassNameKey(), kTextureClass()},
      {zi_texture::kSamplerKey(), vq_sptr<zi_object>::borrow(sampler)},
      {zi_texture::kDeviceKey(), vq_sptr<zi_object>::borrow(device)},
  })));
}

vq_sptr<zi_sdo> vq_sdo_create(zi_sampler* sampler, zi_device* device) {
  return vq_query<zi_sdo>(zi_class::create_instance(vq_dict_of({
      {zi_instance::kClassNameKey(), kSdoClass()},
      {zi_texture::kSamplerKey(), vq_sptr<zi_object>::borrow(sampler)},
      {zi_texture::kDeviceKey(), vq_sptr<zi_object>::borrow(device)},
  })));
}
