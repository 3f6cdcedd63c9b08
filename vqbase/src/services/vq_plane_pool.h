// Plane textures of decoded pictures kept between frames: a picture's planes
// are uploaded into the storage of an earlier picture's, not into new textures.
#pragma once
#include "vqbase/vq_device.h"
#include "vqbase/vq_ycbcr_planes.h"

// A set kept for the device (its textures' storage reused when the shape
// matches), or an empty one.
vq_ycbcr::plane_textures vq_plane_pool_take(const zi_device* device);
// Keeps the set for a later picture; past a few sets its textures are deleted
// on the device's DELETE port.
void vq_plane_pool_give(zi_device* device, vq_ycbcr::plane_textures set);
// Deletes every set kept for the device on the device's DELETE port (once pictures stop coming).
void vq_plane_pool_release(zi_device* device);
