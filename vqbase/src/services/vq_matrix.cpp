// Small dense linear algebra on caller-owned arrays. Scratch rows, columns
// and matrices come from the stack (alloca): n is 3 or 4 in practice.
#include "vqbase/vq_matrix.h"

#include <alloca.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "services/vq_sci_format.h"

namespace {
// Works on square row-major matrices of doubles and on vectors, all held in the caller's arrays.
// Inversion and solving rest on one factorisation: vq_matrix_lu_decompose overwrites the matrix
// with its two triangles and records the row order in perm, and vq_matrix_lu_solve needs exactly
// that pair. Scratch space belongs to the stack frame of the function that expands the macro, so
// it is gone on return, and inversion needs n squared doubles of it.
#define VQ_STACK_ARRAY(T, count) static_cast<T*>(alloca(sizeof(T) * static_cast<size_t>(count)))

// A difference smaller than its minuend by 2^32 counts as complete cancellation.
constexpr double kCancellation = 0x1p-32;
// The gap between 1 and the next larger float, so doubles that came from floats can be compared at
// float precision.
constexpr double kFloatEpsilon = 0x1p-23;

// Row i of the inverse's transpose is the solution for the unit vector e_i.
int invert_transposed(double* m, uint32_t n, double* scratch) {
  uint32_t* perm = VQ_STACK_ARRAY(uint32_t, n);
  // Factorises m in place, so the caller's matrix is lost even when the status is nonzero.
  int status = vq_matrix_lu_decompose(m, n, perm);
  for (uint32_t i = 0; i < n; ++i) {
    double* row = scratch + size_t{i} * n;
    std::fill(row, row + n, 0.0);
    row[i] = 1.0;
    vq_matrix_lu_solve(m, n, perm, row);
  }
  return status;
}

template <typename Dst, typename Src>
void copy_square(Dst* dst, uint32_t dst_n, const Src* src, uint32_t src_n) {
  // Only the shared top-left block is written. Copying a 3x3 into a 4x4 leaves the fourth row and
  // column of dst as they were.
  uint32_t size = std::min(dst_n, src_n);
  for (uint32_t r = 0; r < size; ++r)
    for (uint32_t c = 0; c < size; ++c) dst[size_t{r} * dst_n + c] = static_cast<Dst>(src[size_t{r} * src_n + c]);
}

// The 4x4 product with the loop bounds known, summed in the general loops' order
// (the same bits): transforms and colour matrices multiply several per frame.
void product4(double* out, const double* a, const double* b) {
  double product[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += a[i * 4 + k] * b[k * 4 + j];
      product[i * 4 + j] = sum;
    }
  // Written only once all 16 sums exist, so out may be a, b or both.
  std::memcpy(out, product, sizeof product);
}

void print_elements(const double* v, uint32_t n) {
  char text[32];
  for (uint32_t i = 0; i < n; ++i) vq_message(" %s", vq_sci_format(text, sizeof text, v[i], 16, true));
  vq_message("\n");
}
}  // namespace

