// Rectangle construction, union and intersection in the three number types.
#include <gtest/gtest.h>

#include <cmath>

#include "vqbase/vq_rect.h"

namespace {
// One helper serves all three types because int32_t and float convert to double without loss. The
// comparison is exact, with no tolerance.
template <typename Rect>
void expect_rect(const Rect& r, double x, double y, double w, double h) {
  EXPECT_EQ(r.x, x);
  EXPECT_EQ(r.y, y);
  EXPECT_EQ(r.width, w);
  EXPECT_EQ(r.height, h);
}

TEST(VqRect, IntegerMakeLimitsCoordinatesAndFarEdges) {
  // Both the origin and the far edge are limited to -16777215..16777216, and the extent is what
  // remains between them. For x = -20000000 and width 30000000 the far edge is 10000000, so the
  // width becomes 10000000 + 16777215 = 26777215. When both edges land on the same limit, the
  // width is 0.
  struct Case { int32_t x, y; uint32_t w, h; int32_t ex, ey, ew, eh; } cases[] = {
      {10, 20, 30, 40, 10, 20, 30, 40},
      {20000000, 0, 10, 10, 16777216, 0, 0, 10},
      {-20000000, 0, 10, 10, -16777215, 0, 0, 10},
      {-20000000, 0, 30000000, 10, -16777215, 0, 26777215, 10},
      {16777200, 0, 0xFFFFFFFFu, 5, 16777200, 0, 16, 5},
      {0, -16777215, 10, 0xFFFFFFFFu, 0, -16777215, 10, 16777216 + 16777215},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
    vq_recti r;
    vq_recti_make(&r, c.x, c.y, c.w, c.h);
    expect_rect(r, c.ex, c.ey, c.ew, c.eh);
  }
  // A null result is accepted; returning at all is the whole check.
  vq_recti_make(nullptr, 1, 2, 3, 4);
}

TEST(VqRect, IntegerIntersection) {
  vq_recti a{0, 0, 10, 10}, out;
  vq_recti overlapping{5, 5, 10, 10}, touching{10, 0, 5, 10}, inside{2, 3, 4, 5}, apart{20, 20, 5, 5};
  EXPECT_EQ(vq_recti_intersect(&out, &a, &overlapping), 0);
  expect_rect(out, 5, 5, 5, 5);
  EXPECT_EQ(vq_recti_intersect(&out, &a, &inside), 0);
  expect_rect(out, 2, 3, 4, 5);
  // The shared edge x = 10 has no area, which gives 22. Both extents are zeroed, although the two
  // overlap by 10 in y.
  EXPECT_EQ(vq_recti_intersect(&out, &a, &touching), 22);
  EXPECT_EQ(out.width, 0);
  EXPECT_EQ(out.height, 0);
  EXPECT_EQ(vq_recti_intersect(&out, &a, &apart), 22);
  expect_rect(out, 20, 20, 0, 0);  // the origin stays

  // A missing second operand copies the first as it is.
  vq_recti flat{1, 2, 0, 7};
  EXPECT_EQ(vq_recti_intersect(&out, &a, nullptr), 0);
  expect_rect(out, 0, 0, 10, 10);
  // The copy keeps the height of 7, yet the return value still reports an empty rectangle.
  EXPECT_EQ(vq_recti_intersect(&out, &flat, nullptr), 22);
  expect_rect(out, 1, 2, 0, 7);
  EXPECT_EQ(vq_recti_intersect(&out, nullptr, &a), 22);
  expect_rect(out, 0, 0, 0, 0);
  EXPECT_EQ(vq_recti_intersect(nullptr, &a, &a), 22);

  // Extreme fields do not overflow.
  vq_recti huge{INT32_MAX - 5, 0, INT32_MAX, 10}, wide{INT32_MAX - 3, 0, 100, 10};
  // The right edge of huge doesn't fit in 32 bits, nor does that of wide, INT32_MAX + 97, so the
  // edges need a larger type. The overlap runs from INT32_MAX - 3 to that edge, which is 100.
  EXPECT_EQ(vq_recti_intersect(&out, &huge, &wide), 0);
  expect_rect(out, INT32_MAX - 3, 0, 100, 10);
}

template <typename Rect>
void check_floating_intersection(int (*intersect)(Rect*, const Rect*, const Rect*)) {
  Rect a{0, 0, 10, 10}, out;
  Rect overlapping{5, -5, 10, 10}, touching{0, 10, 10, 5}, b_before{-4, 2, 6, 3};
  EXPECT_EQ(intersect(&out, &a, &overlapping), 0);
  expect_rect(out, 5, 0, 5, 5);
  // The operands are swapped to show that the order doesn't matter.
  EXPECT_EQ(intersect(&out, &overlapping, &a), 0);
  expect_rect(out, 5, 0, 5, 5);
  EXPECT_EQ(intersect(&out, &a, &b_before), 0);
  expect_rect(out, 0, 2, 2, 3);
  EXPECT_EQ(intersect(&out, &a, &touching), 22);
  expect_rect(out, 0, 10, 0, 0);

  Rect flat{1, 2, 0, 7};
  EXPECT_EQ(intersect(&out, &flat, nullptr), 22);
  // Unlike the integer version, which keeps the 7 in this case, the floating ones zero both
  // extents of an empty result.
  expect_rect(out, 1, 2, 0, 0);
  EXPECT_EQ(intersect(&out, &a, nullptr), 0);
  expect_rect(out, 0, 0, 10, 10);
  EXPECT_EQ(intersect(&out, nullptr, &a), 22);
  expect_rect(out, 0, 0, 0, 0);
}

TEST(VqRect, FloatingIntersection) {
  check_floating_intersection<vq_rectf>(vq_rectf_intersect);
  check_floating_intersection<vq_rectd>(vq_rectd_intersect);
}

template <typename Rect>
void check_union(void (*unite)(Rect*, const Rect*, const Rect*)) {
  Rect a{0, 0, 10, 10}, b{-5, 5, 10, 20}, out;
  unite(&out, &a, &b);
  // x runs from -5 to 10 and y from 0 to 25, so the width is 15 and the height 25.
  expect_rect(out, -5, 0, 15, 25);
  unite(&out, &a, nullptr);
  expect_rect(out, 0, 0, 10, 10);
  unite(&out, nullptr, &b);
  expect_rect(out, -5, 5, 10, 20);
  unite(&out, nullptr, nullptr);
  expect_rect(out, 0, 0, 0, 0);
  unite(nullptr, &a, &b);
}

TEST(VqRect, UnionCoversBothOrCopiesThePresentOne) {
  check_union<vq_recti>(vq_recti_union);
  check_union<vq_rectf>(vq_rectf_union);
  check_union<vq_rectd>(vq_rectd_union);
}

TEST(VqRect, FloatingMakeZeroesExtentsThatAreNotPositive) {
  vq_rectd d;
  // NAN must be zeroed like -3. It fails every ordered comparison, so a test for w <= 0 would let
  // it through where a negated w > 0 does not.
  vq_rectd_make(&d, -1.5, 2.5, -3, NAN);
  expect_rect(d, -1.5, 2.5, 0, 0);
  vq_rectf f;
  vq_rectf_make(&f, 1, 2, 3, 4);
  expect_rect(f, 1, 2, 3, 4);
  vq_rectf_make(&f, 1, 2, 0, -0.0f);
  expect_rect(f, 1, 2, 0, 0);
}
}  // namespace
