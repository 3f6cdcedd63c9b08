// Images: lazy, immutable descriptions of pixels that the GPU draws later.
//
// Viewport convention: an image of w x h pixels covers (-w/h, -1, 2w/h, 2) in
// the drawing plane: two units high, centred on the origin. Effect matrices and
// crop rectangles act in that plane.
#pragma once
#include <atomic>

#include "vqbase/vq_pbo.h"
#include "vqbase/vq_rect.h"
#include "vqbase/vq_uniq.h"

class zi_dctx;

// Something a draw context can draw. Images are unique objects, so drawables are too.
class VQ_EXPORT zi_drawable : public zi_uniq {
 public:
  static constexpr vq_v2lu kId{0x3ac8f33a8867d0adull, 0x3f120ec948ab2bbaull};
  using zi_uniq::zi_uniq;
  // Records what the drawable shows into the context; 0, or 22 for no context.
  // The base draws nothing.
  virtual int32_t _draw(zi_dctx* context) { return context ? 0 : 22; }
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_drawable, zi_uniq>(this, id); }
};

class VQ_EXPORT zi_image : public zi_drawable {
 public:
  static constexpr vq_v2lu kId{0x29b44f92935be0a3ull, 0x56ba68e32ef53d23ull};
  using zi_drawable::zi_drawable;

  // The image's extent in the drawing plane; the bounds effect nodes crop and fit against.
  virtual vq_rectd _viewport() const = 0;
  // The media information that describes the image (retained); may be null.
  virtual vq_sptr<zi_dict> _description() const = 0;
  // Pixel size.
  virtual vq_v2u _size() const = 0;

  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_image, zi_drawable>(this, id); }
};

// Base of the image classes: no extent, no description, no pixels.
class VQ_EXPORT _zi_image : public zi_image {
 public:
  using zi_image::zi_image;
  vq_rectd _viewport() const override { return {0, 0, 0, 0}; }
  vq_sptr<zi_dict> _description() const override { return {}; }
  vq_v2u _size() const override { return {0, 0}; }
};

// The frame of a pixel buffer; described from the buffer's information on first use.
class VQ_EXPORT zi_image_from_pbo final : public _zi_image {
 public:
  static constexpr vq_v2lu kId{0x616f47727e1e4416ull, 0x2ec3306fe20d90e1ull};
  static const vq_sptr<zi_string>& kClassNameValue();  // "zi_image_from_pbo"
  static const vq_sptr<zi_string>& kPboKey();          // "pbo"

  explicit zi_image_from_pbo(const vq_sptr<zi_dict>& descriptor);

  vq_rectd _viewport() const override;
  // The buffer's information; null without a buffer.
  vq_sptr<zi_dict> _description() const override;
  vq_v2u _size() const override;
  virtual vq_sptr<zi_pbo> _pbo() const { return pbo_; }
  // Adds the buffer's quad to the context.
  int32_t _draw(zi_dctx* context) override;

  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_image_from_pbo, _zi_image>(this, id); }

 private:
  struct described {
    vq_rectd viewport;
    vq_v2i origin;
    vq_v2u size;
    uint64_t format;
  };
  const described& description() const;

  vq_sptr<zi_pbo> pbo_;
  mutable described described_{};
  mutable std::atomic<int32_t> described_state_{0};
};

// (-w/h, -1, 2w/h, 2); all zeros when a side is 0.
VQ_EXPORT vq_rectd vq_image_viewport_from_size(vq_v2u size);
// The unique image of a buffer; a null buffer gives an image without pixels.
VQ_EXPORT vq_sptr<zi_image> vq_image_from_pbo(zi_pbo* pbo);
// The image without pixels, shared for the process (borrowed).
VQ_EXPORT zi_image* vq_image_empty();
// The pixel size at which the image's viewport shows 2 units high: a cropped
// viewport asks for proportionally more pixels. 0 for a null image or a
// viewport without height; a size with a zero side is returned as it is.
VQ_EXPORT vq_v2u vq_image_pixel_size(zi_image* image);

// The rectangle r of the drawing plane in the pixel grid of an image of that
// pixel size and viewport, snapped to 1/4096 pixel.
VQ_EXPORT vq_rectf vq_image_map_rect(vq_v2u size, const vq_rectd* viewport, const vq_rectd* r);
// A buffer of exactly size at origin (0, 0) showing the image; options may give
// MediaVideoBufferFormatKey and MediaVideoBoundsKey (the part of the plane to
// show; the size's own viewport by default). Null for a zero size; zeros for
// no image or bounds that miss it. A whole-pixel window of a buffer's image at
// scale 1 is a view of that buffer's memory; anything else needs the GPU
// (null until scenes render).
VQ_EXPORT vq_sptr<zi_pbo> vq_image_to_pbo(zi_image* image, vq_v2u size, const vq_sptr<zi_dict>& options);

// Totals over the GPU renders of images so far: frames, nanoseconds waiting
// for texture uploads, drawing, and reading back.
struct vq_render_timings {
  uint64_t frames, upload_ns, draw_ns, read_ns;
};
VQ_EXPORT vq_render_timings vq_image_render_timings();
