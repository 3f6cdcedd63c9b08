// Time, rate and duration arithmetic. Every function is a single operation on
// doubles so that the exported table can call them without state.
#include "vqbase/vq_time.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "services/vq_ntsc_rates.h"

namespace {
// NaN-aware maximum: a NaN operand loses.
double nan_aware_max(double a, double b) {
  // When both operands are NaN, this returns b, itself NaN, so the result is NaN only if both
  // inputs are.
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return a > b ? a : b;
}

// NaN-first minimum: a NaN operand wins.
double nan_first_min(double a, double b) {
  // Without these tests a NaN in a would make a < b false and silently return b.
  if (std::isnan(a)) return a;
  if (std::isnan(b)) return b;
  return a < b ? a : b;
}

int nan_first_compare(double a, double b) {
  // NaN sorts before every number and equals another NaN, which keeps the order usable for
  // sorting: (NaN, 1) gives -1, (1, NaN) gives 1, (NaN, NaN) gives 0.
  bool an = std::isnan(a), bn = std::isnan(b);
  if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
  return a < b ? -1 : (a > b ? 1 : 0);
}

// The bounds may come in either order; a NaN bound makes the first one "hi".
double clamp_between(double t, double a, double b) {
  double lo = b, hi = a;
  // With bounds 10 and 0 the test fails, leaving lo = 0 and hi = 10; with 0 and 10 it swaps them
  // to the same pair.
  if (b > a) lo = a, hi = b;
  // A NaN t loses to lo in the inner maximum, so it clamps to the lower bound. A NaN in a becomes
  // hi and makes the result NaN, while a NaN in b becomes lo and drops out, leaving a as an upper
  // limit only.
  return nan_first_min(hi, nan_aware_max(t, lo));
}

// Products such as 28.999999999999996 frames are snapped to 2^-20 first so
// that binary rounding does not move a frame boundary.
double quantised_frames(double t, double rate) {
  // For 28.999999999999996 the scaled product rounds to 30408704, and scaling back gives exactly
  // 29, so floor yields 29 rather than 28. Both scalings are by a power of two and add no rounding
  // error of their own in the normal range.
  return std::round(t * rate * 1048576.0) * (1.0 / 1048576.0);
}
}  // namespace

