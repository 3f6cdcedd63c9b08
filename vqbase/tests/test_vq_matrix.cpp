// Small matrices: pivoting, singular columns, aliasing of outputs, the
// identity tolerance, inversion, resizing copies and the printer.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "vqbase/vq_matrix.h"

namespace {
using Matrix = std::vector<double>;

// ASSERT_EQ returns from this helper alone, so a size mismatch never reads past the shorter
// vector, while the calling test carries on. Passing a tolerance of 0 turns the comparison into an
// exact one.
void expect_near(const Matrix& actual, const Matrix& expected, double tolerance = 1e-12) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

// Both are 4 by 4 and stored row by row, element (r, c) at r * 4 + c: kA[4] = 1 starts row 1 and
// kA[5] = 3 is on the diagonal.
const Matrix kA = {2, -1, 0, 4, 1, 3, -2, 5, 1, 0, 6, 2, 3, -4, 1, 7};
const Matrix kB = {1, 2, 3, 4, 0, 1, 0, -1, 5, 0, 2, 1, -3, 2, 0, 1};

// Reference product for the library's results. With the small integers of kA and kB each sum is
// exact in double whatever the order of additions, which is why the aliasing checks can use
// tolerance 0.
Matrix product(const Matrix& a, const Matrix& b, uint32_t n) {
  Matrix out(n * n, 0.0);
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t j = 0; j < n; ++j)
      for (uint32_t k = 0; k < n; ++k) out[i * n + j] += a[i * n + k] * b[k * n + j];
  return out;
}

TEST(VqMatrix, FactorisationReportsTheFirstColumnWithoutPivot) {
  // The return value is no zero-based column index: this matrix already fails at column 0 and
  // gives 4, while the order 3 matrix below fails at column 2 and gives 1.
  Matrix zero(16, 0.0);
  uint32_t perm[4];
  EXPECT_EQ(vq_matrix_lu_decompose(zero.data(), 4, perm), 4);

  Matrix third_column_zero = {1, 2, 0, 3, 4, 0, 5, 7, 0};
  EXPECT_EQ(vq_matrix_lu_decompose(third_column_zero.data(), 3, perm), 1);

  // Order 0 counts as success and must not touch either pointer.
  EXPECT_EQ(vq_matrix_lu_decompose(nullptr, 0, nullptr), 0);
}

TEST(VqMatrix, PivotingPicksTheLargestMagnitudeAndKeepsTheEarliestOnATie) {
  uint32_t perm[2];
  // Column 0 holds 1 and 3, so row 1 becomes the first pivot row; perm[k] names the physical row
  // used at step k.
  Matrix m = {1, 2, 3, 4};
  ASSERT_EQ(vq_matrix_lu_decompose(m.data(), 2, perm), 0);
  EXPECT_EQ(perm[0], 1u);
  EXPECT_EQ(perm[1], 0u);
  // Rows stay in place: the multiplier 1/3 sits in physical row 0.
  EXPECT_DOUBLE_EQ(m[0], 1.0 / 3.0);
  // What is left of row 0 after elimination: 2 minus the multiplier 1/3 times 4, or 2/3, the
  // second pivot.
  EXPECT_DOUBLE_EQ(m[1], 2.0 - 4.0 / 3.0);

  // 3 and -3 have equal magnitude. A search that replaced its candidate on "greater or equal"
  // would choose row 1 here.
  Matrix tie = {3, 4, -3, 5};
  ASSERT_EQ(vq_matrix_lu_decompose(tie.data(), 2, perm), 0);
  EXPECT_EQ(perm[0], 0u);
  EXPECT_EQ(perm[1], 1u);
}

