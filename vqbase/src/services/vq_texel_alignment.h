// Pictures drawn texel for pixel: sampled at pixel centres, the nearest texel
// is exactly what linear filtering returns there, and llvmpipe fetches one
// texel instead of four.
#pragma once
#include <cstdint>

#include "vqbase/vq_draw.h"
#include "vqbase/vq_sampler.h"

// Whether the mesh, placed by mvp (row-major, model to clip space) in a
// viewport of the given size, maps its texture coordinates scaled by texels
// (texels per unit of s and t) onto window pixels by a shift of whole pixels,
// each axis kept or flipped, never turned or scaled.
VQ_EXPORT bool vq_texels_on_pixels(const vq_mesh& mesh, const vq_m44d& mvp, double viewport_width,
                                   double viewport_height, double texels_s, double texels_t);

// Whether the mesh, placed by mvp in a viewport of the given size, lies upright
// in it (window x follows s and window y follows t, each kept or flipped, at
// one depth); span then gets the window pixels one unit of s and of t covers.
VQ_EXPORT bool vq_texture_span(const vq_mesh& mesh, const vq_m44d& mvp, double viewport_width, double viewport_height,
                               double span[2]);

// Binds a nearest-sampling sampler object on the unit while it lives, when the
// item draws one texture texel for pixel; otherwise does nothing.
class vq_nearest_sampling {
 public:
  vq_nearest_sampling(const vq_draw_item& item, const vq_m44d& mvp, const int32_t viewport[4]);
  ~vq_nearest_sampling();
  vq_nearest_sampling(const vq_nearest_sampling&) = delete;
  vq_nearest_sampling& operator=(const vq_nearest_sampling&) = delete;

 private:
  bool bound_ = false;
};
