// Colour science: black-body chromaticities with the 10-degree observer, the
// locus normal, adaptation between whites, primaries to XYZ, conversions and
// the table dump.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "vqbase/vq_color_science.h"
#include "vqbase/vq_matrix.h"

namespace {
// White points as xy; tristimulus turns each into XYZ where a test needs vectors.
const vq_xy kD65{0.3127, 0.3290}, kD50{0.3457, 0.3585};

std::vector<double> apply(const double m[9], const double v[3]) {
  double out[3];
  vq_matrix_mul_vec(out, 3, m, v);
  return {out[0], out[1], out[2]};
}

// Uses z = 1 - x - y and scales to Y = 1, so D65 becomes about (0.9505, 1, 1.0891). w.y must not
// be zero.
void tristimulus(vq_xy w, double out[3]) {
  out[0] = w.x / w.y, out[1] = 1.0, out[2] = (1.0 - w.x - w.y) / w.y;
}

// Checking one order of the product is enough: a one-sided inverse of a square matrix is also its
// inverse from the other side.
void expect_inverse_pair(const double inverse[9], const double forward[9]) {
  double product[9];
  vq_matrix_mul(product, 3, inverse, forward);
  // Indices 0, 4 and 8 are the diagonal, the multiples of 4.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(product[i], i % 4 == 0 ? 1.0 : 0.0, 1e-12) << "element " << i;
}

TEST(VqColorScience, BlackBodyChromaticityFollowsThePlanckianLocus) {
  struct Case { double kelvin, x, y; } cases[] = {
      {1000, 0.6472, 0.3506}, {5000, 0.3464, 0.3516}, {6500, 0.3140, 0.3245}, {9000, 0.2866, 0.2976}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kelvin);
    vq_uv uv = vq_blackbody_uv(c.kelvin);
    vq_xy xy = vq_uv_to_xy(uv.u, uv.v);
    EXPECT_NEAR(xy.x, c.x, 1e-4);
    EXPECT_NEAR(xy.y, c.y, 1e-4);
    // The same chromaticity from the tristimulus values.
    vq_xyz t;
    EXPECT_EQ(vq_blackbody_xyz(&t, c.kelvin), &t);
    // Dividing by the sum removes the overall scale of the XYZ values, so only the chromaticity is
    // compared with the uv route.
    vq_xyY xyY = vq_xyz_to_xyY(t.X, t.Y, t.Z);
    EXPECT_NEAR(xyY.x, xy.x, 1e-12);
    EXPECT_NEAR(xyY.y, xy.y, 1e-12);
  }
  EXPECT_EQ(vq_blackbody_xyz(nullptr, 5000), nullptr);
  // So cold that nothing is radiated in the visible range.
  vq_uv none = vq_blackbody_uv(1.0);
  // At 1 K the Planck exponent is still about 17,000 at 830 nm, so the radiance underflows a
  // double. The result must then be exactly zero, not the NaN of 0 / 0.
  EXPECT_EQ(none.u, 0.0);
  EXPECT_EQ(none.v, 0.0);
}

TEST(VqColorScience, LocusNormalIsAUnitVectorAcrossTheLocus) {
  for (double kelvin : {2000.0, 5000.0, 6500.0, 12000.0}) {
    SCOPED_TRACE(kelvin);
    vq_uv n = vq_blackbody_uv_normal(kelvin);
    // The factors are 1 - 2^-13 and 1 + 2^-13, about 0.61 K either side of 5000 K. The chord
    // between the two points stands in for the tangent, and the tight 1e-12 below ties the
    // function to practically this same step.
    vq_uv cooler = vq_blackbody_uv(kelvin * 0.9998779296875), warmer = vq_blackbody_uv(kelvin * 1.0001220703125);
    EXPECT_NEAR(std::hypot(n.u, n.v), 1.0, 1e-12);
    double du = cooler.u - warmer.u, dv = cooler.v - warmer.v;
    EXPECT_NEAR((n.u * du + n.v * dv) / std::hypot(du, dv), 0.0, 1e-12);
    // Unit length and a zero dot product still leave two opposite normals; the sign of this cross
    // product picks one. With d running from warmer to cooler, n is (-dv, du) / |d|.
    EXPECT_GT(du * n.v - dv * n.u, 0.0);  // a quarter turn counter-clockwise
  }
  vq_uv n = vq_blackbody_uv_normal(5000);
  EXPECT_NEAR(n.u, -0.6683, 1e-4);
  EXPECT_NEAR(n.v, 0.7439, 1e-4);
}

TEST(VqColorScience, AdaptationBetweenNearlyEqualWhitesIsTheIdentity) {
  double inverse[9], forward[9];
  // The whites differ by 0.0001 in x and in y, which has to count as equal, while D65 to D50 below
  // must give a real matrix.
  EXPECT_EQ(vq_white_point_adaptation(inverse, forward, vq_adaptation_bradford, kD65, vq_xy{0.3128, 0.3291}), 0);
  EXPECT_TRUE(vq_matrix_is_identity(forward, 3));
  EXPECT_TRUE(vq_matrix_is_identity(inverse, 3));
  EXPECT_EQ(vq_white_point_adaptation(inverse, forward, vq_adaptation_bradford, kD65, kD50), 0);
  EXPECT_FALSE(vq_matrix_is_identity(forward, 3));
  // Asking for neither output is still a success.
  EXPECT_EQ(vq_white_point_adaptation(nullptr, nullptr, vq_adaptation_bradford, kD65, kD50), 0);
}

