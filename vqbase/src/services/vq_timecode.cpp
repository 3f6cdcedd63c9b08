// Timecode text and BCD words. Both writers share one split of a time into
// day, hour, minute, second and frame fields, with SMPTE drop-frame counting
// at 29.97 and 59.94.
#include "vqbase/vq_timecode.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "services/vq_ntsc_rates.h"

namespace {
constexpr double kMaxSeconds = 863999999.0;  // keeps the day field below 10000
constexpr double kFractionalMultiplier = 100000.0;

struct timecode_fields {
  uint32_t frames = 0, seconds = 0, minutes = 0, hours = 0, days = 0;
  int digits = 2;
  int sign = 1;
  bool drop_frame = false;
  int status = 0;
};

bool is_whole(double x) { return static_cast<double>(std::lrint(std::ceil(x))) == x; }

// False when the rate cannot label frames (0, NaN or infinite).
bool split_time(double t, double rate, timecode_fields& f) {
  f = timecode_fields{};
  if (rate == 0.0 || !std::isfinite(rate)) return false;
  if (rate < 0.0) t = -t;
  double x = std::fmin(std::fabs(rate), kFractionalMultiplier);

  double multiplier;
  int64_t nominal;
  if (is_whole(x)) {
    multiplier = x;
    nominal = std::lrint(x);
    f.digits = std::max(2, static_cast<int>(std::lrint(std::ceil(std::log10(x)))));
  } else {
    double ntsc = vq_ntsc::match(x);
    if (ntsc == vq_ntsc::k23_976) {
      t /= 1.001;  // counted as 24 frames per second of slowed-down time
      multiplier = 24.0, nominal = 24;
    } else if (ntsc == vq_ntsc::k29_97) {
      multiplier = ntsc, nominal = 30, f.drop_frame = true;
    } else if (ntsc == vq_ntsc::k59_94) {
      multiplier = ntsc, nominal = 60, f.drop_frame = true;
    } else {
      // Other fractional rates count hundred-thousandths of a second.
      multiplier = kFractionalMultiplier, nominal = 100000, f.digits = 5;
    }
  }

  if (std::isnan(t)) t = 0.0, f.status = 22;
  f.sign = t >= 0.0 ? 1 : -1;  // -0.0 counts as positive
  double magnitude = std::fabs(t);
  if (magnitude > kMaxSeconds) magnitude = kMaxSeconds, f.status = 34;

  int64_t count = std::llrint(magnitude * multiplier);
  if (f.drop_frame) {
    // Skip labels 0 and 1 (0 to 3 at 59.94) of each minute but every tenth.
    int64_t d = nominal / 30;
    int64_t q = count / (17982 * d), r = count % (17982 * d);
    count += d * (18 * q + 2 * ((r - 2 * d) / (1798 * d)));
  }
  f.frames = static_cast<uint32_t>(count % nominal);
  f.seconds = static_cast<uint32_t>(count / nominal % 60);
  f.minutes = static_cast<uint32_t>(count / (60 * nominal) % 60);
  f.hours = static_cast<uint32_t>(count / (3600 * nominal) % 24);
  f.days = static_cast<uint32_t>(count / (86400 * nominal));
  return true;
}

// Fields of timecode text, most significant first, and the sign of the first.
struct parsed_fields {
  long values[5];
  int count = 0;
  int sign = 1;
};

// Splits at runs of " :;." and reads each field in base 10. False on a
// negative field after the first or a field beyond the range of long.
bool read_fields(const char* text, parsed_fields& p) {
  char copy[256];
  std::strncpy(copy, text, sizeof copy - 1);
  copy[sizeof copy - 1] = '\0';
  char* save = nullptr;
  for (char* field = strtok_r(copy, " :;.", &save); field && p.count < 5;
       field = strtok_r(nullptr, " :;.", &save)) {
    errno = 0;
    long value = std::strtol(field, nullptr, 10);
    if (errno == ERANGE || value == LONG_MIN) return false;
    bool negative = value < 0 || (value == 0 && field[0] == '-');
    if (negative && p.count > 0) return false;
    if (negative) p.sign = -1;
    p.values[p.count++] = value < 0 ? -value : value;
  }
  return true;
}

bool multiply_add(int64_t a, int64_t b, int64_t c, int64_t& out) {
  return !__builtin_mul_overflow(a, b, &out) && !__builtin_add_overflow(out, c, &out);
}

uint32_t bcd_pair(uint32_t value) { return (value / 10) << 4 | value % 10; }
}  // namespace

