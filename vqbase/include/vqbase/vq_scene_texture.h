// A scene drawn straight into a texture that another shared context samples:
// on the device's DRAW thread, into a name kept for the sampler's shape, with
// a fence instead of a read-back and a second upload.
#pragma once
#include "vqbase/vq_image_blend.h"
#include "vqbase/vq_sampler.h"
#include "vqbase/vq_texture.h"

// A GL name holding a drawn frame and the fence of its drawing.
struct vq_scene_texture {
  uint32_t name = 0;
  void* fence = nullptr;
  // After the last draw that sampled it in another context: until it has
  // run, the name must not be drawn into again.
  void* sampled = nullptr;
};

// Draws scene (its own camera) into a texture of the sampler's rectangle,
// format, wraps and filter; waits for the commands to be issued, not run. A
// blend with a sum at its bottom (a dissolve) adds the sum up in the texture.
// False when nothing was drawn: the scene needs other images drawn on the GPU
// first (the caller then goes through vq_texture_create), or no device.
VQ_EXPORT bool vq_scene_render_to_texture(zi_image_from_scene* scene, const zi_sampler* sampler, zi_device* device,
                                          vq_scene_texture* out);
// As vq_scene_render_to_texture where under, an image of the scene the caller
// draws itself beneath the texture, is all there is to see: only the box of the
// target that the rest of the scene covers is drawn, given in *over in the
// target's pixels (row 0 at the bottom), and two pixels round it for a
// filtered read of its edge. An empty box: nothing lies over under, and no
// texture is made. The whole target when under's drawing is not all beneath
// the rest.
VQ_EXPORT bool vq_scene_render_over(zi_image_from_scene* scene, const zi_image* under, const zi_sampler* sampler,
                                    zi_device* device, vq_scene_texture* out, vq_recti* over);
// Marks, in the calling context, the end of a draw that sampled the texture
// (the previous mark is let go).
VQ_EXPORT void vq_scene_texture_sampled(vq_scene_texture* texture);
// Gives the name back to the device's texture cache (deleted when it has no
// room) and deletes the fences; the texture is empty afterwards. A sampled
// texture goes back from the DELETE port once its last sampling draw has run.
VQ_EXPORT void vq_scene_texture_release(zi_device* device, const zi_sampler* sampler, vq_scene_texture* texture);
