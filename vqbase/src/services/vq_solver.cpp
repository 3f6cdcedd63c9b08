// The segment solver behind keyframe animation: a cubic Hermite segment
// through two keys, found by solving the 4 x 4 system of its end values and
// slopes in absolute time.
#include "vqbase/vq_solver.h"

#include <cmath>

#include "vqbase/vq_matrix.h"

namespace {
constexpr uint32_t kHold = 0, kLinear = 1, kSmooth = 2;  // keyframe interpolation kinds
}

extern "C" {
int vq_hermite_segment(double out[4], const double t[4], const double y[4], const uint32_t k[4]) {
  if (!out) return 0;
  if (!t || !y || !k) {
    out[0] = out[1] = out[2] = out[3] = 0.0;
    return 0;
  }
  const double t0 = t[0], t1 = t[1], t2 = t[2], t3 = t[3];
  if (t1 >= t2 || k[1] == kHold) {
    out[0] = y[1], out[1] = out[2] = out[3] = 0.0;
    return 1;
  }
  const double chord = (y[2] - y[1]) / (t2 - t1);
  // At the first and last keys the neighbour is the key itself: use the chord.
  const double m1 = k[1] == kLinear || t0 >= t1 ? chord : (y[2] - y[0]) / (t2 - t0);
  const double m2 = k[2] < kSmooth || t2 >= t3 ? chord : (y[3] - y[1]) / (t3 - t1);

  double system[16] = {
      1, t1, t1 * t1, t1 * t1 * t1,  //
      1, t2, t2 * t2, t2 * t2 * t2,  //
      0, 1, t1 + t1, t1 * 3 * t1,    //
      0, 1, t2 + t2, t2 * 3 * t2,
  };
  out[0] = y[1], out[1] = y[2], out[2] = m1, out[3] = m2;
  uint32_t perm[4];
  vq_matrix_lu_decompose(system, 4, perm);
  return 4 - vq_matrix_lu_solve(system, 4, perm, out);
}

double vq_power_basis(uint32_t i, uint32_t k, double x, double p) {
  double exponent = i * p, factor = 1.0;
  for (uint32_t step = 0; step < k; ++step) {
    factor *= exponent;
    if (exponent != 0.0) exponent -= 1.0;
  }
  double magnitude = factor * std::pow(std::fabs(x), exponent);
  return x < 0.0 ? -magnitude : magnitude;
}

double vq_series_eval(double (*basis)(uint32_t, uint32_t, double, double), const double* c, uint32_t n, double x,
                      double p) {
  double sum = basis ? 0.0 : c[n];
  if (basis) {
    for (uint32_t i = n + 1; i-- > 0;) sum += c[i] * basis(i, 0, x, p);
  } else {
    for (uint32_t i = n; i-- > 0;) sum = sum * x + c[i];
  }
  return sum;
}
}