extern "C" {
int vq_timecode_format(char* buf, size_t size, double t, double rate) {
  if (!buf || size == 0) return 0;
  timecode_fields f;
  if (!split_time(t, rate, f)) {
    std::snprintf(buf, size, "00:00:00%c00", ':');
    return 22;
  }
  const char* sign = f.sign < 0 ? "-" : "";
  char separator = f.drop_frame ? ';' : ':';
  // The day field is written only when it is not zero.
  if (f.days != 0)
    std::snprintf(buf, size, "%s%02u:%02u:%02u:%02u%c%0*u", sign, f.days, f.hours, f.minutes, f.seconds, separator,
                  f.digits, f.frames);
  else
    std::snprintf(buf, size, "%s%02u:%02u:%02u%c%0*u", sign, f.hours, f.minutes, f.seconds, separator, f.digits,
                  f.frames);
  return f.status;
}

int vq_timecode_parse(const char* text, double* out, double rate) {
  if (!text) return 22;
  rate = vq_timescale_normalize(rate);
  double magnitude = std::fabs(rate);
  // Rates beyond 2^62 frames per second would overflow the frame count anyway.
  if (magnitude == 0.0 || !std::isfinite(rate) || magnitude >= 0x1p62) return 22;
  int rate_sign = rate >= 0.0 ? 1 : -1;
  int64_t n = std::llrint(std::ceil(magnitude));

  parsed_fields p;
  if (!read_fields(text, p) || p.count == 0) return 22;
  int64_t field[5] = {0, 0, 0, 0, 0};  // days, hours, minutes, seconds, frames
  for (int i = 0; i < p.count; ++i) field[5 - p.count + i] = p.values[i];

  int64_t minutes, seconds, frames;
  if (!multiply_add(field[0], 24, field[1], minutes) || !multiply_add(minutes, 60, field[2], minutes) ||
      !multiply_add(minutes, 60, field[3], seconds) || !multiply_add(n, seconds, field[4], frames))
    return 22;
  if (!is_whole(magnitude)) {
    // Drop-frame labels: 2 per minute at 29.97, 4 at 59.94, none at 23.976.
    int64_t dropped;
    if (__builtin_mul_overflow(minutes - minutes / 10, (n / 15) & ~int64_t{1}, &dropped)) return 22;
    frames -= dropped;
  }
  if (out) *out = vq_time_from_frames(frames * p.sign * rate_sign, magnitude);
  return 0;
}

uint32_t vq_time_to_bcd_timecode(double t, double rate) {
  timecode_fields f;
  if (!split_time(t, rate, f) || f.status != 0 || rate > 100.0 || f.sign < 0 || f.digits > 2)
    return 0xFFFFFFFFu;
  uint64_t hours = uint64_t{f.days} * 24 + f.hours;
  if (hours > 99) return 0xFFFFFFFFu;
  return bcd_pair(static_cast<uint32_t>(hours)) << 24 | bcd_pair(f.minutes) << 16 | bcd_pair(f.seconds) << 8 |
         bcd_pair(f.frames);
}

double vq_time_from_bcd_timecode(uint32_t bcd, double rate) {
  for (int shift = 0; shift < 32; shift += 4)
    if ((bcd >> shift & 0xF) > 9) return 0.0;
  if (!(rate > 0.0) || !std::isfinite(rate)) return 0.0;

  uint64_t n;
  double divisor;
  bool drop_frame = false;
  if (static_cast<double>(static_cast<uint32_t>(std::lrint(std::ceil(rate)))) == rate) {
    n = static_cast<uint64_t>(rate), divisor = rate;
  } else {
    double ntsc = vq_ntsc::match(rate);
    if (ntsc == 0.0) return 0.0;
    divisor = ntsc;
    n = ntsc == vq_ntsc::k23_976 ? 24 : ntsc == vq_ntsc::k29_97 ? 30 : 60;
    drop_frame = n != 24;
  }
  auto digits = [bcd](int shift) { return uint64_t{(bcd >> (shift + 4) & 0xF) * 10 + (bcd >> shift & 0xF)}; };
  uint64_t hours = digits(24), minutes = digits(16), seconds = digits(8), frames = digits(0);
  // 64-bit so that high integer rates cannot wrap the count.
  uint64_t count = (hours * 3600 + minutes * 60 + seconds) * n + frames;
  if (drop_frame) {
    uint64_t m = hours * 60 + minutes;
    count -= (m - m / 10) * (n / 30) * 2;
  }
  return static_cast<double>(count) / divisor;
}
}
