/*
 * Snaps a rate within 0.01 of 24000/1001, 30000/1001 or 60000/1001 to that fraction, leaving
 * others unchanged.
 */
#include "timeline_model/VQNormalizedFrameRate.h"

#include <cmath>
#include <initializer_list>

double VQNormalizedFrameRate(double rate) {
  if (!std::isfinite(rate) || rate <= 0 || rate == std::trunc(rate)) return rate;
  for (double exact : {24000.0 / 1001.0, 30000.0 / 1001.0, 60000.0 / 1001.0})
    if (std::fabs(rate - exact) <= 0.01) return exact;
  return rate;
}
