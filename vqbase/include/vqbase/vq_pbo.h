// Pixel buffer objects: immutable buffers of pixels or sample frames whose data
// may be produced later, on another thread. The information dictionary (media
// keys) is at hand early, so geometry and format are decided without waiting.
//
// Waiting for data: take _event() and vq_event_wait() it (null: ready), or just
// call _buffer(), which waits by itself. _info_event() is the same for _info().
#pragma once
#include <cstdint>

#include "vqbase/vq_dict.h"
#include "vqbase/vq_event.h"
#include "vqbase/vq_pixbuf.h"
#include "vqbase/vq_task.h"
#include "vqbase/vq_value.h"

struct vq_v2i {
  int32_t x, y;
};
struct vq_v2u {
  uint32_t width, height;
};

// The interface of every pixel and sample buffer.
class VQ_EXPORT zi_pbo : public zi_task {
 public:
  static constexpr vq_v2lu kId{0x1e8ef36b6c90328eull, 0x7b7fa8c2b5dc12a6ull};

  explicit zi_pbo(const vq_sptr<zi_dict>& descriptor) : zi_task(descriptor) {}

  // The data-ready event (retained); null when the data are ready or will never
  // come. Asking may start the production.
  virtual vq_sptr<zi_event> _event() { return {}; }
  // The descriptor; waits until the data exist. vq_pixbuf_empty when there are none.
  virtual vq_pixbuf _buffer() = 0;
  // The media information (retained); may wait for _info_event, never for the data.
  // Holds at least MediaVideoBufferFormatKey, MediaVideoOriginKey, MediaVideoDimensionsKey.
  virtual vq_sptr<zi_dict> _info() = 0;
  // What _info waits for (retained); null when the information is at hand.
  virtual vq_sptr<zi_event> _info_event() { return {}; }

  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_pbo, zi_task>(this, id); }
};

// Base of buffers that could live in a GPU surface. There are no such surfaces
// here, so they answer false and null unless a subclass says otherwise.
class VQ_EXPORT _zi_pbo : public zi_pbo {
 public:
  explicit _zi_pbo(const vq_sptr<zi_dict>& descriptor) : zi_pbo(descriptor) {}
  virtual bool _surface_backed() { return false; }
  virtual void* _surface() { return nullptr; }
};

// Format, origin and dimensions as a buffer's information states them (absent: 0).
struct vq_pbo_geometry {
  uint64_t format;
  vq_v2i origin;
  vq_v2u size;
};
VQ_EXPORT vq_pbo_geometry vq_pbo_geometry_of(const zi_dict* info);
// {MediaVideoBufferFormatKey, MediaVideoOriginKey, MediaVideoDimensionsKey} of g.
VQ_EXPORT vq_sptr<zi_dict> vq_pbo_geometry_info(const vq_pbo_geometry& g);

// A buffer showing the part of pbo inside the region at region_origin, whose first
// element is placed at new_origin. format 0 means pbo's format. The source itself
// when nothing moves and nothing is cut; null for a null source, a region that
// misses it or another format. Equal requests share one live view.
VQ_EXPORT vq_sptr<zi_pbo> vq_pbo_cast(zi_pbo* pbo, vq_v2i region_origin, vq_v2i new_origin, vq_v2u size,
                                      uint64_t format);
// A buffer covering exactly the rectangle (origin, size): a view when it lies inside
// pbo, else a copy holding pbo's elements where they overlap and zeros elsewhere,
// made on a pool thread when first needed. A null pbo gives zeros in 8-bit layout 2.
VQ_EXPORT vq_sptr<zi_pbo> vq_pbo_region(zi_pbo* pbo, vq_v2i origin, vq_v2u size);
// A buffer holding a copy of the rows of buffer (the caller may free them on
// return), with extra's entries in its information (the geometry entries win).
VQ_EXPORT vq_sptr<zi_pbo> vq_pbo_from_buffer(const vq_pixbuf* buffer, const vq_sptr<zi_dict>& extra);
// Always false and null here: buffers live in memory.
VQ_EXPORT bool vq_pbo_is_surface_backed(const vq_sptr<zi_pbo>& pbo);
VQ_EXPORT void* vq_pbo_surface(const vq_sptr<zi_pbo>& pbo);
