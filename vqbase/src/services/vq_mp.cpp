// Multi-precision unsigned arithmetic on 32-bit digits.
#include "vqbase/vq_mp.h"

#include <cstring>

namespace {

// Digits up to and including the most significant non-zero one.
uint32_t significant_digits(const uint32_t* a, uint32_t n) {
  while (n && !a[n - 1]) --n;
  return n;
}

// Knuth's long division for divisors of two or more significant digits.
// r (na digits) receives the remainder; q (na digits, may be null) the quotient.
// a and b have been trimmed: na and nb count significant digits, na >= nb >= 2.
void long_divide(uint32_t* q, uint32_t* r, uint32_t ra, const uint32_t* b, uint32_t nb) {
  const uint32_t shift = static_cast<uint32_t>(__builtin_clz(b[nb - 1]));
  // Divisor digits normalised so that the top one has its high bit set.
  auto divisor = [&](uint32_t i) -> uint32_t {
    if (!shift) return b[i];
    return (b[i] << shift) | (i ? b[i - 1] >> (32 - shift) : 0);
  };
  // The dividend shifted by the same amount needs one digit more than r may hold.
  uint32_t top = vq_mp_shl(r, r, shift, ra);
  auto digit = [&](uint32_t i) -> uint32_t& { return i < ra ? r[i] : top; };

  const uint64_t d1 = divisor(nb - 1), d2 = divisor(nb - 2);
  for (uint32_t j = ra - nb + 1; j-- > 0;) {
    const uint64_t head = (uint64_t(digit(j + nb)) << 32) | digit(j + nb - 1);
    uint64_t qhat = head / d1;
    uint64_t rhat = head % d1;
    if (qhat > 0xffffffffu) {
      rhat += (qhat - 0xffffffffu) * d1;
      qhat = 0xffffffffu;
    }
    while (rhat <= 0xffffffffu && qhat * d2 > ((rhat << 32) | digit(j + nb - 2))) {
      --qhat;
      rhat += d1;
    }
    // Subtract qhat times the divisor from the window at j.
    uint64_t carry = 0;
    int64_t borrow = 0;
    for (uint32_t i = 0; i < nb; ++i) {
      const uint64_t product = qhat * divisor(i) + carry;
      carry = product >> 32;
      const int64_t diff = int64_t(digit(i + j)) - int64_t(uint32_t(product)) + borrow;
      digit(i + j) = uint32_t(diff);
      borrow = diff >> 32;
    }
    const int64_t diff = int64_t(digit(j + nb)) - int64_t(carry) + borrow;
    digit(j + nb) = uint32_t(diff);
    if (diff < 0) {  // the estimate was one too large: add the divisor back
      --qhat;
      uint64_t sum = 0;
      for (uint32_t i = 0; i < nb; ++i) {
        sum = uint64_t(digit(i + j)) + divisor(i) + (sum >> 32);
        digit(i + j) = uint32_t(sum);
      }
      digit(j + nb) += uint32_t(sum >> 32);
    }
    if (q) q[j] = uint32_t(qhat);
  }
  vq_mp_shr(r, r, shift, nb);
  vq_mp_zero(r + nb, ra - nb);
}

// Shared by vq_mp_div and vq_mp_mod: r (na digits) = a mod b, q (optional) = a / b.
void divide(uint32_t* q, uint32_t* r, const uint32_t* a, const uint32_t* b, uint32_t na, uint32_t nb) {
  const uint32_t ra = significant_digits(a, na);
  const uint32_t rb = significant_digits(b, nb);
  // Take the dividend before q is written, in case q is a.
  vq_mp_copy(r, a, na);
  if (q) vq_mp_zero(q, na);
  if (!ra || !rb) {
    vq_mp_zero(r, na);
    return;
  }
  const uint32_t abits = vq_mp_bits(a, ra), bbits = vq_mp_bits(b, rb);
  if (abits < bbits) return;  // the dividend is the remainder
  if (abits == bbits) {
    // rb == ra here; the quotient is 0 or 1.
    if (vq_mp_cmp(r, b, ra) < 0) return;
    vq_mp_sub(r, r, b, ra);
    if (q) q[0] = 1;
    return;
  }
  if (rb == 1) {
    const uint32_t rem = q ? vq_mp_div_digit(q, r, b[0], na) : vq_mp_mod_digit(r, b[0], na);
    vq_mp_zero(r, na);
    r[0] = rem;
    return;
  }
  long_divide(q, r, ra, b, rb);
}

}  // namespace

uint32_t vq_mp_add(uint32_t* out, const uint32_t* a, const uint32_t* b, uint32_t n) {
  uint64_t sum = 0;
  for (uint32_t i = 0; i < n; ++i) {
    sum = uint64_t(a[i]) + b[i] + (sum >> 32);
    out[i] = uint32_t(sum);
  }
  return uint32_t(sum >> 32);
}

uint32_t vq_mp_sub(uint32_t* out, const uint32_t* a, const uint32_t* b, uint32_t n) {
  uint32_t borrow = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t diff = uint64_t(a[i]) - b[i] - borrow;
    out[i] = uint32_t(diff);
    borrow = uint32_t(diff >> 63);
  }
  return borrow;
}

int vq_mp_cmp(const uint32_t* a, const uint32_t* b, uint32_t n) {
  for (uint32_t i = n; i-- > 0;) {
    if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
  }
  return 0;
}

