// Times, rates and durations: plain double-precision seconds and units per
// second, NaN meaning "none". Timecodes are in vq_timecode.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include "vqbase/vq_host.h"

// A point in time in seconds; NaN is the invalid time.
struct vq_timestamp {
  double m_seconds;
  // Not explicit, so a plain double is accepted where a vq_timestamp is expected. The default is
  // time zero, not the invalid time; a missing time has to be given as NaN.
  constexpr vq_timestamp(double seconds = 0.0) noexcept : m_seconds(seconds) {}
  // Arithmetic and comparisons on timestamps go through this conversion to the built-in double
  // operators, so a NaN time is unequal even to itself and == cannot find the invalid time.
  constexpr operator double() const noexcept { return m_seconds; }
};

// Frames or samples per second; NaN is the invalid rate, 0 is no rate.
struct vq_timescale {
  double m_value;
  constexpr vq_timescale(double value = 0.0) noexcept : m_value(value) {}
  // A rate used directly as a condition rejects 0 but lets NaN through, since NaN converts to
  // true; rate > 0 turns down both.
  constexpr operator double() const noexcept { return m_value; }
  static constexpr vq_timescale zero() noexcept { return vq_timescale(0.0); }
};

extern "C" {
// Times.
VQ_EXPORT double vq_time_abs(double t);
VQ_EXPORT double vq_time_add(double t, double d);
// Time and rate are both doubles, so swapped arguments still compile. An int64_t has no NaN to
// carry the invalid time onward, so test for it before converting.
VQ_EXPORT int64_t vq_time_to_frames_ceil(double t, double rate);
VQ_EXPORT double vq_time_clamp(double t, double a, double b);
VQ_EXPORT int vq_time_compare(double a, double b);
VQ_EXPORT double vq_time_div(double t, double x);
VQ_EXPORT double vq_time_ratio(double t, double u);
VQ_EXPORT int64_t vq_time_to_frames_floor(double t, double rate);
VQ_EXPORT double vq_time_from_nanoseconds(int64_t ns);
VQ_EXPORT double vq_time_from_frames(int64_t frame, double rate);
VQ_EXPORT double vq_time_from_seconds(double seconds);
VQ_EXPORT double vq_time_invalid();
VQ_EXPORT int vq_time_is_not_finite(double t);
VQ_EXPORT int vq_time_is_invalid(double t);
VQ_EXPORT double vq_time_max(double a, double b);
VQ_EXPORT double vq_time_min(double a, double b);
VQ_EXPORT double vq_time_mul(double t, double x);
// From 8388608 seconds (about 97 days) neighbouring doubles lie about 1.86 ns apart, so beyond
// that a nanosecond count may not survive a round trip through seconds.
VQ_EXPORT int64_t vq_time_to_nanoseconds(double t);
VQ_EXPORT double vq_time_negate(double t);
VQ_EXPORT int64_t vq_time_to_frames(double t, double rate);
VQ_EXPORT double vq_time_to_seconds(double t);
VQ_EXPORT double vq_time_sub(double t, double u);
VQ_EXPORT double vq_time_difference(double t, double u);
VQ_EXPORT double vq_time_zero();

// Rates.
VQ_EXPORT double vq_timescale_abs(double r);
VQ_EXPORT double vq_timescale_add(double r, double s);
VQ_EXPORT double vq_timescale_clamp(double r, double a, double b);
VQ_EXPORT int vq_timescale_compare(double r, double s);
VQ_EXPORT double vq_timescale_div(double r, double s);
VQ_EXPORT double vq_timescale_from_double(double value);
VQ_EXPORT double vq_timescale_invalid();
VQ_EXPORT int vq_timescale_is_valid(double r);
VQ_EXPORT double vq_timescale_max(double r, double s);
VQ_EXPORT double vq_timescale_min(double r, double s);
VQ_EXPORT double vq_timescale_mul(double r, double s);
VQ_EXPORT double vq_timescale_negate(double r);
// Snaps rates within 0.01 of 23.976, 29.97 or 59.94 to 24000/1001, 30000/1001, 60000/1001.
VQ_EXPORT double vq_timescale_normalize(double r);
VQ_EXPORT double vq_timescale_sub(double r, double s);
VQ_EXPORT double vq_timescale_one();
VQ_EXPORT double vq_timescale_to_double(double r);
VQ_EXPORT double vq_timescale_zero();

// Durations.
VQ_EXPORT double vq_duration_minus(double d);
// Durations have no wrapper struct here: they are bare doubles, and the compiler cannot tell one
// from a time or a rate.
VQ_EXPORT double vq_duration_add(double d, double e);
VQ_EXPORT double vq_duration_sum(double d, double e);
VQ_EXPORT double vq_duration_clamp(double d, double a, double b);
VQ_EXPORT int vq_duration_compare(double d, double e);
VQ_EXPORT double vq_duration_div(double d, double e);
VQ_EXPORT double vq_duration_ratio(double d, double e);
VQ_EXPORT double vq_duration_from_nanoseconds(int64_t ns);
VQ_EXPORT double vq_duration_from_seconds(double seconds);
VQ_EXPORT double vq_duration_invalid();
VQ_EXPORT int vq_duration_is_finite(double d);
VQ_EXPORT int vq_duration_is_valid(double d);
VQ_EXPORT double vq_duration_max(double d, double e);
VQ_EXPORT double vq_duration_min(double d, double e);
VQ_EXPORT double vq_duration_mul(double d, double x);
VQ_EXPORT int64_t vq_duration_to_nanoseconds(double d);
VQ_EXPORT double vq_duration_negate(double d);
VQ_EXPORT double vq_duration_to_seconds(double d);
VQ_EXPORT double vq_duration_sub(double d, double e);
VQ_EXPORT double vq_duration_difference(double d, double e);
VQ_EXPORT double vq_duration_zero();
}

// Relative-tolerance comparisons: |a - b| against eps * max(|a|, |b|).
// Any NaN makes all three false. Callers pass eps 0.0001 or 1/1200.
VQ_EXPORT bool vq_time_equal(double a, double b, double eps);
VQ_EXPORT bool vq_time_greater_than(double a, double b, double eps);
// With a NaN operand a false result does not imply the opposite order, so negating this is not a
// "greater or equal" test.
VQ_EXPORT bool vq_time_less_than(double a, double b, double eps);
