// Textures: the GPU copy of a sampler's rectangle of an image on one device,
// filled once, lazily, on the device's WRITE port; read back on its READ port;
// names given back to a per-device cache or deleted on its DELETE port.
//
// A change made in one context is safe in another only after a fence, so each
// upload leaves its fence with the texture and every reader waits on it first.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "vqbase/vq_device.h"
#include "vqbase/vq_pbo.h"
#include "vqbase/vq_sampler.h"
#include "vqbase/vq_ycbcr_planes.h"

class VQ_EXPORT zi_texture : public zi_uniq {
 public:
  static constexpr vq_v2lu kId{0x9cfb8f28e177aaeeull, 0x14311ddc0a1a950full};
  static const vq_sptr<zi_string>& kTextureKey();  // "texture"
  static const vq_sptr<zi_string>& kDeviceKey();   // "device"
  static const vq_sptr<zi_string>& kSamplerKey();  // "sampler"

  using zi_uniq::zi_uniq;

  // Starts the upload once; the upload event (retained).
  virtual vq_sptr<zi_event> _upload() = 0;
  // Waits for the upload, then the GL name (0 when nothing was uploaded).
  virtual uint32_t _gl_name() = 0;
  // The sampler's rectangle.
  virtual vq_recti _rect() const = 0;
  // A read-back buffer of the texture (the same one while it lives).
  virtual vq_sptr<zi_pbo> _pbo() = 0;
  virtual vq_sptr<zi_device> _device() const = 0;
  virtual vq_sptr<zi_sampler> _sampler() const = 0;
  // The fence of the last GL change of the pixels (a GLsync), null before the
  // upload. A context other than the uploader's waits on it (zgl_fence_wait).
  virtual void* _fence() const = 0;
  // Waits for the upload; the decoded planes the texture keeps instead of
  // pixels (uploaded, to be converted where they are drawn), or null when
  // it holds pixels. _gl_name() converts them into pixels when asked.
  virtual const vq_ycbcr::plane_textures* _planes(vq_ycbcr::planes* out) {
    (void)out;
    return nullptr;
  }

  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_texture, zi_uniq>(this, id); }
};

// Read-back of a texture into memory, on the device's READ port after the upload.
class VQ_EXPORT zi_pbo_texture final : public _zi_pbo {
 public:
  static constexpr vq_v2lu kId{0x4fa75ad54f8be3f5ull, 0xf20c7825bd107578ull};

  explicit zi_pbo_texture(const vq_sptr<zi_dict>& descriptor);
  ~zi_pbo_texture() override;

  vq_sptr<zi_event> _event() override;
  vq_pixbuf _buffer() override;
  vq_sptr<zi_dict> _info() override { return info_; }
  // The texture read (retained).
  vq_sptr<zi_texture> texture() const { return texture_; }

  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_pbo_texture, _zi_pbo>(this, id); }

 private:
  static void read(zi_object* buffer, zi_object*);

  vq_sptr<zi_texture> texture_;  // kept for life: a texture made from this buffer draws its name
  vq_sptr<zi_dict> info_;
  vq_sptr<zi_event> event_;
  vq_pixbuf desc_{};
  uint64_t data_size_ = 0;
  std::atomic<int32_t> state_{0};
};

// Names of destroyed textures kept per texture shape (rectangle size, format,
// wraps, filter) instead of being deleted, up to a reserved count; shapes
// without a reservation keep a few spare names between them, so a texture made
// for every frame reuses the storage of the last one.
class VQ_EXPORT zi_texture_cache : public zi_object {
 public:
  // Makes room for count names of the sampler's shape.
  virtual void _reserve(const zi_sampler* sampler, uint64_t count) = 0;
  // A kept name of the shape (taken out), or 0.
  virtual uint32_t _take(const zi_sampler* sampler) = 0;
  // Keeps name: 1, or 0 when the shape has no room.
  virtual int _give(uint32_t name, const zi_sampler* sampler) = 0;
  // Keeps name in a free reserved slot of its shape (1); a shape without a
  // reservation keeps it as a spare (1), the oldest spares deleted past a few
  // names or bytes; a full reserved shape or no shape keeps nothing (0).
  virtual int _recycle(uint32_t name, const zi_sampler* sampler) = 0;
  // A kept name of the shape made for the sampler's target (taken out), or 0.
  virtual uint32_t _take_for(const zi_sampler* sampler) = 0;
  // Forgets every shape, deleting their names on the DELETE port.
  virtual void _flush() = 0;
  // Forgets one shape, deleting its names.
  virtual void _drop(const zi_sampler* sampler) = 0;
  // Deletes every spare (once frames stop coming), and on the DELETE port
  // those given back before the deletes queued there ran; reserved shapes
  // keep their names.
  virtual void _release_spares() = 0;
};

// A texture bound to a texture unit for a shader program.
class VQ_EXPORT zi_sdo : public zi_task {
 public:
  static constexpr vq_v2lu kId{0x050f2c79d3b97e45ull, 0x9f2fcc88cad75923ull};
  using zi_task::zi_task;
  // The texture's upload event (starting it), null without a texture.
  virtual vq_sptr<zi_event> _event() = 0;
  virtual uint32_t _gl_name() = 0;
  // Waits for the upload and its fence, binds the texture to GL_TEXTURE0 + unit. 0.
  virtual int _bind(uint32_t unit) = 0;
  virtual vq_sptr<zi_sampler> _sampler() const = 0;
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_sdo, zi_task>(this, id); }
};

// A zi_sdo with the texture unit it was given.
class VQ_EXPORT zi_sdo_unit final : public zi_object {
 public:
  static constexpr vq_v2lu kId{0xc47dfd225e18cd88ull, 0xc03c74abb0df29b1ull};
  zi_sdo_unit(vq_sptr<zi_sdo> sdo, uint32_t unit) : sdo(std::move(sdo)), unit(unit) {}
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_sdo_unit, zi_object>(this, id); }
  const vq_sptr<zi_sdo> sdo;
  const uint32_t unit;
};

// Null when either is null.
VQ_EXPORT vq_sptr<zi_texture> vq_texture_create(zi_sampler* sampler, zi_device* device);
// The device's cache (borrowed; it lives for the process).
VQ_EXPORT zi_texture_cache* vq_texture_cache(zi_device* device);
VQ_EXPORT vq_sptr<zi_sdo> vq_sdo_create(zi_sampler* sampler, zi_device* device);

// Deletes the names and the fence (either may be empty) on the device's DELETE port.
VQ_EXPORT void vq_texture_post_delete(zi_device* device, std::vector<uint32_t> names, void* fence);
// Waits for the deletes posted so far, then flushes the DRAW thread's context:
// a texture that context sampled keeps its storage after another context
// deleted it, until the sampling context flushes. Not from a device port.
VQ_EXPORT void vq_texture_settle_deletes(zi_device* device);
// The textures kept for decoded planes (the WRITE port's and those kept
// between pictures) go (the next such picture makes them again); returns once
// they are deleted. Not from a device port.
VQ_EXPORT void vq_texture_release_plane_uploads(zi_device* device);
