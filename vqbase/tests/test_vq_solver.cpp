// The keyframe segment solver: holds, chord and Catmull-Rom slopes, curve
// ends, and the power-series helpers.
#include <gtest/gtest.h>

#include "vqbase/vq_solver.h"

namespace {
struct Cubic {
  double c[4];
  double value(double t) const { return c[0] + t * (c[1] + t * (c[2] + t * c[3])); }
  double slope(double t) const { return c[1] + t * (2 * c[2] + t * 3 * c[3]); }
};

Cubic solve(const double (&t)[4], const double (&y)[4], uint32_t k1, uint32_t k2, int expected_result = 4) {
  const uint32_t k[4] = {7, k1, k2, 7};  // the outer kinds play no part
  Cubic cubic;
  EXPECT_EQ(vq_hermite_segment(cubic.c, t, y, k), expected_result);
  return cubic;
}

TEST(VqSolver, SmoothKeysUseCentralDifferences) {
  const double t[4] = {0, 1, 2, 3}, y[4] = {0, 1, 0, 1};
  Cubic s = solve(t, y, 2, 2);
  EXPECT_NEAR(s.value(1), 1, 1e-12);
  EXPECT_NEAR(s.value(2), 0, 1e-12);
  EXPECT_NEAR(s.slope(1), 0, 1e-12);  // (0 - 0) / 2
  EXPECT_NEAR(s.slope(2), 0, 1e-12);  // (1 - 1) / 2

  const double t2[4] = {0, 2, 3, 7}, y2[4] = {1, 5, 2, 10};
  s = solve(t2, y2, 9, 2);
  EXPECT_NEAR(s.slope(2), (2.0 - 1.0) / 3.0, 1e-12);
  EXPECT_NEAR(s.slope(3), (10.0 - 5.0) / 5.0, 1e-12);
}

TEST(VqSolver, LinearKeysAndCurveEndsTakeTheChord) {
  const double t[4] = {0, 1, 3, 4}, y[4] = {9, 2, 6, -5};
  const double chord = (6.0 - 2.0) / 2.0;
  Cubic line = solve(t, y, 1, 1);
  EXPECT_NEAR(line.c[2], 0, 1e-12);
  EXPECT_NEAR(line.c[3], 0, 1e-12);
  EXPECT_NEAR(line.value(1), 2, 1e-12);
  EXPECT_NEAR(line.value(3), 6, 1e-12);

  // Linear into smooth leaves A along the chord and arrives with the central slope.
  Cubic mixed = solve(t, y, 1, 2);
  EXPECT_NEAR(mixed.slope(1), chord, 1e-12);
  EXPECT_NEAR(mixed.slope(3), (-5.0 - 2.0) / 3.0, 1e-12);
  // Smooth into linear: B's kind 0 or 1 gives the chord at B.
  Cubic into_linear = solve(t, y, 2, 0);
  EXPECT_NEAR(into_linear.slope(1), (6.0 - 9.0) / 3.0, 1e-12);
  EXPECT_NEAR(into_linear.slope(3), chord, 1e-12);

  // First and last segments of a curve: the missing neighbour is the key itself.
  const double first[4] = {1, 1, 3, 4};
  EXPECT_NEAR(solve(first, y, 2, 2).slope(1), chord, 1e-12);
  const double last[4] = {0, 1, 3, 3};
  EXPECT_NEAR(solve(last, y, 2, 2).slope(3), chord, 1e-12);
}

TEST(VqSolver, HoldsAndMissingInputs) {
  const double y[4] = {0, 4, 8, 0};
  const double same_time[4] = {0, 2, 2, 3}, reversed[4] = {0, 3, 2, 4}, ordered[4] = {0, 1, 2, 3};
  for (Cubic c : {solve(same_time, y, 2, 2, 1), solve(reversed, y, 2, 2, 1), solve(ordered, y, 0, 2, 1)}) {
    EXPECT_EQ(c.c[0], 4);
    EXPECT_EQ(c.c[1], 0);
    EXPECT_EQ(c.c[2], 0);
    EXPECT_EQ(c.c[3], 0);
  }
  const uint32_t k[4] = {2, 2, 2, 2};
  double out[4] = {1, 1, 1, 1};
  EXPECT_EQ(vq_hermite_segment(nullptr, ordered, y, k), 0);
  EXPECT_EQ(vq_hermite_segment(out, ordered, nullptr, k), 0);
  for (double c : out) EXPECT_EQ(c, 0);
}

TEST(VqSolver, PowerBasisAndSeries) {
  struct Case { uint32_t i, k; double x, p, value; } cases[] = {
      {2, 0, 3, 1, 9},     {2, 0, -3, 1, -9},  // the sign of x is carried
      {0, 0, -2, 1, -1},   {3, 1, 2, 1, 12},   // d/dx x^3 = 3 x^2
      {2, 2, 5, 1, 2},     {2, 3, 5, 1, 0},    // derivatives past the degree vanish
      {1, 0, 4, 0.5, 2},   {1, 1, 4, 0.5, 0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "i=" << c.i << " k=" << c.k << " x=" << c.x);
    EXPECT_DOUBLE_EQ(vq_power_basis(c.i, c.k, c.x, c.p), c.value);
  }
  const double c[3] = {1, 2, 3};
  EXPECT_EQ(vq_series_eval(nullptr, c, 2, 2, 0), 17);
  EXPECT_EQ(vq_series_eval(nullptr, c, 2, -2, 0), 9);
  EXPECT_EQ(vq_series_eval(vq_power_basis, c, 2, 2, 1), 17);
  EXPECT_EQ(vq_series_eval(vq_power_basis, c, 2, -2, 1), -17);
  EXPECT_EQ(vq_series_eval(nullptr, c, 0, 5, 0), 1);
}
}  // namespace
