// The conversion from the working space (CIE XYZ) into a matrix/TRC profile's
// colours, worked on the CPU: what the output stages of vq_profile_stages.h
// draw on the GPU, for pictures read back anyway (an export), where a
// full-frame pass on a software rasteriser costs more than a table.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vqbase/vq_icc.h"

struct vq_profile_encoder;

// The profile's encoder, made once per profile and kept for the process; null
// for a profile without a colorant matrix and parametric (or gamma) tone
// curves, which only the GPU stages convert.
VQ_EXPORT const vq_profile_encoder* vq_profile_encoder_for(const zi_icc_profile* profile);

// `pixels` premultiplied half-float RGBA pixels of the working space into
// premultiplied 8-bit RGBA in the profile, as the GPU's stages draw them over
// nothing: the straight colour through the inverse colorant matrix and inverse
// tone curves, clamped to [0, 1], weighted by its alpha, rounded to nearest.
// A pixel whose alpha is not above 0 (or NaN) is transparent black.
VQ_EXPORT void vq_profile_encode_half_rgba(const vq_profile_encoder* encoder, const uint16_t* from, uint8_t* to,
                                           size_t pixels);
