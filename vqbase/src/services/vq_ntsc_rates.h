// The three NTSC rates and the rule that matches a fractional rate to one.
#pragma once
#include <cmath>
#include <initializer_list>

namespace vq_ntsc {
inline constexpr double k23_976 = 24000.0 / 1001.0;
inline constexpr double k29_97 = 30000.0 / 1001.0;
inline constexpr double k59_94 = 60000.0 / 1001.0;
inline constexpr double kMatchDistance = 0.01;

// The first NTSC rate within 0.01 of rate, in the order 23.976, 29.97, 59.94;
// 0 when none matches.
inline double match(double rate) {
  for (double ntsc : {k23_976, k29_97, k59_94})
    if (std::fabs(rate - ntsc) <= kMatchDistance) return ntsc;
  return 0.0;
}
}  // namespace vq_ntsc
