#pragma once
// Drawn pictures come out in the engine's working space; shown, thumbnailed
// and exported they are BT.709 video. One conversion for all of them.
#include "vqbase/vq_icc.h"
#include "vqbase/vq_image_ops.h"

inline zi_icc_profile *VQVideoProfile() { return vq_icc_profile_builtin(1); }

inline vq_sptr<zi_image> VQEncodedAsVideo(const vq_sptr<zi_image> &image) {
  return image ? vq_image_transform_color(image, vq_sptr<zi_icc_profile>::borrow(VQVideoProfile())) : nullptr;
}
