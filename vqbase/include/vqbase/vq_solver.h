// The keyframe segment solver and power-series helpers.
#pragma once
#include <cstdint>
#include "vqbase/vq_host.h"

extern "C" {
// Cubic c0 + c1 t + c2 t^2 + c3 t^3 (t absolute) of the segment from key A
// (t[1], y[1]) to key B (t[2], y[2]), with neighbours P (index 0) and Q (3).
// Kinds: 0 hold, 1 linear, any other value smooth. Smooth keys get
// Catmull-Rom slopes, linear ones and curve ends the chord.
// Returns 0 for missing inputs, 1 for a hold ({y1, 0, 0, 0}), else 4 minus
// the zero pivots of the solve.
VQ_EXPORT int vq_hermite_segment(double out[4], const double t[4], const double y[4], const uint32_t k[4]);

// Power-basis term of index i and derivative order k: F * |x|^e with the sign
// of x, where e starts at i * p and each derivative step multiplies F by e and
// lowers e by one unless it is already 0.
VQ_EXPORT double vq_power_basis(uint32_t i, uint32_t k, double x, double p);
// Sum of c[i] * basis(i, 0, x, p) for i = n down to 0; without a basis,
// Horner's scheme over powers of x. c holds n + 1 coefficients.
VQ_EXPORT double vq_series_eval(double (*basis)(uint32_t, uint32_t, double, double), const double* c, uint32_t n,
                                double x, double p);
}