TEST(VqColorScience, AdaptationTakesTheSourceWhiteToTheDestinationWhite) {
  double ws[3], wd[3];
  tristimulus(kD65, ws);
  tristimulus(kD50, wd);
  // 99 stands for an unknown method, which must still yield a valid adaptation. The white maps
  // exactly whichever cone matrix is used, so the same checks serve each method.
  for (int32_t method : {0, 1, 2, 3, 99}) {
    SCOPED_TRACE(method);
    double inverse[9], forward[9];
    ASSERT_EQ(vq_white_point_adaptation(inverse, forward, method, kD65, kD50), 0);
    std::vector<double> mapped = apply(forward, ws), back = apply(inverse, wd);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(mapped[i], wd[i], 1e-12);
      EXPECT_NEAR(back[i], ws[i], 1e-12);
    }
    expect_inverse_pair(inverse, forward);
  }

  // Without a cone matrix the adaptation scales X, Y and Z directly.
  double forward[9];
  ASSERT_EQ(vq_white_point_adaptation(nullptr, forward, 0, kD65, kD50), 0);
  // Both whites have Y = 1, so the middle factor is 1; the outer two are about 1.0146 and 0.7576.
  double diagonal[9] = {wd[0] / ws[0], 0, 0, 0, 1, 0, 0, 0, wd[2] / ws[2]};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(forward[i], diagonal[i], 1e-15) << "element " << i;

  // Bradford D65 to D50 as commonly tabulated (from slightly different white
  // tristimulus values, hence the tolerance).
  ASSERT_EQ(vq_white_point_adaptation(nullptr, forward, vq_adaptation_bradford, kD65, kD50), 0);
  const double bradford[9] = {1.0478, 0.0229, -0.0501, 0.0295, 0.9905, -0.0170, -0.0092, 0.0150, 0.7521};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(forward[i], bradford[i], 5e-4) << "element " << i;
}

TEST(VqColorScience, AdaptationWritesOnlyTheRequestedOutput) {
  double both_inverse[9], both_forward[9];
  ASSERT_EQ(vq_white_point_adaptation(both_inverse, both_forward, vq_adaptation_cat02, kD50, kD65), 0);
  double inverse[9];
  ASSERT_EQ(vq_white_point_adaptation(inverse, nullptr, vq_adaptation_cat02, kD50, kD65), 0);
  // Exact equality: leaving out one output must not change the arithmetic behind the other.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(inverse[i], both_inverse[i]);
  expect_inverse_pair(inverse, both_forward);
}

TEST(VqColorScience, PrimariesToXyzTakesWhiteToTheWhitePoint) {
  double inverse[9], forward[9];
  // The arguments are the xy pairs of red, green, blue and then white.
  ASSERT_EQ(vq_rgb_to_xyz_matrix(inverse, forward, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290), 0);
  const double ones[3] = {1, 1, 1};
  // Multiplying by ones sums each row, so the row for Y must add up to 1: 0.2126 + 0.7152 +
  // 0.0722.
  std::vector<double> white = apply(forward, ones);
  EXPECT_NEAR(white[0], 0.3127 / 0.3290, 1e-12);
  EXPECT_NEAR(white[1], 1.0, 1e-12);
  EXPECT_NEAR(white[2], 0.3583 / 0.3290, 1e-12);
  expect_inverse_pair(inverse, forward);
  // The luminance row of these primaries.
  EXPECT_NEAR(forward[3], 0.2126, 1e-4);
  EXPECT_NEAR(forward[4], 0.7152, 1e-4);
  EXPECT_NEAR(forward[5], 0.0722, 1e-4);

  double only_forward[9];
  ASSERT_EQ(vq_rgb_to_xyz_matrix(nullptr, only_forward, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290), 0);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(only_forward[i], forward[i]);
}