TEST(VqMatrix, SolveAndInvertAgainstKnownProducts) {
  Matrix lu = kA;
  uint32_t perm[4];
  ASSERT_EQ(vq_matrix_lu_decompose(lu.data(), 4, perm), 0);
  double x[4] = {1, -2, 0.5, 3};
  double b[4];
  // Multiplying first makes x the known answer; b[0] is 2 + 2 + 0 + 12 = 16. The solve then
  // overwrites b with the solution and needs the perm that belongs to this factorisation.
  vq_matrix_mul_vec(b, 4, kA.data(), x);
  EXPECT_EQ(vq_matrix_lu_solve(lu.data(), 4, perm, b), 0);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(b[i], x[i], 1e-12);

  Matrix inverse = kA;
  ASSERT_EQ(vq_matrix_invert(inverse.data(), 4), 0);
  Matrix identity(16);
  vq_matrix_identity(identity.data(), 4);
  expect_near(product(kA, inverse, 4), identity);

  Matrix i3(9);
  vq_matrix_identity(i3.data(), 3);
  Matrix inverted = i3;
  EXPECT_EQ(vq_matrix_invert(inverted.data(), 3), 0);
  // Compared exactly, since ones and zeros leave nothing to round; a negative zero would still
  // compare equal.
  EXPECT_EQ(inverted, i3);
}

TEST(VqMatrix, InvertTransposeOfARotationIsTheRotation) {
  // A rotation's inverse is its transpose, so inverting and transposing must give back the same
  // matrix.
  double c = std::cos(0.7), s = std::sin(0.7);
  Matrix rotation = {c, -s, 0, 5, s, c, 0, -2, 0, 0, 1, 3, 0, 0, 0, 1};
  Matrix linear = {c, -s, 0, s, c, 0, 0, 0, 1};
  Matrix m = linear;
  EXPECT_EQ(vq_matrix_invert_transpose(m.data(), 3), 0);
  expect_near(m, linear);
  // With a translation the normal matrix keeps the rotation block.
  m = rotation;
  EXPECT_EQ(vq_matrix_invert_transpose(m.data(), 4), 0);
  // Mathematically the translation moves into the bottom row of the inverse transpose, so just the
  // upper 3 by 3 block is compared.
  for (int r = 0; r < 3; ++r)
    for (int col = 0; col < 3; ++col) EXPECT_NEAR(m[r * 4 + col], linear[r * 3 + col], 1e-12);
}

TEST(VqMatrix, SingularSolveCountsZeroPivots) {
  // Row 1 is twice row 0. With 2 as pivot the multiplier is 0.5, and 2 - 0.5 * 4 leaves exactly 0
  // as the second pivot.
  Matrix singular = {1, 2, 2, 4};
  uint32_t perm[2];
  EXPECT_EQ(vq_matrix_lu_decompose(singular.data(), 2, perm), 1);
  double b[2] = {1, 2};
  // The solve still returns when it meets the zero pivot; its count is checked, the contents of b
  // are not.
  EXPECT_EQ(vq_matrix_lu_solve(singular.data(), 2, perm, b), 1);
  Matrix m = {0, 0, 0, 0};
  EXPECT_EQ(vq_matrix_invert(m.data(), 2), 2);
}

TEST(VqMatrix, ProductsMayWriteOverEitherOperand) {
  Matrix expected = product(kA, kB, 4);
  Matrix out(16);
  vq_matrix_mul(out.data(), 4, kA.data(), kB.data());
  expect_near(out, expected, 0);
  // The output is in turn the left operand, the right one and both. Writing results straight into
  // the output would feed already replaced elements into later sums.
  Matrix a = kA, b = kB;
  vq_matrix_mul(a.data(), 4, a.data(), kB.data());
  expect_near(a, expected, 0);
  vq_matrix_mul(b.data(), 4, kA.data(), b.data());
  expect_near(b, expected, 0);
  Matrix square = kA;
  vq_matrix_mul(square.data(), 4, square.data(), square.data());
  expect_near(square, product(kA, kA, 4), 0);

  double v[4] = {1, 2, 3, 4}, expected_v[4];
  vq_matrix_mul_vec(expected_v, 4, kA.data(), v);
  vq_matrix_mul_vec(v, 4, kA.data(), v);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i], expected_v[i]);
  // Both calls above go through the same function, so this hand-computed 16 ties the result to a
  // known value.
  EXPECT_EQ(expected_v[0], 2 - 2 + 0 + 16);
}

