// CIE colorimetry. Nothing is cached: the colour node asks for black-body
// chromaticities on every evaluation.
#include "vqbase/vq_color_science.h"

#include <cmath>
#include <cstring>

#include "services/vq_cie1964_table.h"
#include "services/vq_sci_format.h"
#include "vqbase/vq_matrix.h"

namespace {
// SI units; wavelengths in metres.
constexpr double k8PiHc = 4.992482886987997e-24;
constexpr double kHc = 1.98644582441459e-25;
constexpr double kBoltzmann = 1.380648813e-23;

// T times 1 -/+ 2^-13: the two temperatures whose chord gives the locus direction.
constexpr double kBelow = 0.9998779296875, kAbove = 1.0001220703125;
constexpr double kSameWhite = 0x1p-10;

// CIE L* breakpoints: 216/24389 and 24389/27.
constexpr double kEpsilon = 216.0 / 24389.0;
constexpr double kKappa = 24389.0 / 27.0;

struct cone_matrices {
  double forward[9];
  double inverse[9];  // the exact inverse, rounded to double
};

constexpr cone_matrices kCones[3] = {
    {{0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296},
     {0.9869929054667121, -0.1470542564209901, 0.15996265166373125, 0.4323052697233945, 0.5183602715367776,
      0.049291228212855615, -0.008528664575177331, 0.04004282165408486, 0.96848669578755}},
    {{0.8562, 0.3372, -0.1934, -0.836, 1.8327, 0.0033, 0.0357, -0.0469, 1.0112},
     {0.987399914919927, -0.17682501985568416, 0.18942510493575715, 0.4504351090445315, 0.4649328977527109,
      0.08463199320275756, -0.013968325107251647, 0.027806572501434007, 0.9861617526058176}},
    {{0.7328, 0.4296, -0.1624, -0.7036, 1.6975, 0.0061, 0.003, -0.0136, 0.9834},
     {1.0983867766849271, -0.2765105987374728, 0.1831042578665149, 0.4552618378740132, 0.4744636060305405,
      0.07223946967048346, 0.002945292520878379, 0.0074051625363308615, 1.0173206670875727}},
};

constexpr double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

void white_tristimulus(vq_xy w, double out[3]) {
  out[0] = w.x / w.y;
  out[1] = 1.0;
  out[2] = (1.0 - w.x - w.y) / w.y;
}

bool same_coordinate(double a, double b) {
  double m = a > b ? a : b;
  return m < kSameWhite || std::fabs(a - b) / m < kSameWhite;
}

// Writes m to the forward output and its inverse to the inverse output,
// whichever are given.
void write_outputs(const double m[9], double* inverse, double* forward) {
  if (forward) vq_matrix_copy(forward, 3, m);
  if (inverse) {
    vq_matrix_copy(inverse, 3, m);
    vq_matrix_invert(inverse, 3);
  }
}

double lab_f(double t) { return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16.0) / 116.0; }
}  // namespace

extern "C" {
void vq_cie_cmf_dump() {
  char x[32], y[32], z[32];
  for (const double* row : vq_cie1964::kCmf)
    vq_message("%s, %s, %s,\n", vq_sci_format(x, sizeof x, row[0], 5, false),
               vq_sci_format(y, sizeof y, row[1], 5, false), vq_sci_format(z, sizeof z, row[2], 5, false));
}

vq_xyz* vq_blackbody_xyz(vq_xyz* out, double kelvin) {
  if (!out) return nullptr;
  vq_xyz sum{0, 0, 0};
  double nm = vq_cie1964::kFirstWavelength;
  for (const double* cmf : vq_cie1964::kCmf) {
    double metres = nm * 1e-09;
    double radiance = (k8PiHc / std::pow(metres, 5.0)) / (std::exp(kHc / (metres * kBoltzmann * kelvin)) - 1.0);
    sum.X += radiance * cmf[0];
    sum.Y += radiance * cmf[1];
    sum.Z += radiance * cmf[2];
    nm += 1.0;
  }
  *out = sum;
  return out;
}

vq_uv vq_blackbody_uv(double kelvin) {
  vq_xyz c;
  vq_blackbody_xyz(&c, kelvin);
  double s = c.X + c.Y + c.Z;
  return s == 0.0 ? vq_xy_to_uv(0.0, 0.0) : vq_xy_to_uv(c.X / s, c.Y / s);
}

vq_uv vq_blackbody_uv_normal(double kelvin) {
  vq_uv cooler = vq_blackbody_uv(kelvin * kBelow), warmer = vq_blackbody_uv(kelvin * kAbove);
  double du = cooler.u - warmer.u, dv = cooler.v - warmer.v;
  double length = std::sqrt(du * du + dv * dv);
  return vq_uv{-dv / length, du / length};
}

vq_xyY vq_xyz_to_xyY(double X, double Y, double Z) {
  double s = X + Y + Z;
  if (s == 0.0) return vq_xyY{0, 0, 0};
  return vq_xyY{X / s, Y / s, Y};
}

vq_xyz vq_xyY_to_xyz(double x, double y, double Y) {
  if (y <= 0.0) return vq_xyz{0, 0, 0};
  double k = Y / y;
  return vq_xyz{x * k, Y, (1.0 - x - y) * k};
}
}