extern "C" {
double vq_time_abs(double t) { return std::fabs(t); }
double vq_time_add(double t, double d) { return t + d; }
// Snapping first keeps a product a hair above 29 from becoming frame 30; llrint then only converts
// an already whole value.
int64_t vq_time_to_frames_ceil(double t, double rate) { return std::llrint(std::ceil(quantised_frames(t, rate))); }
double vq_time_clamp(double t, double a, double b) { return clamp_between(t, a, b); }
int vq_time_compare(double a, double b) { return nan_first_compare(a, b); }
double vq_time_div(double t, double x) { return t / x; }
double vq_time_ratio(double t, double u) { return t / u; }
int64_t vq_time_to_frames_floor(double t, double rate) { return std::llrint(std::floor(quantised_frames(t, rate))); }
// Counts beyond 2^53 ns, about 104 days, may be rounded when converted to double.
double vq_time_from_nanoseconds(int64_t ns) { return static_cast<double>(ns) / 1e9; }
double vq_time_from_frames(int64_t frame, double rate) { return static_cast<double>(frame) / rate; }
double vq_time_from_seconds(double seconds) { return seconds; }
// Invalid is a quiet NaN, so it carries through add, sub, mul and div without checks there.
double vq_time_invalid() { return std::numeric_limits<double>::quiet_NaN(); }
// True for infinities as well as NaN, whereas vq_time_is_invalid is true for NaN alone.
int vq_time_is_not_finite(double t) { return !std::isfinite(t); }
int vq_time_is_invalid(double t) { return std::isnan(t); }
double vq_time_max(double a, double b) { return nan_aware_max(a, b); }
double vq_time_min(double a, double b) { return nan_first_min(a, b); }
double vq_time_mul(double t, double x) { return t * x; }
// Rounds in the current mode, by default to nearest with ties to even.
int64_t vq_time_to_nanoseconds(double t) { return std::llrint(t * 1e9); }
double vq_time_negate(double t) { return -t; }
// Nearest frame, without the 2^-20 snapping: 0.5 s at 29 gives 14.5, which becomes 14 under the
// default ties-to-even mode.
int64_t vq_time_to_frames(double t, double rate) { return std::llrint(t * rate); }
double vq_time_to_seconds(double t) { return t; }
double vq_time_sub(double t, double u) { return t - u; }
double vq_time_difference(double t, double u) { return t - u; }
double vq_time_zero() { return 0.0; }

double vq_timescale_abs(double r) { return std::fabs(r); }
double vq_timescale_add(double r, double s) { return r + s; }
double vq_timescale_clamp(double r, double a, double b) { return clamp_between(r, a, b); }
int vq_timescale_compare(double r, double s) { return nan_first_compare(r, s); }
double vq_timescale_div(double r, double s) { return r / s; }
double vq_timescale_from_double(double value) { return value; }
double vq_timescale_invalid() { return std::numeric_limits<double>::quiet_NaN(); }
// Infinity counts as valid; only NaN does not.
int vq_timescale_is_valid(double r) { return !std::isnan(r); }
double vq_timescale_max(double r, double s) { return nan_aware_max(r, s); }
double vq_timescale_min(double r, double s) { return nan_first_min(r, s); }
double vq_timescale_mul(double r, double s) { return r * s; }
double vq_timescale_negate(double r) { return -r; }
double vq_timescale_sub(double r, double s) { return r - s; }
double vq_timescale_one() { return 1.0; }
double vq_timescale_to_double(double r) { return r; }
double vq_timescale_zero() { return 0.0; }

double vq_timescale_normalize(double r) {
  // Written as !(r > 0.0) so that NaN is caught too; zero, negative and infinite rates also come
  // back unchanged.
  if (!(r > 0.0) || !std::isfinite(r)) return r;
  // Integer rates stay; the unsigned 32-bit view keeps huge rates out of this test.
  if (static_cast<double>(static_cast<uint32_t>(std::lrint(std::ceil(r)))) == r) return r;
  double ntsc = vq_ntsc::match(r);
  // A result of 0.0 from match means no NTSC rate was recognised, so the fractional rate is kept
  // as given.
  return ntsc != 0.0 ? ntsc : r;
}

double vq_duration_minus(double d) { return -d; }
double vq_duration_add(double d, double e) { return d + e; }
double vq_duration_sum(double d, double e) { return d + e; }
double vq_duration_clamp(double d, double a, double b) { return clamp_between(d, a, b); }
int vq_duration_compare(double d, double e) { return nan_first_compare(d, e); }
double vq_duration_div(double d, double e) { return d / e; }
double vq_duration_ratio(double d, double e) { return d / e; }
double vq_duration_from_nanoseconds(int64_t ns) { return static_cast<double>(ns) / 1e9; }
double vq_duration_from_seconds(double seconds) { return seconds; }
double vq_duration_invalid() { return std::numeric_limits<double>::quiet_NaN(); }
// Stricter than vq_duration_is_valid, which accepts infinity.
int vq_duration_is_finite(double d) { return std::isfinite(d); }
int vq_duration_is_valid(double d) { return !std::isnan(d); }
double vq_duration_max(double d, double e) { return nan_aware_max(d, e); }
double vq_duration_min(double d, double e) { return nan_first_min(d, e); }
double vq_duration_mul(double d, double x) { return d * x; }
int64_t vq_duration_to_nanoseconds(double d) { return std::llrint(d * 1e9); }
double vq_duration_negate(double d) { return -d; }
double vq_duration_to_seconds(double d) { return d; }
double vq_duration_sub(double d, double e) { return d - e; }
double vq_duration_difference(double d, double e) { return d - e; }
double vq_duration_zero() { return 0.0; }
}

bool vq_time_equal(double a, double b, double eps) {
  // The tolerance is relative to the larger magnitude: 100 and 100.5 are equal at eps 0.01, since
  // 0.5 <= 1.005. Near zero it shrinks too, so with eps below 1 a nonzero value does not equal 0.
  // A NaN operand gives false.
  return std::fabs(a - b) <= eps * std::fmax(std::fabs(a), std::fabs(b));
}
bool vq_time_greater_than(double a, double b, double eps) {
  // Strict where vq_time_equal uses <=, so a difference exactly at the tolerance counts as equal,
  // not greater.
  return (a - b) > eps * std::fmax(std::fabs(a), std::fabs(b));
}
bool vq_time_less_than(double a, double b, double eps) {
  // At eps 0.001, 100 is less than 100.5 because 0.5 exceeds 0.1005; at 0.01 it is not.
  return (b - a) > eps * std::fmax(std::fabs(a), std::fabs(b));
}