TEST(VqColorScience, ChromaticityConversionsAndTheirDegenerateInputs) {
  vq_xyY xyY = vq_xyz_to_xyY(0, 0, 0);
  EXPECT_EQ(xyY.x, 0);
  EXPECT_EQ(xyY.y, 0);
  EXPECT_EQ(xyY.Y, 0);
  // y = 0 would divide by zero, so X, Y and Z all come back as 0, even though the given Y is 1.
  vq_xyz xyz = vq_xyY_to_xyz(0.3, 0.0, 1.0);
  EXPECT_EQ(xyz.X, 0);
  EXPECT_EQ(xyz.Y, 0);
  EXPECT_EQ(xyz.Z, 0);

  xyz = vq_xyY_to_xyz(0.3127, 0.3290, 0.5);
  xyY = vq_xyz_to_xyY(xyz.X, xyz.Y, xyz.Z);
  EXPECT_NEAR(xyY.x, 0.3127, 1e-15);
  EXPECT_NEAR(xyY.y, 0.3290, 1e-15);
  // Y passes through both conversions without arithmetic, hence the exact comparison.
  EXPECT_EQ(xyY.Y, 0.5);

  vq_uv uv = vq_xy_to_uv(0.3127, 0.3290);
  vq_uv from_xyz = vq_xyz_to_uv(xyz.X, xyz.Y, xyz.Z);
  EXPECT_NEAR(uv.u, from_xyz.u, 1e-15);
  EXPECT_NEAR(uv.v, from_xyz.v, 1e-15);
  // 1.974 / 6.3226 is about 0.3122; the 1976 v' would be 1.5 times that, about 0.4683, and fail.
  EXPECT_NEAR(uv.v, 6 * 0.3290 / (12 * 0.3290 - 2 * 0.3127 + 3), 1e-15);  // the 1960 v
  vq_xy xy = vq_uv_to_xy(uv.u, uv.v);
  EXPECT_NEAR(xy.x, 0.3127, 1e-15);
  EXPECT_NEAR(xy.y, 0.3290, 1e-15);

  // 1.5 and 0.5 are exact in binary, so these denominators are truly zero and not merely small.
  EXPECT_EQ(vq_xy_to_uv(1.5, 0).u, 0);        // 12y - 2x + 3 = 0
  EXPECT_EQ(vq_uv_to_xy(0, 0.5).x, 0);        // 2u - 8v + 4 = 0
  EXPECT_EQ(vq_xyz_to_uv(0, 0, 0).v, 0);
}

TEST(VqColorScience, LabAndLuvAgainstTheWhite) {
  const vq_xyz white{0.3127 / 0.3290, 1.0, 0.3583 / 0.3290};
  vq_lab lab = vq_xyz_to_lab(white.X, white.Y, white.Z, white);
  EXPECT_NEAR(lab.L, 100, 1e-12);
  EXPECT_NEAR(lab.a, 0, 1e-12);
  EXPECT_NEAR(lab.b, 0, 1e-12);
  // A grey: all three ratios to the white are 0.18, above the 0.008856 limit of the cube-root
  // branch, so L is about 49.5.
  lab = vq_xyz_to_lab(0.18 * white.X, 0.18, 0.18 * white.Z, white);
  EXPECT_NEAR(lab.L, 116 * std::cbrt(0.18) - 16, 1e-12);
  lab = vq_xyz_to_lab(0, 0.001, 0, white);  // the linear segment near black
  // The slope is about 903.3, giving L = 0.9033; the cube-root formula would give 116 * 0.1 - 16 =
  // -4.4 here.
  EXPECT_NEAR(lab.L, 24389.0 / 27 * 0.001, 1e-12);
  // A white with X = Z = 0 leaves no ratio to form for a or b, so both must be 0.
  lab = vq_xyz_to_lab(0.5, 0.5, 0.5, vq_xyz{0, 1, 0});
  EXPECT_EQ(lab.a, 0);
  EXPECT_EQ(lab.b, 0);

  // Half the white's luminance at the same chromaticity: u and v vanish while L is about 76.07.
  vq_luv luv = vq_xyz_to_luv(white.X * 0.5, 0.5, white.Z * 0.5, white);
  EXPECT_NEAR(luv.L, 116 * std::cbrt(0.5) - 16, 1e-12);
  EXPECT_NEAR(luv.u, 0, 1e-12);
  EXPECT_NEAR(luv.v, 0, 1e-12);
  luv = vq_xyz_to_luv(0.5, 0.5, 0.5, vq_xyz{1, 0, 1});
  EXPECT_EQ(luv.L, 0);
  EXPECT_EQ(luv.u, 0);
}

TEST(VqColorScience, DumpWritesEveryRowOfTheTableInTheCLocale) {
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // Copied at once, because a later setlocale call may overwrite the string it returned.
  std::string saved = previous ? previous : "C";
  // German writes a decimal comma, so a dump that followed the locale would print 1,22200e-07.
  std::setlocale(LC_ALL, "de_DE.UTF-8");
  testing::internal::CaptureStderr();
  vq_cie_cmf_dump();
  std::string text = testing::internal::GetCapturedStderr();
  // Restored before the assertions, since a failing ASSERT returns early and would leave the
  // locale changed for later tests.
  std::setlocale(LC_ALL, saved.c_str());

  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // One row per nanometre from 360 to 830: 830 - 360 + 1 = 471.
  ASSERT_EQ(lines.size(), 471u);
  EXPECT_EQ(lines[0], "1.22200e-07, 1.33980e-08, 5.35027e-07,");
  // Row 197 is 557 nm, where the middle column peaks at 1.
  EXPECT_EQ(lines[557 - 360], "6.51901e-01, 1.00000e+00, 4.07000e-04,");
  EXPECT_EQ(lines[470], "1.55314e-06, 6.29700e-07, 0.00000e+00,");
  EXPECT_EQ(text.back(), '\n');
}
}  // namespace
