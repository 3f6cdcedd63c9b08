#include "timeline_model/VQRationalTime.h"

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

  // |t| = n / p exactly, unless t is so small that p would pass 2^62.
  double x = std::fabs(seconds);
  int64_t p = 1;
  while (x != std::floor(x) && p < kMaxPower) {
    x *= 2;
    p *= 2;
  }
  // Continued fraction of n/p; every convergent is bounded by n and p, and
  // the products below by p, so 128 bits never overflow.
  __int128 n = saturated(x), d = p;
  __int128 h2 = 0, h1 = 1, k2 = 1, k1 = 0;
  __int128 h = h1, k = k1;
  bool done = false;
  for (int step = 0; step < 64 && !done; ++step) {
    const __int128 a = d == 0 ? 0 : n / d;
    if (step > 0 && a == 0) break;
    if (k1 * a + k2 >= bound) {
      const __int128 m = (bound - k2) / k1;
      if (k1 >= bound || 2 * m >= a) {
        h = m * h1 + h2;
        k = m * k1 + k2;
      } else {
        h = h1;
        k = k1;
      }
      done = true;
      break;
    }
    const __int128 next = n % d;
    n = d;
    d = next;
    const __int128 hn = a * h1 + h2, kn = a * k1 + k2;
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