TEST(VqMatrix, ElementwiseSumsTransposeAndCopies) {
  Matrix out(16);
  vq_matrix_add_scaled(out.data(), 4, kA.data(), kB.data(), -2);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], kA[i] - 2 * kB[i]);
  Matrix a = kA;
  // The same sum in place and into a separate output must agree. Index 5 is row 1, column 1, where
  // 3 becomes 13, while index 1 lies off the diagonal and stays.
  vq_matrix_add_diagonal(a.data(), 4, a.data(), 10);
  vq_matrix_add_diagonal(out.data(), 4, kA.data(), 10);
  EXPECT_EQ(a, out);
  EXPECT_EQ(a[5], kA[5] + 10);
  EXPECT_EQ(a[1], kA[1]);

  Matrix t(16);
  vq_matrix_transpose(t.data(), 4, kA.data());
  a = kA;
  vq_matrix_transpose(a.data(), 4, a.data());
  EXPECT_EQ(a, t);
  EXPECT_EQ(t[1], kA[4]);

  // Resizing copies touch only the common square.
  Matrix big(16, -1.0);
  const float small_float[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // Source rows start every 3 elements and destination rows every 4, so the last column and the
  // last row keep their -1.
  vq_matrix_from_float(big.data(), 4, small_float, 3);
  EXPECT_EQ(big, (Matrix{1, 2, 3, -1, 4, 5, 6, -1, 7, 8, 9, -1, -1, -1, -1, -1}));
  Matrix small(9, 0.0);
  // Argument order differs between the two calls: copy_resized takes the source first,
  // from_resized the destination first.
  vq_matrix_copy_resized(kA.data(), 4, small.data(), 3);
  EXPECT_EQ(small, (Matrix{2, -1, 0, 1, 3, -2, 1, 0, 6}));
  vq_matrix_from_resized(small.data(), 3, kB.data(), 4);
  EXPECT_EQ(small, (Matrix{1, 2, 3, 0, 1, 0, 5, 0, 2}));
  float f[16];
  vq_matrix_to_float(kA.data(), 4, f, 4);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(f[i], static_cast<float>(kA[i]));
}

TEST(VqMatrix, IdentityTestIsExactOffTheDiagonalAndRelativeOnIt) {
  Matrix m(16);
  vq_matrix_identity(m.data(), 4);
  EXPECT_TRUE(vq_matrix_is_identity(m.data(), 4));
  m[1] = 1e-300;
  EXPECT_FALSE(vq_matrix_is_identity(m.data(), 4));
  m[1] = 0;
  // The diagonal tolerance lies between 1e-8, which passes, and 1e-6, which does not.
  m[10] = 1 + 1e-8;
  EXPECT_TRUE(vq_matrix_is_identity(m.data(), 4));
  m[10] = 1 + 1e-6;
  EXPECT_FALSE(vq_matrix_is_identity(m.data(), 4));
  // Comparisons with NaN are false, so a test that merely looked for too large a difference would
  // let it through.
  m[10] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(vq_matrix_is_identity(m.data(), 4));
  EXPECT_TRUE(vq_matrix_is_identity(nullptr, 0));
}

TEST(VqMatrix, PrintWritesPermutedRowsInTheCLocale) {
  Matrix m = {1.5, -2, 0, 4};
  uint32_t perm[2] = {1, 0};
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // A later setlocale call may overwrite the string behind the returned pointer, hence the copy.
  std::string saved = previous ? previous : "C";
  bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  testing::internal::CaptureStderr();
  vq_matrix_print(m.data(), 2, perm);
  // Order 0 prints just the closing newline, which makes the second of the two blank lines
  // expected below.
  vq_matrix_print(m.data(), 0, nullptr);
  double v[2] = {0.25, -1};
  vq_vector_print(v, 2);
  std::string text = testing::internal::GetCapturedStderr();
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(text,
            "01:  0.0000000000000000e+00  4.0000000000000000e+00\n"
            "00:  1.5000000000000000e+00 -2.0000000000000000e+00\n"
            "\n"
            "\n"
            "  2.5000000000000000e-01 -1.0000000000000000e+00\n");
  // Skipping comes last so that the printed text is checked even without the German locale.
  if (!german) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed; printed in the C locale only";
}
}  // namespace
