// Axis-aligned rectangles {x, y, width, height} in three number types. The far
// edges are x + width and y + height. A null out argument does nothing.
#pragma once
#include <cstdint>
#include "vqbase/vq_host.h"

struct vq_recti { int32_t x, y, width, height; };
struct vq_rectf { float x, y, width, height; };
struct vq_rectd { double x, y, width, height; };

extern "C" {
// Integer rectangles stay within [-16777215, 16777216] on both axes.
VQ_EXPORT void vq_recti_make(vq_recti* out, int32_t x, int32_t y, uint32_t width, uint32_t height);
// A null operand is skipped; both null give the zero rectangle.
VQ_EXPORT void vq_recti_union(vq_recti* out, const vq_recti* a, const vq_recti* b);
// 0, or 22 when the result is empty (its width and height are then 0) or a is null.
VQ_EXPORT int vq_recti_intersect(vq_recti* out, const vq_recti* a, const vq_recti* b);

// Widths and heights that are not above 0 become 0.
VQ_EXPORT void vq_rectf_make(vq_rectf* out, float x, float y, float width, float height);
VQ_EXPORT void vq_rectf_union(vq_rectf* out, const vq_rectf* a, const vq_rectf* b);
VQ_EXPORT int vq_rectf_intersect(vq_rectf* out, const vq_rectf* a, const vq_rectf* b);

VQ_EXPORT void vq_rectd_make(vq_rectd* out, double x, double y, double width, double height);
VQ_EXPORT void vq_rectd_union(vq_rectd* out, const vq_rectd* a, const vq_rectd* b);
VQ_EXPORT int vq_rectd_intersect(vq_rectd* out, const vq_rectd* a, const vq_rectd* b);
}

// Whether r is the rectangle of a width x height target at the origin.
inline bool vq_recti_is_whole(const vq_recti& r, int32_t width, int32_t height) {
  return r.x == 0 && r.y == 0 && r.width == width && r.height == height;
}
