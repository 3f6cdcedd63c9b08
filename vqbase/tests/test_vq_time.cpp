// Time, rate and duration arithmetic: frame rounding, NTSC snapping, NaN
// ordering and the tolerance comparisons.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vqbase/vq_time.h"

namespace {
// NaN compares unequal to itself, so results expected to be NaN are checked with std::isnan
// instead of EXPECT_EQ.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const double kNtsc30 = 30000.0 / 1001.0;

TEST(VqTime, CeilAndFloorSnapProductsThatMissAFrameBoundaryByRounding) {
  // 0.28 * 25 is 7.000000000000001 and 1.16 * 25 is 28.999999999999996.
  ASSERT_GT(0.28 * 25, 7.0);
  // These two guards prove that the inputs really land on the wrong side of the frame boundary;
  // otherwise the snapping checks could pass with a plain ceil and floor.
  ASSERT_LT(1.16 * 25, 29.0);
  EXPECT_EQ(vq_time_to_frames_ceil(0.28, 25), 7);
  EXPECT_EQ(vq_time_to_frames_floor(1.16, 25), 29);
  // Real fractions still round the right way.
  EXPECT_EQ(vq_time_to_frames_ceil(0.281, 25), 8);
  // 1.159 * 25 is 28.975, too far from 29 to be rounding noise, so it must stay in frame 28.
  EXPECT_EQ(vq_time_to_frames_floor(1.159, 25), 28);
  // -0.5 * 25 is -12.5: ceil goes up to -12 and floor down to -13, so neither may simply truncate.
  EXPECT_EQ(vq_time_to_frames_ceil(-0.5, 25), -12);
  EXPECT_EQ(vq_time_to_frames_floor(-0.5, 25), -13);
}

TEST(VqTime, NearestFrameRoundsHalvesToEven) {
  EXPECT_EQ(vq_time_to_frames(2.5, 1), 2);
  EXPECT_EQ(vq_time_to_frames(3.5, 1), 4);
  // An hour holds 108000000 / 1001, about 107892.108 frames, not the 108000 of a true 30 per
  // second.
  EXPECT_EQ(vq_time_to_frames(3600.0, kNtsc30), 107892);
  EXPECT_DOUBLE_EQ(vq_time_from_frames(107892, kNtsc30), 107892 * 1001.0 / 30000.0);
}

TEST(VqTime, NanosecondsRoundToNearest) {
  EXPECT_EQ(vq_time_to_nanoseconds(1.5e-9), 2);
  EXPECT_EQ(vq_time_to_nanoseconds(-2.0), -2000000000);
  EXPECT_EQ(vq_duration_to_nanoseconds(0.1), 100000000);
  EXPECT_DOUBLE_EQ(vq_time_from_nanoseconds(1500000000), 1.5);
  EXPECT_DOUBLE_EQ(vq_duration_from_nanoseconds(-250), -2.5e-7);
}

TEST(VqTime, NormalizeSnapsOnlyFractionalRatesNearNtsc) {
  // 29.98 lies about 0.01 from 30000 / 1001 and snaps, while 29.99 lies about 0.02 away and does
  // not. Whole, negative, infinite and very large rates come back unchanged.
  struct Case { double in, out; } cases[] = {
      {29.97, kNtsc30},        {29.98, kNtsc30},
      {29.99, 29.99},          {30.0, 30.0},
      {23.976, 24000.0 / 1001}, {59.94, 60000.0 / 1001},
      {59.95, 60000.0 / 1001}, {25.5, 25.5},
      {-29.97, -29.97},        {0.0, 0.0},
      {kInf, kInf},            {48000.0, 48000.0},
      {5e9 + 0.5, 5e9 + 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(vq_timescale_normalize(c.in), c.out);
  }
  EXPECT_TRUE(std::isnan(vq_timescale_normalize(kNaN)));
}

TEST(VqTime, NanSortsFirstInCompareMinMaxAndClamp) {
  // The braced list compiles because the three functions share one signature. NaN ranks below even
  // negative infinity and equals itself here, unlike with the built-in operators.
  for (auto compare : {vq_time_compare, vq_timescale_compare, vq_duration_compare}) {
    EXPECT_EQ(compare(kNaN, 0), -1);
    EXPECT_EQ(compare(kNaN, kNaN), 0);
    EXPECT_EQ(compare(0, kNaN), 1);
    EXPECT_EQ(compare(-kInf, kNaN), 1);
    EXPECT_EQ(compare(1, 2), -1);
    EXPECT_EQ(compare(2, 2), 0);
    EXPECT_EQ(compare(-0.0, 0.0), 0);
  }
  // Follows from that order: max passes over a NaN in either position, while min returns it.
  for (auto max : {vq_time_max, vq_timescale_max, vq_duration_max}) {
    EXPECT_EQ(max(kNaN, 2), 2);
    EXPECT_EQ(max(2, kNaN), 2);
    EXPECT_EQ(max(1, 2), 2);
  }
  for (auto min : {vq_time_min, vq_timescale_min, vq_duration_min}) {
    EXPECT_TRUE(std::isnan(min(kNaN, 2)));
    EXPECT_TRUE(std::isnan(min(2, kNaN)));
    EXPECT_EQ(min(1, 2), 1);
  }
  for (auto clamp : {vq_time_clamp, vq_timescale_clamp, vq_duration_clamp}) {
    EXPECT_EQ(clamp(kNaN, 1, 5), 1);
    EXPECT_EQ(clamp(7, 5, 1), 5);  // bounds in either order
    EXPECT_EQ(clamp(0, 5, 1), 1);
    EXPECT_EQ(clamp(3, 1, 5), 3);
    EXPECT_TRUE(std::isnan(clamp(3, kNaN, 5)));  // a NaN bound becomes the upper one
    EXPECT_EQ(clamp(3, 5, kNaN), 3);  // a NaN lower bound limits nothing
  }
}

TEST(VqTime, SignAndValidityQueries) {
  // Looks at the sign bit because -0.0 == 0.0 is true and would hide a wrong sign.
  EXPECT_TRUE(std::signbit(vq_time_negate(0.0)));
  EXPECT_FALSE(std::signbit(vq_time_abs(-0.0)));
  EXPECT_EQ(vq_duration_minus(2.0), -2.0);
  EXPECT_TRUE(vq_time_is_invalid(vq_time_invalid()));
  EXPECT_FALSE(vq_time_is_invalid(kInf));
  EXPECT_TRUE(vq_time_is_not_finite(kInf));
  EXPECT_TRUE(vq_time_is_not_finite(kNaN));
  EXPECT_FALSE(vq_timescale_is_valid(vq_timescale_invalid()));
  EXPECT_TRUE(vq_timescale_is_valid(vq_timescale_zero()));
  EXPECT_FALSE(vq_duration_is_finite(vq_duration_invalid()));
  // Validity excludes NaN but not infinity, so an infinite duration is valid without being finite.
  EXPECT_TRUE(vq_duration_is_valid(kInf));
  EXPECT_EQ(vq_timescale::zero(), vq_timescale_zero());
}

TEST(VqTime, DivisionByZeroRateFollowsIeee) {
  EXPECT_EQ(vq_time_from_frames(5, 0.0), kInf);
  EXPECT_TRUE(std::isnan(vq_duration_ratio(0.0, 0.0)));
  EXPECT_EQ(vq_timescale_div(-1.0, 0.0), -kInf);
}

TEST(VqTime, ToleranceComparisonsAreRelative) {
  // The tolerance scales with the operands: at 100, an eps of 0.0001 allows a gap of about 0.01,
  // so 0.005 is equal and 0.02 is not. Near zero it shrinks too, which makes 0 less than 1e-12.
  struct Case { double a, b, eps; bool equal, greater, less; } cases[] = {
      {100.0, 100.005, 0.0001, true, false, false},
      {0.0, 1e-12, 0.0001, false, false, true},
      {0.0, 0.0, 0.0001, true, false, false},
      {0.0, 0.0, 0.0, true, false, false},
      {100.0, 100.02, 0.0001, false, false, true},
      {-100.0, -100.02, 0.0001, false, true, false},
      {1.0, 1.0 + 1.0 / 1200, 1.0 / 1200, true, false, false},
      {kNaN, kNaN, 0.0001, false, false, false},
      {kNaN, 1.0, 0.0001, false, false, false},
      {1.0, kNaN, 0.0001, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
    // For ordinary numbers exactly one of the three answers is true; with a NaN on either side
    // they are all false, so "not less and not greater" does not imply equal.
    EXPECT_EQ(vq_time_equal(c.a, c.b, c.eps), c.equal);
    EXPECT_EQ(vq_time_greater_than(c.a, c.b, c.eps), c.greater);
    EXPECT_EQ(vq_time_less_than(c.a, c.b, c.eps), c.less);
  }
}
}  // namespace
