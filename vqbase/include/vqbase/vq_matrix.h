// Small dense matrices: n x n doubles in row-major order, acting on column
// vectors (element (r, c) at index r * n + c). Callers use n = 3 and 4.
// Nothing here allocates from the heap; scratch space lives on the stack.
#pragma once
#include <cstdint>
#include "vqbase/vq_host.h"

extern "C" {
// out = a + s * b; out may be a or b.
VQ_EXPORT void vq_matrix_add_scaled(double* out, uint32_t n, const double* a, const double* b, double s);
// out = a + s * I; out may be a.
VQ_EXPORT void vq_matrix_add_diagonal(double* out, uint32_t n, const double* a, double s);
VQ_EXPORT void vq_matrix_copy(double* dst, uint32_t n, const double* src);
VQ_EXPORT void vq_matrix_identity(double* m, uint32_t n);
// 1 when m is the identity: off-diagonal elements exactly 0, diagonal ones
// within single-precision epsilon of 1.
VQ_EXPORT int vq_matrix_is_identity(const double* m, uint32_t n);
// In-place LU factorisation with partial pivoting; rows are never moved,
// perm[k] names the physical row playing row k. Returns 0, or n - k when
// column k has no non-zero pivot.
VQ_EXPORT int vq_matrix_lu_decompose(double* m, uint32_t n, uint32_t* perm);
// Copy the top-left min(n, m) square of an m x m source into an n x n matrix.
VQ_EXPORT void vq_matrix_from_float(double* dst, uint32_t n, const float* src, uint32_t m);
VQ_EXPORT void vq_matrix_from_resized(double* dst, uint32_t n, const double* src, uint32_t m);
// out = a x b; out may be a or b.
VQ_EXPORT void vq_matrix_mul(double* out, uint32_t n, const double* a, const double* b);
// out = m x v; out may be v.
VQ_EXPORT void vq_matrix_mul_vec(double* out, uint32_t n, const double* m, const double* v);
// Replaces m by its inverse; returns the factorisation status (check it
// before trusting the result).
VQ_EXPORT int vq_matrix_invert(double* m, uint32_t n);
// Solves lu x = b with a factorised matrix, x over b; returns the number of
// zero pivots met.
VQ_EXPORT int vq_matrix_lu_solve(const double* lu, uint32_t n, const uint32_t* perm, double* b);
// Copy the top-left min(n, m) square of an n x n matrix into an m x m one.
VQ_EXPORT void vq_matrix_to_float(const double* src, uint32_t n, float* dst, uint32_t m);
VQ_EXPORT void vq_matrix_copy_resized(const double* src, uint32_t n, double* dst, uint32_t m);
// Replaces m by the transpose of its inverse (the normal matrix).
VQ_EXPORT int vq_matrix_invert_transpose(double* m, uint32_t n);
// dst = transpose of src; in place when dst is src.
VQ_EXPORT void vq_matrix_transpose(double* dst, uint32_t n, const double* src);
// Writes the rows (in permuted order when perm is given) to the message output.
VQ_EXPORT void vq_matrix_print(const double* m, uint32_t n, const uint32_t* perm);

VQ_EXPORT void vq_vector_print(const double* v, uint32_t n);
VQ_EXPORT void vq_vector_from_float(double* dst, uint32_t n, const float* src);
VQ_EXPORT void vq_vector_copy(double* dst, uint32_t n, const double* src);
VQ_EXPORT void vq_vector_to_float(const double* src, uint32_t n, float* dst);
VQ_EXPORT void vq_vector_copy_to(const double* src, uint32_t n, double* dst);
}
