#pragma once
// The engine's own picture of a timeline (or any pin) at a time, as BT.709
// video-range luma, and how close a decoded picture's luma comes to it.

#include "vqbase/vq_library.h"

#include <cstdint>
#include <vector>

// Empty when the pin gives no picture there.
std::vector<double> VQEngineLuma(const vq_sptr<zi_library> &library, const vq_sptr<zi_object> &pin, double t, int width,
                                 int height);

// Luma PSNR in dB of a decoded picture against the reference; 99 when equal.
double VQLumaPsnr(const std::vector<double> &reference, const uint8_t *luma, int width, int height, int stride);
