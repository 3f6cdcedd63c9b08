// Unsigned integers of many 32-bit digits, least significant digit first.
// Every call takes the digit count; results go to caller arrays, nothing allocates.
#pragma once
#include <cstdint>

#include "vqbase/vq_host.h"

extern "C" {
// out = a + b over n digits; returns the carry (out may be a or b).
VQ_EXPORT uint32_t vq_mp_add(uint32_t* out, const uint32_t* a, const uint32_t* b, uint32_t n);
// 1, -1 or 0 as a is greater than, less than or equal to b.
VQ_EXPORT int vq_mp_cmp(const uint32_t* a, const uint32_t* b, uint32_t n);
// Compares a with the one-digit number d; with n = 0, a counts as 0.
VQ_EXPORT int vq_mp_cmp_digit(const uint32_t* a, uint32_t d, uint32_t n);
VQ_EXPORT void vq_mp_copy(uint32_t* out, const uint32_t* a, uint32_t n);
// q = a / b, r = a mod b; q and r hold na digits. A zero divisor gives zeros.
VQ_EXPORT void vq_mp_div(uint32_t* q, uint32_t* r, const uint32_t* a, const uint32_t* b, uint32_t na, uint32_t nb);
// out = a / d; returns the remainder (out may be a). d = 0 gives zeros.
VQ_EXPORT uint32_t vq_mp_div_digit(uint32_t* out, const uint32_t* a, uint32_t d, uint32_t n);
// out = a mod b; out is also the working area and must hold na digits.
VQ_EXPORT void vq_mp_mod(uint32_t* out, const uint32_t* a, const uint32_t* b, uint32_t na, uint32_t nb);
VQ_EXPORT uint32_t vq_mp_mod_digit(const uint32_t* a, uint32_t d, uint32_t n);
// Number of significant bits, 0 for zero.
VQ_EXPORT uint32_t vq_mp_bits(const uint32_t* a, uint32_t n);
// out (2n digits, apart from a and b) = a * b.
VQ_EXPORT void vq_mp_mul(uint32_t* out, const uint32_t* a, const uint32_t* b, uint32_t n);
// out = a * d over n digits; returns the carry digit (out may be a).
VQ_EXPORT uint32_t vq_mp_mul_digit(uint32_t* out, const uint32_t* a, uint32_t d, uint32_t n);
// out = base ^ exponent mod modulus; scratch holds 4n digits. Exponent 1 gives
// the base unreduced.
VQ_EXPORT void vq_mp_mod_exp(uint32_t* out, uint32_t* scratch, const uint32_t* base, const uint32_t* exponent,
                             const uint32_t* modulus, uint32_t n);
// Shifts with zero fill (out may be a). For shifts below 32 bits they return the
// bits pushed out (shl: at the low end of the word, shr: at the high end), else 0.
VQ_EXPORT uint32_t vq_mp_shl(uint32_t* out, const uint32_t* a, uint32_t bits, uint32_t n);
VQ_EXPORT uint32_t vq_mp_shr(uint32_t* out, const uint32_t* a, uint32_t bits, uint32_t n);
// out = a - b over n digits; returns the borrow, 0 or 1 (out may be a or b).
VQ_EXPORT uint32_t vq_mp_sub(uint32_t* out, const uint32_t* a, const uint32_t* b, uint32_t n);
VQ_EXPORT void vq_mp_zero(uint32_t* a, uint32_t n);
}
