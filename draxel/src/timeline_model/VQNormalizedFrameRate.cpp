#include "timeline_model/VQNormalizedFrameRate.h"

#include <cmath>

double VQNormalizedFrameRate(double rate) {
  if (!(rate > 0) || rate == std::floor(rate)) return rate;
  static const struct {
    double written, exact;
  } rates[] = {{23.976, 24000.0 / 1001.0}, {29.97, 30000.0 / 1001.0}, {59.94, 60000.0 / 1001.0}};
  for (const auto &r : rates)
    if (std::fabs(rate - r.written) <= 0.01) return r.exact;
  return rate;
}