extern "C" {
void vq_matrix_add_scaled(double* out, uint32_t n, const double* a, const double* b, double s) {
  for (size_t i = 0, count = size_t{n} * n; i < count; ++i) out[i] = a[i] + s * b[i];
}

void vq_matrix_add_diagonal(double* out, uint32_t n, const double* a, double s) {
  // The copy must come first, since the loop adds to whatever out already holds.
  if (out != a) vq_matrix_copy(out, n, a);
  for (uint32_t i = 0; i < n; ++i) out[size_t{i} * n + i] += s;
}

void vq_matrix_copy(double* dst, uint32_t n, const double* src) {
  if (dst != src) std::memmove(dst, src, sizeof(double) * n * size_t{n});
}

void vq_matrix_identity(double* m, uint32_t n) {
  std::fill(m, m + size_t{n} * n, 0.0);
  for (uint32_t i = 0; i < n; ++i) m[size_t{i} * n + i] = 1.0;
}

int vq_matrix_is_identity(const double* m, uint32_t n) {
  for (uint32_t r = 0; r < n; ++r)
    for (uint32_t c = 0; c < n; ++c) {
      double x = m[size_t{r} * n + c], e = r == c ? 1.0 : 0.0;
      // The negated test makes a NaN fail. The tolerance is relative: a diagonal of 1 + 1e-7
      // passes and 1 + 2e-7 does not, while a finite off-diagonal element passes only if it is
      // zero.
      if (!(std::max(std::fabs(x), e) * kFloatEpsilon >= std::fabs(x - e))) return 0;
    }
  return 1;
}

// Gaussian elimination with partial pivoting that reorders perm and never moves rows. Row perm[k]
// ends with its multipliers left of column k and the upper triangle from column k on. For rows {1,
// 2} and {3, 4}, perm becomes {1, 0} and the first row becomes {1/3, 2/3}.
int vq_matrix_lu_decompose(double* m, uint32_t n, uint32_t* perm) {
  if (n == 0) return 0;
  for (uint32_t i = 0; i < n; ++i) perm[i] = i;
  for (uint32_t k = 0; k < n; ++k) {
    // The earliest of equal magnitudes wins; a NaN never does.
    uint32_t best_row = k;
    double best = 0.0;
    for (uint32_t i = k; i < n; ++i) {
      double magnitude = std::fabs(m[size_t{perm[i]} * n + k]);
      if (magnitude > best) best = magnitude, best_row = i;
    }
    std::swap(perm[k], perm[best_row]);
    // No usable pivot is left in this column, so the count of unfactorised columns is returned: n
    // = 3 failing at k = 1 gives 2.
    if (best == 0.0) return static_cast<int>(n - k);

    const double* pivot_row = m + size_t{perm[k]} * n;
    for (uint32_t i = k + 1; i < n; ++i) {
      double* row = m + size_t{perm[i]} * n;
      double f = row[k] / pivot_row[k];
      row[k] = f;
      if (f == 0.0) continue;
      for (uint32_t j = k + 1; j < n; ++j) {
        double x = row[j], y = x - pivot_row[j] * f;
        // Rounding residue becomes an exact zero, so dependent rows end in a zero pivot instead of
        // a tiny one that would blow up the solution. With x = 1, a y of 1e-10 is cleared because
        // 2^-32 is about 2.3e-10.
        if (x != 0.0 && std::fabs(x * kCancellation) > std::fabs(y)) y = 0.0;
        row[j] = y;
      }
    }
  }
  return 0;
}

void vq_matrix_from_float(double* dst, uint32_t n, const float* src, uint32_t m) { copy_square(dst, n, src, m); }
void vq_matrix_from_resized(double* dst, uint32_t n, const double* src, uint32_t m) { copy_square(dst, n, src, m); }
// Here n is the size of the source and m that of the destination, the reverse of the from forms,
// hence the swapped arguments.
void vq_matrix_to_float(const double* src, uint32_t n, float* dst, uint32_t m) { copy_square(dst, m, src, n); }
void vq_matrix_copy_resized(const double* src, uint32_t n, double* dst, uint32_t m) { copy_square(dst, m, src, n); }

// The branches pick the smallest scratch that the aliasing of out allows. Aliasing is detected by
// equal start addresses, so out must either be an input or not overlap it.
void vq_matrix_mul(double* out, uint32_t n, const double* a, const double* b) {
  if (n == 4) {
    product4(out, a, b);
  } else if (out == a && out == b) {
    // Squaring in place: every element of the result reads a whole row and column.
    double* product = VQ_STACK_ARRAY(double, size_t{n} * n);
    for (uint32_t i = 0; i < n; ++i)
      for (uint32_t j = 0; j < n; ++j) {
        double sum = 0.0;
        for (uint32_t k = 0; k < n; ++k) sum += a[size_t{i} * n + k] * b[size_t{k} * n + j];
        product[size_t{i} * n + j] = sum;
      }
    vq_matrix_copy(out, n, product);
  } else if (out != b) {
    // Row by row: row i of out needs only row i of a, which it replaces.
    double* row = VQ_STACK_ARRAY(double, n);
    for (uint32_t i = 0; i < n; ++i) {
      for (uint32_t j = 0; j < n; ++j) {
        double sum = 0.0;
        for (uint32_t k = 0; k < n; ++k) sum += a[size_t{i} * n + k] * b[size_t{k} * n + j];
        row[j] = sum;
      }
      // Row i of a may be overwritten now because later rows of the product read only later rows
      // of a.
      std::memcpy(out + size_t{i} * n, row, sizeof(double) * n);
    }
  } else {
    // Column by column: column j of out needs only column j of b.
    double* column = VQ_STACK_ARRAY(double, n);
    for (uint32_t j = 0; j < n; ++j) {
      for (uint32_t i = 0; i < n; ++i) {
        double sum = 0.0;
        for (uint32_t k = 0; k < n; ++k) sum += a[size_t{i} * n + k] * b[size_t{k} * n + j];
        column[i] = sum;
      }
      for (uint32_t i = 0; i < n; ++i) out[size_t{i} * n + j] = column[i];
    }
  }
}

void vq_matrix_mul_vec(double* out, uint32_t n, const double* m, const double* v) {
  // Each element reads the whole of v, so writing straight into it would corrupt the later sums.
  double* result = out == v ? VQ_STACK_ARRAY(double, n) : out;
  for (uint32_t i = 0; i < n; ++i) {
    double sum = 0.0;
    for (uint32_t k = 0; k < n; ++k) sum += m[size_t{i} * n + k] * v[k];
    result[i] = sum;
  }
  if (result != out) std::memcpy(out, result, sizeof(double) * n);
}

int vq_matrix_invert(double* m, uint32_t n) {
  double* scratch = VQ_STACK_ARRAY(double, size_t{n} * n);
  int status = invert_transposed(m, n, scratch);
  // Scratch holds the inverse's transpose, so this turn yields the inverse itself. It is written
  // whatever the status, so callers must check that before using m.
  vq_matrix_transpose(m, n, scratch);
  return status;
}

int vq_matrix_invert_transpose(double* m, uint32_t n) {
  double* scratch = VQ_STACK_ARRAY(double, size_t{n} * n);
  int status = invert_transposed(m, n, scratch);
  vq_matrix_copy(m, n, scratch);
  return status;
}

int vq_matrix_lu_solve(const double* lu, uint32_t n, const uint32_t* perm, double* b) {
  const double** row = VQ_STACK_ARRAY(const double*, n);
  double* y = VQ_STACK_ARRAY(double, n);
  // The right-hand side is read in pivot order into y before b is written, so b can serve as input
  // and output. With the factors of {1, 2}, {3, 4} and b = {5, 11}, y starts as {11, 5}, forward
  // substitution makes it {11, 4/3}, and b ends as {1, 2}.
  for (uint32_t i = 0; i < n; ++i) row[i] = lu + size_t{perm[i]} * n, y[i] = b[perm[i]];
  // Forward substitution with the unit lower triangle.
  for (uint32_t k = 0; k < n; ++k)
    if (y[k] != 0.0)
      for (uint32_t i = k + 1; i < n; ++i) y[i] -= row[i][k] * y[k];
  // Back substitution; a zero pivot gives a zero component and is counted.
  int zero_pivots = 0;
  for (uint32_t i = n; i-- > 0;) {
    double d = row[i][i], x = 0.0;
    if (d == 0.0) {
      ++zero_pivots;
    } else {
      x = y[i] == 0.0 ? 0.0 : y[i] / d;
      // Once x is known, its share is taken out of every row above, so y[i] is final when the loop
      // reaches it.
      for (uint32_t j = 0; j < i; ++j) y[j] -= row[j][i] * x;
    }
    b[i] = x;
  }
  return zero_pivots;
}

void vq_matrix_transpose(double* dst, uint32_t n, const double* src) {
  for (uint32_t r = 0; r < n; ++r) {
    if (dst == src) {
      // Starting right of the diagonal swaps each pair once; a full sweep would swap everything
      // back.
      for (uint32_t c = r + 1; c < n; ++c) std::swap(dst[size_t{r} * n + c], dst[size_t{c} * n + r]);
    } else {
      for (uint32_t c = 0; c < n; ++c) dst[size_t{r} * n + c] = src[size_t{c} * n + r];
    }
  }
}

void vq_matrix_print(const double* m, uint32_t n, const uint32_t* perm) {
  for (uint32_t r = 0; r < n; ++r) {
    // With perm the rows appear in pivot order, each labelled with its stored index.
    uint32_t p = perm ? perm[r] : r;
    vq_message("%02d:", static_cast<int>(p));
    print_elements(m + size_t{p} * n, n);
  }
  vq_message("\n");
}

void vq_vector_print(const double* v, uint32_t n) { print_elements(v, n); }
void vq_vector_from_float(double* dst, uint32_t n, const float* src) { std::copy(src, src + n, dst); }
void vq_vector_copy(double* dst, uint32_t n, const double* src) { std::memmove(dst, src, sizeof(double) * n); }
void vq_vector_to_float(const double* src, uint32_t n, float* dst) {
  for (uint32_t i = 0; i < n; ++i) dst[i] = static_cast<float>(src[i]);
}
void vq_vector_copy_to(const double* src, uint32_t n, double* dst) { std::memmove(dst, src, sizeof(double) * n); }
}
