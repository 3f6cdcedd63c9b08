// Rounded NTSC rates snap to their exact values; everything else passes.

#include "timeline_model/VQNormalizedFrameRate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(NormalizedFrameRate, SnapsNearNtscRatesOnly) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double rate, expected;
  } cases[] = {{23.976, 24000.0 / 1001}, {23.98, 24000.0 / 1001}, {23.966, 24000.0 / 1001},
               {29.97, 30000.0 / 1001},  {29.96, 30000.0 / 1001}, {59.94, 60000.0 / 1001},
               {23.95, 23.95},           {24.0, 24.0},            {30.0, 30.0},
               {25.0, 25.0},             {29.5, 29.5},            {-29.97, -29.97},
               {0.0, 0.0}};
  for (const auto &c : cases) EXPECT_EQ(VQNormalizedFrameRate(c.rate), c.expected) << c.rate;
  // Checked apart from the table because NaN never equals itself.
  EXPECT_TRUE(std::isnan(VQNormalizedFrameRate(nan)));
}
