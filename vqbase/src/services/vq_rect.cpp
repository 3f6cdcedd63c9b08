// Rectangle construction, union and intersection for pixel areas (integers)
// and geometry (floats and doubles).
#include "vqbase/vq_rect.h"

#include <algorithm>

namespace {
// Builds, unites and intersects rectangles held as origin plus size. The integer versions work on
// far edges in 64 bits and narrow at the end, while float and double share the templates below.
// Intersections return 0 for a filled result and 22 for an empty one or a missing out or a; unions
// skip a null operand. Results are written after the inputs have been read, so out may be the same
// rectangle as a or b.
constexpr int64_t kMinCoordinate = -0xffffff;
constexpr int64_t kMaxCoordinate = 0x1000000;

// Far edges are taken in 64 bits so that no sum of two fields can overflow.
int64_t far_x(const vq_recti& r) { return int64_t{r.x} + r.width; }
int64_t far_y(const vq_recti& r) { return int64_t{r.y} + r.height; }

// Union with a missing operand: the other one, or the zero rectangle.
template <typename Rect>
bool unite_missing(Rect* out, const Rect* a, const Rect* b) {
  // False means both operands exist and the caller still has to compute the union.
  if (a && b) return false;
  *out = a ? *a : b ? *b : Rect{};
  return true;
}

template <typename Rect>
void unite_floating(Rect* out, const Rect* a, const Rect* b) {
  if (!out || unite_missing(out, a, b)) return;
  // Only a null pointer leaves an operand out; an empty rectangle still counts with its origin.
  // Uniting {0, 0, 0, 0} with {10, 10, 5, 5} gives {0, 0, 15, 15}.
  auto x = std::min(a->x, b->x), y = std::min(a->y, b->y);
  auto right = std::max(a->x + a->width, b->x + b->width);
  auto top = std::max(a->y + a->height, b->y + b->height);
  *out = Rect{x, y, right - x, top - y};
}

// The overlap along one axis: it starts at the later origin and is no longer
// than what either rectangle has left from there.
template <typename T>
void overlap(T a_origin, T a_extent, T b_origin, T b_extent, T& origin, T& extent) {
  // For origin 0, extent 10 against origin 4, extent 3 the result is origin 4, extent min(6, 3) =
  // 3. Against origin 12 it is negative, min(-2, 3) = -2, which the caller takes as empty.
  if (b_origin >= a_origin) {
    origin = b_origin;
    extent = std::min(a_origin + a_extent - b_origin, b_extent);
  } else {
    origin = a_origin;
    extent = std::min(b_origin + b_extent - a_origin, a_extent);
  }
}

template <typename Rect>
int intersect_floating(Rect* out, const Rect* a, const Rect* b) {
  if (!out) return 22;
  if (!a) {
    *out = Rect{};
    return 22;
  }
  Rect r = *a;
  if (b) {
    overlap(a->x, a->width, b->x, b->width, r.x, r.width);
    overlap(a->y, a->height, b->y, b->height, r.y, r.height);
  }
  *out = r;
  if (r.width > 0 && r.height > 0) return 0;
  // Both sizes are zeroed even if only one axis misses, but the computed origin stays in out.
  out->width = out->height = 0;
  return 22;
}

// The comparison is false for NaN too, so a NaN size becomes 0.
template <typename T>
T positive_or_zero(T v) { return v > 0 ? v : 0; }
}  // namespace

extern "C" {
void vq_recti_make(vq_recti* out, int32_t x, int32_t y, uint32_t width, uint32_t height) {
  if (!out) return;
  int64_t x0 = std::clamp<int64_t>(x, kMinCoordinate, kMaxCoordinate);
  int64_t y0 = std::clamp<int64_t>(y, kMinCoordinate, kMaxCoordinate);
  // The far edge comes from the unclamped x, so the part outside the range is cut off, not shifted
  // in: x = -0x1000000 with width 16 starts at -0xffffff and keeps width 15. The max with x0 stops
  // the width from going negative.
  int64_t x1 = std::max(std::min(int64_t{x} + width, kMaxCoordinate), x0);
  int64_t y1 = std::max(std::min(int64_t{y} + height, kMaxCoordinate), y0);
  *out = vq_recti{int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0)};
}

void vq_recti_union(vq_recti* out, const vq_recti* a, const vq_recti* b) {
  if (!out || unite_missing(out, a, b)) return;
  int64_t x = std::min(a->x, b->x), y = std::min(a->y, b->y);
  int64_t right = std::max(far_x(*a), far_x(*b)), top = std::max(far_y(*a), far_y(*b));
  *out = vq_recti{int32_t(x), int32_t(y), int32_t(right - x), int32_t(top - y)};
}

int vq_recti_intersect(vq_recti* out, const vq_recti* a, const vq_recti* b) {
  if (!out) return 22;
  if (!a) {
    *out = vq_recti{};
    return 22;
  }
  // With no b the result is a itself, copied even when it is empty.
  if (!b) {
    *out = *a;
    return a->width != 0 && a->height != 0 ? 0 : 22;
  }
  // Clamping to b keeps the origin of an empty result on b's edge. For x spans 20 to 24 in a and
  // 10 to 15 in b, both x and right become 15, so the width is 0.
  int64_t x = std::min<int64_t>(std::max(a->x, b->x), far_x(*b));
  int64_t y = std::min<int64_t>(std::max(a->y, b->y), far_y(*b));
  int64_t right = std::max<int64_t>(std::min(far_x(*a), far_x(*b)), b->x);
  int64_t top = std::max<int64_t>(std::min(far_y(*a), far_y(*b)), b->y);
  bool filled = right > x && top > y;
  *out = vq_recti{int32_t(x), int32_t(y), filled ? int32_t(right - x) : 0, filled ? int32_t(top - y) : 0};
  return filled ? 0 : 22;
}

void vq_rectf_make(vq_rectf* out, float x, float y, float width, float height) {
  // Unlike the integer version, the origin is not clamped to a range; only the sizes are adjusted.
  if (out) *out = vq_rectf{x, y, positive_or_zero(width), positive_or_zero(height)};
}
void vq_rectf_union(vq_rectf* out, const vq_rectf* a, const vq_rectf* b) { unite_floating(out, a, b); }
int vq_rectf_intersect(vq_rectf* out, const vq_rectf* a, const vq_rectf* b) { return intersect_floating(out, a, b); }

void vq_rectd_make(vq_rectd* out, double x, double y, double width, double height) {
  if (out) *out = vq_rectd{x, y, positive_or_zero(width), positive_or_zero(height)};
}
void vq_rectd_union(vq_rectd* out, const vq_rectd* a, const vq_rectd* b) { unite_floating(out, a, b); }
int vq_rectd_intersect(vq_rectd* out, const vq_rectd* a, const vq_rectd* b) { return intersect_floating(out, a, b); }
}
