// Byte-level text tests shared by the screenplay reader: ASCII white space and
// ASCII case only, so the process locale never changes how a line reads.
#pragma once
#include <string_view>

#include "vqbase/vq_string.h"

namespace fountain {

inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
inline char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

inline std::string_view view(const zi_string* s) {
  return s ? std::string_view(s->_characters(), s->_length()) : std::string_view();
}
inline std::string_view view(const vq_sptr<zi_string>& s) { return view(s.get()); }

inline std::string_view trim_leading(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && is_space(s[i])) ++i;
  return s.substr(i);
}
inline std::string_view trim_trailing(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && is_space(s[n - 1])) --n;
  return s.substr(0, n);
}
inline std::string_view trim(std::string_view s) { return trim_leading(trim_trailing(s)); }
inline bool is_blank(std::string_view s) { return trim_leading(s).empty(); }

inline bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (ascii_upper(s[i]) != ascii_upper(prefix[i])) return false;
  return true;
}
// True when no ASCII lower-case letter is in s (it equals its upper-case form).
inline bool is_capitals(std::string_view s) {
  for (char c : s)
    if (c >= 'a' && c <= 'z') return false;
  return true;
}
// An optional "-" and then only digits with at most one "."; "-" alone counts.
inline bool is_number(std::string_view s) {
  if (s.empty()) return false;
  if (s.front() == '-') s.remove_prefix(1);
  bool point = false;
  for (char c : s) {
    if (c == '.') {
      if (point) return false;
      point = true;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return true;
}

// A new engine string of exactly these bytes (the source holds no NUL).
inline vq_sptr<zi_string> make_string(std::string_view s) { return zi_string::create(s.data(), s.size()); }

}  // namespace fountain
