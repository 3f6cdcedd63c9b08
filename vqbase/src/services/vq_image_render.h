// The GPU path of images converted into buffers.
#pragma once
#include "vqbase/vq_image.h"

// A buffer of size and format showing the part shown of the drawing plane,
// drawn on the default device and waited for; null without a device or
// format, and on a device's port threads.
vq_sptr<zi_pbo> vq_image_render(zi_image* image, vq_v2u size, const vq_rectd& shown, uint64_t format);
