// Helpers of the GPU tests: running work on a device port and waiting for it,
// and a GL context of the test's own on a device.
#pragma once
#include <functional>

#include "vqbase/vq_device.h"

namespace gpu_fixtures {

// The default device (enumerating on first use).
vq_sptr<zi_device> device();
// Runs fn on the device's port of kind and returns when it has run.
void on_port(zi_device* device, int32_t kind, const std::function<void()>& fn);
// Runs fn on the DRAW port of the default device.
void on_draw(const std::function<void()>& fn);
// Posts fn to the DRAW port of the default device without waiting for it.
void start_on_draw(const std::function<void()>& fn);

}  // namespace gpu_fixtures
