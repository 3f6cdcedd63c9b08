// Text rendering: a text parameter dictionary (vq_text.h) becomes a pixel buffer
// object whose pixels are the rendered title. Equal dictionaries share one live
// buffer, rendered once, lazily, on the text port "vqbase - vq_text_render".
//
// Geometry: text boxes are measured in text units of half the project frame
// height; "bg padding" adds pixels on every side. Buffers are 8-bit RGBA,
// premultiplied sRGB, rows bottom-up.
#pragma once
#include <cstdint>

#include "vqbase/vq_dict.h"
#include "vqbase/vq_image.h"
#include "vqbase/vq_pbo.h"
#include "vqbase/vq_rect.h"

// The interface identifier text buffers answer besides the pixel buffer's.
inline constexpr vq_v2lu kVqTextBufferId{0x0cb78b06424f10cfull, 0x4bc0f86355a9f510ull};

// Pixels per text unit: half the height of "project size" in "text-info", or 540
// when that height is 0, absent or not a number.
VQ_EXPORT double pixelScaleFromParams(const vq_sptr<zi_dict>& params);
// The padded text box in text units, centred on the origin (negative sizes become 0).
VQ_EXPORT vq_rectd rectFromParams(const vq_sptr<zi_dict>& params);
// (0, 0) and the padded text box in pixels, rounded up.
VQ_EXPORT vq_recti pixelRectFromParams(const vq_sptr<zi_dict>& params);

// The text buffer for params (shared while it lives), or null when none can be
// made. A box with no pixels, or more than the buffer limit (sides of 16384
// pixels, 256 MiB), gives a buffer without information and without pixels.
VQ_EXPORT vq_sptr<zi_pbo> pboFromParams(const vq_sptr<zi_dict>& params);

// The text buffer for params as an image (null when no buffer is made).
VQ_EXPORT vq_sptr<zi_image> vq_image_from_text(const vq_sptr<zi_dict>& params);

// How many renders the text port has run in this process.
VQ_EXPORT uint64_t vq_text_renders_run();
