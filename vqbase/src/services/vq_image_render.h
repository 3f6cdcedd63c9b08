// The GPU path of images converted into buffers.
#pragma once
#include "vqbase/vq_image.h"

// A buffer of size and format showing the part shown of the drawing plane,
// drawn on the default device; null without a device or format, and on a
// device's port threads other than SCHED. Outside the port threads the buffer
// comes back at once, pending until drawn and read back; kept on the GPU
// (keep_on_gpu, or on a port thread) it is read back only when asked for.
vq_sptr<zi_pbo> vq_image_render(zi_image* image, vq_v2u size, const vq_rectd& shown, uint64_t format,
                                bool keep_on_gpu = false);
