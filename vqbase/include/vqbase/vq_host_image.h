// Host images: an image read back for the user interface at a requested size.
// The interface wraps the bitmap's buffer in its own image type; the engine
// keeps the last bitmap of each request weakly, so repeated requests while it
// is shown cost nothing.
#pragma once
#include "vqbase/vq_icc.h"
#include "vqbase/vq_image.h"

struct vq_point_size {
  double width, height;
};

// Read-back pixels with their colour profile and size in points.
class VQ_EXPORT zi_host_bitmap final : public zi_object {
 public:
  static constexpr vq_v2lu kId{0x2f6b1d0c9a7e4b31ull, 0x8e51c3a40d2f7b69ull};
  zi_host_bitmap(vq_sptr<zi_pbo> pbo, vq_sptr<zi_icc_profile> profile, vq_point_size point_size)
      : pbo_(std::move(pbo)), profile_(std::move(profile)), point_size_(point_size) {}

  // Rows top down, premultiplied alpha.
  const vq_sptr<zi_pbo>& _pbo() const { return pbo_; }
  // Null: the pixels are in the working space.
  const vq_sptr<zi_icc_profile>& _profile() const { return profile_; }
  vq_point_size _point_size() const { return point_size_; }
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_host_bitmap, zi_object>(this, id); }

 private:
  vq_sptr<zi_pbo> pbo_;
  vq_sptr<zi_icc_profile> profile_;
  vq_point_size point_size_;
};

// The bitmap of the image at size (half-float RGBA); the same bitmap again
// while the last one for this image, size and options is alive. A size with a
// zero side gives a transparent 1 x 1 placeholder. Null for a null image.
VQ_EXPORT vq_sptr<zi_host_bitmap> vq_image_to_host_image(zi_image* image, vq_v2u size,
                                                         const vq_sptr<zi_dict>& options);
// The transparent 1 x 1 buffer of placeholders (sRGB, 8-bit RGBA), made once.
VQ_EXPORT zi_pbo* vq_host_image_placeholder();
