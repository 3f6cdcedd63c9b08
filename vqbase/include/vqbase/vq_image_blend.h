// Blends: a stack of images, each weighted by four amounts (red, green, blue and
// alpha multipliers), laid one over the other in list order; and the image of a
// media file's frame at a time.
#pragma once
#include "vqbase/vq_draw.h"
#include "vqbase/vq_image.h"

class VQ_EXPORT zi_image_blend final : public _zi_image {
 public:
  static constexpr vq_v2lu kId{0x67dd0ff25673f00cull, 0xbedcccf680428241ull};
  static const vq_sptr<zi_string>& kClassNameValue();  // "zi_image_blend"
  static const vq_sptr<zi_string>& kImagesKey();       // "images": array of images
  static const vq_sptr<zi_string>& kAmountsKey();      // "amounts": array of four-number values
  static const vq_sptr<zi_string>& kModesKey();        // "modes": kept, not read

  explicit zi_image_blend(const vq_sptr<zi_dict>& descriptor);

  // vq_image_viewport_from_size of the bounding size.
  vq_rectd _viewport() const override;
  // {orientation 4, the bounding rectangle's size and origin}.
  vq_sptr<zi_dict> _description() const override { return description_; }
  vq_v2u _size() const override { return size_; }
  // Each image under the diagonal colour matrix of its amounts, in order (entries may be null).
  virtual vq_sptr<zi_array> _weighted_images() const { return weighted_; }
  // Adds the weighted images in list order, each over the ones before it; when
  // the modes are vq_blend_mode_sum(), their sum made apart, laid over what lies below.
  int32_t _draw(zi_dctx* context) override;
  // The sum made apart when summed, else null. Alone the blend is a copy of its
  // pixels, so rendering the blend on its own may render the sum instead.
  const vq_sptr<zi_image>& _sum() const { return sum_; }
  // When the first image is a summed blend of the same extent, the blend drawn
  // with that sum's images added where they are drawn instead of made apart:
  // on a cleared float target at the blend's own size the same pixels (but
  // for the sum's unpremultiplied round trip, a last place in half float),
  // one full-size target and copy fewer. Else null.
  vq_sptr<zi_drawable> _with_first_sum_in_place() const;

  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_image_blend, _zi_image>(this, id); }

 private:
  int32_t draw_sum(zi_dctx* context);

  vq_sptr<zi_array> weighted_;
  bool summed_ = false;
  vq_v2u size_{0, 0};
  vq_sptr<zi_dict> description_;
  vq_sptr<zi_image> sum_;  // one for every drawing: its rendering is found again by its identity
};

// What a camera sees of a drawable. Inside another drawing it draws its
// drawable under the enclosing camera; its own camera counts when the scene
// itself is rendered into pixels.
class VQ_EXPORT zi_image_from_scene final : public _zi_image {
 public:
  static constexpr vq_v2lu kId{0x7721dcc54b6af4a3ull, 0xc2de1dc8eed59c1dull};
  static const vq_sptr<zi_string>& kClassNameValue();  // "zi_image_from_scene"
  static const vq_sptr<zi_string>& kCameraKey();       // "camera"
  static const vq_sptr<zi_string>& kDrawableKey();     // "drawable"

  explicit zi_image_from_scene(const vq_sptr<zi_dict>& descriptor);

  vq_rectd _viewport() const override { return vq_image_viewport_from_size(_size()); }
  // {the camera's size, orientation 4}.
  vq_sptr<zi_dict> _description() const override { return description_; }
  vq_v2u _size() const override { return camera_ ? camera_->_size() : vq_v2u{0, 0}; }
  // Adds the drawable; 0, also for no context.
  int32_t _draw(zi_dctx* context) override;
  const vq_sptr<zi_camera>& camera() const { return camera_; }
  const vq_sptr<zi_drawable>& drawable() const { return drawable_; }

  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_image_from_scene, _zi_image>(this, id); }

 private:
  vq_sptr<zi_camera> camera_;
  vq_sptr<zi_drawable> drawable_;
  vq_sptr<zi_dict> description_;
};

// The unique scene of drawable seen by camera; null when either is missing.
VQ_EXPORT vq_sptr<zi_image> vq_image_from_scene(const vq_sptr<zi_drawable>& drawable,
                                                const vq_sptr<zi_camera>& camera);

// The "modes" value that makes a blend add its weighted images (premultiplied
// pixels summed) instead of laying each over the ones before: weights adding up
// to one then give the linear mix of the images. The sum is made apart and laid
// over whatever lies below the blend. Same object on every call.
VQ_EXPORT const vq_sptr<zi_string>& vq_blend_mode_sum();  // "sum"

// Images paired with their amounts (a pair missing either part is dropped):
// none -> null; one -> that image under its amounts' colour matrix (the image
// itself for (1, 1, 1, 1)); more -> the unique blend of the pairs and modes.
VQ_EXPORT vq_sptr<zi_image> vq_image_blend(const vq_sptr<zi_array>& images, const vq_sptr<zi_array>& amounts,
                                           const vq_sptr<zi_object>& modes);

// The frame at time of the media at path: the extra request (may be null) with
// {MediaPathKey: path, MediaTimeKey: time} over it, opened by the media layer.
VQ_EXPORT vq_sptr<zi_image> vq_image_from_media(const vq_sptr<zi_string>& path, const vq_sptr<zi_dict>& request,
                                                double time);
