// Half-float pixels made 8-bit on the CPU, rounded to nearest as a GPU resolves them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vqbase/vq_host.h"

// One half float's value (NaN and infinities kept).
float vq_half_to_float(uint16_t h);
// count halves clamped to [0, 1], scaled to 255 and rounded to nearest (ties to even).
VQ_EXPORT void vq_half_to_unorm8(const uint16_t* from, uint8_t* to, size_t count);
