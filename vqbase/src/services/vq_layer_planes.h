// A layer drawn from a movie picture kept as planes converts the planes in its
// own draw, so the picture's pixels are never made. Drawn texel for pixel, its
// image stage fetches the texel's Y, Cb and Cr and gives the colour the 8-bit
// texture of the converted picture would hold; drawn scaled (upright), it
// samples the planes bilinearly and converts once, within about a level of
// the converted texture sampled bilinearly.
#pragma once
#include <cstdint>

#include "vqbase/vq_draw.h"
#include "vqbase/vq_pso.h"
#include "vqbase/vq_texture.h"
#include "vqbase/vq_ycbcr_planes.h"

class vq_layer_planes {
 public:
  // For an item whose first stage is the image of its only sampler, placed
  // texel for pixel or scaled upright (linear sampling, no repeat) by mvp in
  // the viewport, whose texture (uploaded) keeps planes for an 8-bit
  // texture; false otherwise (the item draws as it is).
  bool prepare(const vq_draw_item& item, const vq_m44d& mvp, const int32_t viewport[4],
               const vq_sptr<zi_device>& device);
  // The state to bind in place of the item's.
  const vq_sptr<zi_pso>& state() const { return state_; }
  // After state()->_bind(): the planes on the units past the state's, and the conversion.
  void bind() const;
  void unbind() const;

 private:
  vq_sptr<zi_pso> state_;
  vq_sptr<zi_texture> texture_;
  vq_ycbcr::planes planes_{};
  const vq_ycbcr::plane_textures* uploaded_ = nullptr;
  bool filtered_ = false;
};
