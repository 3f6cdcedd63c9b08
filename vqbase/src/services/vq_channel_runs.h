// Per-channel surface calls that the composer may make as one call.
#pragma once
#include <cstdint>

#include "vqbase/vq_shader.h"

// Whether shaders i, i+1 and i+2 call one "_c" function for red, green and
// blue in that order with equal other uniforms: one call of the function
// without "_c" then does the same arithmetic on all three channels at once.
bool vq_is_channel_run(const zi_array& shaders, uint64_t i);

// The uniform a "_c" function takes on top of the all-channel one.
const char* vq_channel_uniform();