vq_xy vq_uv_to_xy(double u, double v) {
  double d = 2.0 * u - 8.0 * v + 4.0;
  if (d == 0.0) return vq_xy{0, 0};
  return vq_xy{3.0 * u / d, 2.0 * v / d};
}

vq_uv vq_xy_to_uv(double x, double y) {
  double d = 12.0 * y - 2.0 * x + 3.0;
  if (d == 0.0) return vq_uv{0, 0};
  return vq_uv{4.0 * x / d, 6.0 * y / d};
}

vq_uv vq_xyz_to_uv(double X, double Y, double Z) {
  double d = X + 15.0 * Y + 3.0 * Z;
  if (d == 0.0) return vq_uv{0, 0};
  return vq_uv{4.0 * X / d, 6.0 * Y / d};
}

vq_lab vq_xyz_to_lab(double X, double Y, double Z, vq_xyz white) {
  double fy = white.Y != 0.0 ? lab_f(Y / white.Y) : 0.0;
  return vq_lab{white.Y != 0.0 ? 116.0 * fy - 16.0 : 0.0,
                white.X != 0.0 && white.Y != 0.0 ? 500.0 * (lab_f(X / white.X) - fy) : 0.0,
                white.Z != 0.0 && white.Y != 0.0 ? 200.0 * (fy - lab_f(Z / white.Z)) : 0.0};
}

vq_luv vq_xyz_to_luv(double X, double Y, double Z, vq_xyz white) {
  if (white.Y == 0.0) return vq_luv{0, 0, 0};
  vq_uv c = vq_xyz_to_uv(X, Y, Z), n = vq_xyz_to_uv(white.X, white.Y, white.Z);
  double r = Y / white.Y;
  double L = r <= kEpsilon ? kKappa * r : 116.0 * std::cbrt(r) - 16.0;
  return vq_luv{L, 13.0 * L * (c.u - n.u), 13.0 * L * (c.v - n.v)};
}

int32_t vq_white_point_adaptation(double* inverse, double* forward, int32_t method, vq_xy source,
                                  vq_xy destination) {
  if (!inverse && !forward) return 0;
  if (same_coordinate(source.x, destination.x) && same_coordinate(source.y, destination.y)) {
    write_outputs(kIdentity, inverse, forward);
    return 0;
  }
  bool known = method >= vq_adaptation_bradford && method <= vq_adaptation_cat02;
  const double* cone = known ? kCones[method - 1].forward : kIdentity;
  const double* cone_inverse = known ? kCones[method - 1].inverse : kIdentity;

  double ws[3], wd[3], rho_s[3], rho_d[3];
  white_tristimulus(source, ws);
  white_tristimulus(destination, wd);
  vq_matrix_mul_vec(rho_s, 3, cone, ws);
  vq_matrix_mul_vec(rho_d, 3, cone, wd);

  double scaled[9];  // D x C: row i of the cone matrix scaled by the ratio of responses
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) scaled[i * 3 + j] = rho_d[i] / rho_s[i] * cone[i * 3 + j];
  double adaptation[9];
  vq_matrix_mul(adaptation, 3, cone_inverse, scaled);
  write_outputs(adaptation, inverse, forward);
  return 0;
}

int32_t vq_rgb_to_xyz_matrix(double* inverse, double* forward, double xr, double yr, double xg, double yg,
                             double xb, double yb, double xw, double yw) {
  double primaries[9] = {xr, xg, xb, yr, yg, yb, 1.0 - xr - yr, 1.0 - xg - yg, 1.0 - xb - yb};
  double scale[3];
  white_tristimulus(vq_xy{xw, yw}, scale);
  double primaries_inverse[9];
  vq_matrix_copy(primaries_inverse, 3, primaries);
  vq_matrix_invert(primaries_inverse, 3);
  vq_matrix_mul_vec(scale, 3, primaries_inverse, scale);

  double m[9];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[r * 3 + c] = primaries[r * 3 + c] * scale[c];
  write_outputs(m, inverse, forward);
  return 0;
}
