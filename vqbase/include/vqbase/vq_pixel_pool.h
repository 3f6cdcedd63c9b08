// Frame blocks kept for reuse: a decoder or a renderer that hands out frame
// after frame of one size writes into pages already in memory instead of
// faulting fresh ones in for every frame. Bounded in blocks per size and in
// bytes; blocks left idle for a few seconds are given back at the next take or
// give.
#pragma once
#include <cstdint>

#include "vqbase/vq_host.h"

namespace vq_pixel_pool {

// A block of size bytes (null for 0 or when memory runs out).
VQ_EXPORT uint8_t* take(uint64_t size);
// Hands a block from take back; the pool keeps it or frees it.
VQ_EXPORT void give(uint8_t* block, uint64_t size);
// Frees every block the pool holds.
VQ_EXPORT void release_all();

}  // namespace vq_pixel_pool
