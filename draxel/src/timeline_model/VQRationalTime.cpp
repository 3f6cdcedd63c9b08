#include "timeline_model/VQRationalTime.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {
constexpr int64_t kMaxPower = int64_t(1) << 62;

bool near(double value, double target) { return std::fabs(value - target) <= 0.01; }

int64_t saturated(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return int64_t(value);
}

QString secondsText(long long numerator, long long denominator) {
  if (denominator == 1) return QString::number(numerator) + QLatin1Char('s');
  return QString::number(numerator) + QLatin1Char('/') + QString::number(denominator) + QLatin1Char('s');
}
} // namespace

long long VQRationalTimeDenominator(double fps) {
  if (!std::isfinite(fps)) return 0;
  if (near(fps, 23.976)) return 24000;
  if (near(fps, 29.97)) return 30000;
  if (near(fps, 47.952)) return 48000;
  if (near(fps, 59.94)) return 60000;
  // Past 2^62 the convergents' denominators could overflow; no real rate gets close.
  const double whole = std::floor(fps);
  return whole >= double(kMaxPower) ? kMaxPower : saturated(whole);
}

VQRationalTime rationalTime(double seconds, double fps) {
  if (!std::isfinite(seconds)) return {};
  const int64_t bound = VQRationalTimeDenominator(fps);
  if (bound <= 1) return {saturated(std::trunc(seconds)), 1};

  // |t| = n / p exactly, p the smallest power of two that makes n whole,
  // unless t is so small that p would pass 2^62.
  const double x = std::fabs(seconds);
  int64_t whole = 0;
  int shift = 0;
  if (x != std::floor(x)) {
    int exponent = 0;
    const double mantissa = std::frexp(x, &exponent); // x = mantissa * 2^exponent, 0.5 <= mantissa < 1
    const uint64_t bits = uint64_t(std::ldexp(mantissa, 53));
    const int zeros = std::countr_zero(bits);
    shift = 53 - exponent - zeros; // > 0: x has a fractional part
    if (shift > 62) {
      shift = 62;
      whole = saturated(std::trunc(std::ldexp(x, 62)));
    } else {
      whole = int64_t(bits >> zeros);
    }
  } else {
    whole = saturated(x);
  }
  const int64_t p = int64_t(1) << shift;
  // Continued fraction of n/p. Convergents (and the semiconvergent taken at
  // the bound) never exceed n over p, so with n < 2^63 and p <= 2^62 no
  // product below overflows 64 bits.
  uint64_t n = uint64_t(whole), d = uint64_t(p);
  const uint64_t limit = uint64_t(bound);
  uint64_t h2 = 0, h1 = 1, k2 = 1, k1 = 0;
  uint64_t h = h1, k = k1;
  bool done = false;
  for (int step = 0; step < 64 && !done; ++step) {
    const uint64_t a = d == 0 ? 0 : n / d;
    if (step > 0 && a == 0) break;
    if (k1 * a + k2 >= limit) {
      const uint64_t m = (limit - k2) / k1;
      if (k1 >= limit || 2 * m >= a) {
        h = m * h1 + h2;
        k = m * k1 + k2;
      } else {
        h = h1;
        k = k1;
      }
      done = true;
      break;
    }
    const uint64_t next = n % d;
    n = d;
    d = next;
    const uint64_t hn = a * h1 + h2, kn = a * k1 + k2;
    h2 = h1;
    k2 = k1;
    h1 = hn;
    k1 = kn;
  }
  if (!done) {
    h = h1;
    k = k1;
  }
  if (k == 0) return {};
  return {seconds < 0 ? -(long long)h : (long long)h, (long long)k};
}

QString rationalTimeString(double seconds, double fps) {
  const VQRationalTime time = rationalTime(seconds, fps);
  return secondsText(time.numerator, time.denominator);
}
