/*
 * Exercises the multi-precision routines, which work on arrays of 32-bit digits with the least
 * significant first, against fixed values and against arithmetic in unsigned __int128. from_u128
 * and to_u128 convert between the two forms, and edgy_number supplies operands rich in long
 * carries. The random tests use fixed seeds, so a failing round can be repeated. Where numbers
 * outgrow 128 bits, the last test has no wide integer to compare with and multiplies the quotient
 * back instead.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "vqbase/vq_mp.h"

namespace {

using Digits = std::vector<uint32_t>;
using u128 = unsigned __int128;

// Digits above n are dropped and those above the fourth stay zero. The i < 4 bound also keeps the
// shift below 128, beyond which it would be undefined.
Digits from_u128(u128 v, uint32_t n) {
  Digits d(n);
  for (uint32_t i = 0; i < n && i < 4; ++i) d[i] = uint32_t(v >> (32 * i));
  return d;
}

// Folds from the top digit down, so {5, 1} becomes 2^32 + 5 and an empty vector gives 0. Anything
// above four digits is shifted out and lost, so callers must check such digits separately.
u128 to_u128(const Digits& d) {
  u128 v = 0;
  for (size_t i = d.size(); i-- > 0;) v = (v << 32) | d[i];
  return v;
}

// Digits biased towards the values that exercise carries and quotient corrections.
uint32_t edgy_digit(std::mt19937& rng) {
  static const uint32_t kEdges[] = {0, 1, 0x7fffffff, 0x80000000, 0xfffffffe, 0xffffffff};
  // About two draws in three take an edge value, the rest a full random word.
  return rng() % 3 ? kEdges[rng() % 6] : uint32_t(rng());
}

Digits edgy_number(std::mt19937& rng, uint32_t n) {
  Digits d(n);
  for (auto& v : d) v = edgy_digit(rng);
  return d;
}

TEST(MultiPrecision, DocumentedValues) {
  // out starts at 7 so that a missing write would show; the sum 2^32 leaves digit 0 and carry 1.
  uint32_t a = 0xffffffff, b = 1, out = 7;
  EXPECT_EQ(vq_mp_add(&out, &a, &b, 1), 1u);
  EXPECT_EQ(out, 0u);

  const uint32_t two_digits[] = {0, 1};
  EXPECT_EQ(vq_mp_bits(two_digits, 2), 33u);
  // With a length of 1 only the low digit counts, and it is 0.
  EXPECT_EQ(vq_mp_bits(two_digits, 1), 0u);

  uint32_t base = 4, exponent = 13, modulus = 497, result = 0, scratch[4];
  vq_mp_mod_exp(&result, scratch, &base, &exponent, &modulus, 1);
  // 4^13 = 67108864 = 135027 * 497 + 445.
  EXPECT_EQ(result, 445u);

  // The nines prove that division by zero really writes zeros to both outputs.
  uint32_t q[2] = {9, 9}, r[2] = {9, 9};
  const uint32_t dividend[] = {5, 6}, zero[] = {0, 0};
  vq_mp_div(q, r, dividend, zero, 2, 2);
  EXPECT_EQ(Digits(q, q + 2), Digits({0, 0}));
  EXPECT_EQ(Digits(r, r + 2), Digits({0, 0}));
}

TEST(MultiPrecision, ModExpSpecialExponents) {
  // Exponent 0 is 1; exponent 1 hands the base back without reducing it.
  uint32_t base = 1000, modulus = 7, out = 0, scratch[4], exponent = 0;
  vq_mp_mod_exp(&out, scratch, &base, &exponent, &modulus, 1);
  EXPECT_EQ(out, 1u);
  exponent = 1;
  vq_mp_mod_exp(&out, scratch, &base, &exponent, &modulus, 1);
  // Reduction would have given 1000 mod 7 = 6, so this value tells the two behaviours apart.
  EXPECT_EQ(out, 1000u);
}

TEST(MultiPrecision, ModExpMatchesRepeatedMultiplication) {
  // Two-digit modulus: every intermediate product needs four digits.
  const uint64_t m = 0xfffffffb00000001ull;  // odd, above 2^63
  const uint64_t b = 0x123456789abcdefull;
  for (uint64_t e : {2ull, 3ull, 17ull, 65537ull, 0x80000001ull}) {
    // Reference result by square and multiply. Both factors stay below m < 2^64, so no product
    // overflows 128 bits before it is reduced.
    u128 expected = 1, power = b % m;
    for (uint64_t bits = e; bits; bits >>= 1) {
      if (bits & 1) expected = expected * power % m;
      power = power * power % m;
    }
    // Scratch takes four digits per modulus digit: 8 here, 4 in the one-digit tests.
    Digits base = from_u128(b, 2), exponent = from_u128(e, 2), modulus = from_u128(m, 2), out(2), scratch(8);
    vq_mp_mod_exp(out.data(), scratch.data(), base.data(), exponent.data(), modulus.data(), 2);
    EXPECT_EQ(to_u128(out), expected) << "exponent " << e;
  }
}

TEST(MultiPrecision, ComparisonsAndBits) {
  // The low digits are equal, so only the high digit can decide the order.
  const uint32_t small[] = {5, 0}, large[] = {5, 1};
  EXPECT_EQ(vq_mp_cmp(small, large, 2), -1);
  EXPECT_EQ(vq_mp_cmp(large, small, 2), 1);
  EXPECT_EQ(vq_mp_cmp(small, small, 2), 0);
  EXPECT_EQ(vq_mp_cmp_digit(small, 5, 2), 0);
  EXPECT_EQ(vq_mp_cmp_digit(small, 6, 2), -1);
  // The value is 2^32 + 5, greater than any single digit although its own low digit is smaller
  // than 0xffffffff.
  EXPECT_EQ(vq_mp_cmp_digit(large, 0xffffffff, 2), 1);
  // A number of zero digits counts as 0, and its pointer may be null.
  EXPECT_EQ(vq_mp_cmp_digit(nullptr, 0, 0), 0);
  EXPECT_EQ(vq_mp_cmp_digit(nullptr, 3, 0), -1);
  EXPECT_EQ(vq_mp_bits(small, 2), 3u);
}

TEST(MultiPrecision, ShiftsReturnTheBitsPushedOut) {
  struct Case {
    Digits in;
    uint32_t bits;
    Digits left;
    // Bits leaving the top, aligned low: 0x9abcdef0 shifted left by 4 gives 0x9. Shifts of 32 or
    // more expect 0 here, whatever was lost.
    uint32_t left_out;
    Digits right;
    // Bits leaving the bottom, aligned high: 0x12345678 shifted right by 4 loses the nibble 8,
    // reported as 0x80000000.
    uint32_t right_out;
  };
  const Case cases[] = {
      {{0x80000001, 0xc0000000}, 1, {0x00000002, 0x80000001}, 1, {0x40000000, 0x60000000}, 0x80000000},
      {{0x12345678, 0x9abcdef0}, 4, {0x23456780, 0xabcdef01}, 0x9, {0x01234567, 0x09abcdef}, 0x80000000},
      {{0x12345678, 0x9abcdef0}, 32, {0, 0x12345678}, 0, {0x9abcdef0, 0}, 0},
      {{0x12345678, 0x9abcdef0}, 36, {0, 0x23456780}, 0, {0x09abcdef, 0}, 0},
      {{0x12345678, 0x9abcdef0}, 64, {0, 0}, 0, {0, 0}, 0},
      {{0x12345678, 0x9abcdef0}, 0, {0x12345678, 0x9abcdef0}, 0, {0x12345678, 0x9abcdef0}, 0},
  };
  for (const auto& c : cases) {
    Digits out(2);
    EXPECT_EQ(vq_mp_shl(out.data(), c.in.data(), c.bits, 2), c.left_out) << c.bits;
    EXPECT_EQ(out, c.left) << c.bits;
    EXPECT_EQ(vq_mp_shr(out.data(), c.in.data(), c.bits, 2), c.right_out) << c.bits;
    EXPECT_EQ(out, c.right) << c.bits;
    Digits in_place = c.in;  // out and a may be the same array
    vq_mp_shl(in_place.data(), in_place.data(), c.bits, 2);
    EXPECT_EQ(in_place, c.left) << c.bits;
  }
}

TEST(MultiPrecision, ArithmeticMatchesWideIntegers) {
  std::mt19937 rng(7);
  for (int round = 0; round < 4000; ++round) {
    // The lengths are independent, so the divisor may have more digits than the dividend. The
    // remainder still fits in na digits, since it is never larger than a.
    const uint32_t na = 1 + rng() % 4, nb = 1 + rng() % 4;
    const Digits a = edgy_number(rng, na), b = edgy_number(rng, nb);
    const u128 av = to_u128(a), bv = to_u128(b);

    Digits q(na), r(na), m(na);
    vq_mp_div(q.data(), r.data(), a.data(), b.data(), na, nb);
    vq_mp_mod(m.data(), a.data(), b.data(), na, nb);
    EXPECT_EQ(to_u128(q), bv ? av / bv : 0) << round;
    EXPECT_EQ(to_u128(r), bv ? av % bv : 0) << round;
    EXPECT_EQ(m, r) << round;

    const uint32_t d = edgy_digit(rng);
    Digits qd(na);
    const uint32_t rem = vq_mp_div_digit(qd.data(), a.data(), d, na);
    EXPECT_EQ(to_u128(qd), d ? av / d : 0);
    EXPECT_EQ(rem, d ? uint32_t(av % d) : 0u);
    EXPECT_EQ(vq_mp_mod_digit(a.data(), d, na), rem);

    // Two digits at most keep the product within 128 bits and the shifts by 32 * n below 128.
    const uint32_t n = std::min(na, 2u);
    const Digits x(a.begin(), a.begin() + n), y = edgy_number(rng, n);
    const u128 xv = to_u128(x), yv = to_u128(y), mask = (u128(1) << (32 * n)) - 1;
    Digits product(2 * n), sum(n), diff(n);
    vq_mp_mul(product.data(), x.data(), y.data(), n);
    EXPECT_EQ(to_u128(product), xv * yv);
    const uint32_t carry = vq_mp_add(sum.data(), x.data(), y.data(), n);
    EXPECT_EQ(to_u128(sum) | u128(carry) << (32 * n), xv + yv);
    const uint32_t borrow = vq_mp_sub(diff.data(), x.data(), y.data(), n);
    // The mask cuts the 128-bit wraparound down to n digits: for n = 1, 0 - 1 becomes 0xffffffff.
    EXPECT_EQ(to_u128(diff), (xv - yv) & mask);
    EXPECT_EQ(borrow, xv < yv ? 1u : 0u);
    Digits scaled(n);
    const uint32_t top = vq_mp_mul_digit(scaled.data(), x.data(), d, n);
    EXPECT_EQ(to_u128(scaled) | u128(top) << (32 * n), xv * d);
  }
}

TEST(MultiPrecision, LongDivisionOfWideNumbersSatisfiesTheIdentity) {
  // Beyond 128 bits: check a = q * b + r with r < b.
  std::mt19937 rng(11);
  for (int round = 0; round < 2000; ++round) {
    const uint32_t n = 8, nb = 2 + rng() % 6;
    const Digits a = edgy_number(rng, n);
    Digits b = edgy_number(rng, n);
    std::fill(b.begin() + nb, b.end(), 0);
    // Forces the divisor to exactly nb significant digits, which also rules out zero.
    if (!b[nb - 1]) b[nb - 1] = 1;

    Digits q(n), r(n);
    vq_mp_div(q.data(), r.data(), a.data(), b.data(), n, n);
    EXPECT_EQ(vq_mp_cmp(r.data(), b.data(), n), -1) << round;
    Digits qb(2 * n), back(2 * n), r2(2 * n);
    vq_mp_mul(qb.data(), q.data(), b.data(), n);
    std::copy(r.begin(), r.end(), r2.begin());
    // q * b + r equals a, which is below 2^256, so sixteen digits can't carry out.
    EXPECT_EQ(vq_mp_add(back.data(), qb.data(), r2.data(), 2 * n), 0u);
    EXPECT_EQ(Digits(back.begin(), back.begin() + n), a) << round;
    // The upper half must be zero too, or a wrong quotient could match a in its low digits alone.
    EXPECT_EQ(vq_mp_bits(back.data() + n, n), 0u) << round;
  }
}

}  // namespace
