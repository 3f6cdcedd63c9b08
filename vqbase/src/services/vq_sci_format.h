// Scientific notation as printf's "%.*e" gives it in the C locale, whatever
// locale the process has set (the diagnostics print with the process locale).
#pragma once
#include <charconv>
#include <cstddef>

// Writes v with `precision` digits after the point, preceded by a blank when
// `blank_sign` is set and v is not negative (printf's "% .*e"). Returns buf.
inline const char* vq_sci_format(char* buf, size_t size, double v, int precision, bool blank_sign) {
  char* at = buf;
  char* end = buf + size - 1;
  if (blank_sign && !(v < 0.0) && at < end) *at++ = ' ';
  std::to_chars_result r = std::to_chars(at, end, v, std::chars_format::scientific, precision);
  *(r.ec == std::errc() ? r.ptr : at) = '\0';
  return buf;
}