int vq_mp_cmp_digit(const uint32_t* a, uint32_t d, uint32_t n) {
  if (!n) return d ? -1 : 0;
  if (significant_digits(a, n) > 1) return 1;
  return a[0] == d ? 0 : a[0] > d ? 1 : -1;
}

void vq_mp_copy(uint32_t* out, const uint32_t* a, uint32_t n) {
  if (out != a && n) std::memmove(out, a, size_t(n) * sizeof(uint32_t));
}

void vq_mp_zero(uint32_t* a, uint32_t n) {
  if (n) std::memset(a, 0, size_t(n) * sizeof(uint32_t));
}

uint32_t vq_mp_bits(const uint32_t* a, uint32_t n) {
  n = significant_digits(a, n);
  if (!n) return 0;
  return (n - 1) * 32 + 32 - uint32_t(__builtin_clz(a[n - 1]));
}

uint32_t vq_mp_div_digit(uint32_t* out, const uint32_t* a, uint32_t d, uint32_t n) {
  if (!d) {
    vq_mp_zero(out, n);
    return 0;
  }
  uint64_t rem = 0;
  for (uint32_t i = n; i-- > 0;) {
    const uint64_t head = (rem << 32) | a[i];
    out[i] = uint32_t(head / d);
    rem = head % d;
  }
  return uint32_t(rem);
}

uint32_t vq_mp_mod_digit(const uint32_t* a, uint32_t d, uint32_t n) {
  if (!d) return 0;
  uint64_t rem = 0;
  for (uint32_t i = n; i-- > 0;) rem = ((rem << 32) | a[i]) % d;
  return uint32_t(rem);
}

void vq_mp_div(uint32_t* q, uint32_t* r, const uint32_t* a, const uint32_t* b, uint32_t na, uint32_t nb) {
  divide(q, r, a, b, na, nb);
}

void vq_mp_mod(uint32_t* out, const uint32_t* a, const uint32_t* b, uint32_t na, uint32_t nb) {
  divide(nullptr, out, a, b, na, nb);
}

uint32_t vq_mp_mul_digit(uint32_t* out, const uint32_t* a, uint32_t d, uint32_t n) {
  uint64_t carry = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t product = uint64_t(a[i]) * d + carry;
    out[i] = uint32_t(product);
    carry = product >> 32;
  }
  return uint32_t(carry);
}

void vq_mp_mul(uint32_t* out, const uint32_t* a, const uint32_t* b, uint32_t n) {
  vq_mp_zero(out, 2 * n);
  for (uint32_t i = 0; i < n; ++i) {
    uint64_t carry = 0;
    for (uint32_t j = 0; j < n; ++j) {
      const uint64_t t = uint64_t(a[i]) * b[j] + out[i + j] + carry;
      out[i + j] = uint32_t(t);
      carry = t >> 32;
    }
    out[i + n] = uint32_t(carry);
  }
}

void vq_mp_mod_exp(uint32_t* out, uint32_t* scratch, const uint32_t* base, const uint32_t* exponent,
                   const uint32_t* modulus, uint32_t n) {
  if (!n) return;
  const uint32_t bits = vq_mp_bits(exponent, n);
  if (!bits) {
    vq_mp_zero(out, n);
    out[0] = 1;
    return;
  }
  uint32_t* product = scratch;          // 2n digits
  uint32_t* reduced = scratch + 2 * n;  // 2n digits of working storage for the reduction
  vq_mp_copy(out, base, n);
  auto multiply_reduce = [&](const uint32_t* factor) {
    vq_mp_mul(product, out, factor, n);
    vq_mp_mod(reduced, product, modulus, 2 * n, n);
    vq_mp_copy(out, reduced, n);
  };
  for (uint32_t bit = bits - 1; bit-- > 0;) {
    multiply_reduce(out);
    if ((exponent[bit / 32] >> (bit % 32)) & 1) multiply_reduce(base);
  }
}

uint32_t vq_mp_shl(uint32_t* out, const uint32_t* a, uint32_t bits, uint32_t n) {
  if (!n) return 0;
  if (uint64_t(bits) >= uint64_t(n) * 32) {
    vq_mp_zero(out, n);
    return 0;
  }
  const uint32_t digits = bits / 32, rest = bits % 32;
  const uint32_t pushed = digits == 0 && rest ? a[n - 1] >> (32 - rest) : 0;
  // Top down, so that out may be a.
  for (uint32_t i = n; i-- > digits;) {
    const uint32_t lo = i - digits;
    uint32_t v = a[lo] << rest;
    if (rest && lo) v |= a[lo - 1] >> (32 - rest);
    out[i] = v;
  }
  vq_mp_zero(out, digits);
  return pushed;
}

uint32_t vq_mp_shr(uint32_t* out, const uint32_t* a, uint32_t bits, uint32_t n) {
  if (!n) return 0;
  if (uint64_t(bits) >= uint64_t(n) * 32) {
    vq_mp_zero(out, n);
    return 0;
  }
  const uint32_t digits = bits / 32, rest = bits % 32;
  const uint32_t pushed = digits == 0 && rest ? a[0] << (32 - rest) : 0;
  // Bottom up, so that out may be a.
  for (uint32_t i = 0; i + digits < n; ++i) {
    const uint32_t hi = i + digits;
    uint32_t v = a[hi] >> rest;
    if (rest && hi + 1 < n) v |= a[hi + 1] << (32 - rest);
    out[i] = v;
  }
  vq_mp_zero(out + n - digits, digits);
  return pushed;
}
