// Text helpers of the timeline library; see vq_string_helpers.h.
#include "vqtimeline/vq_string_helpers.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include <string>

namespace {

// Numbers read and write the same whatever locale the program runs in.
locale_t c_locale() {
  // The static is set up once, even when several threads make the first call together; later calls
  // only return the handle.
  static locale_t loc = newlocale(LC_ALL_MASK, "C", nullptr);  // lives for the process
  return loc;
}

// The text of s; a null string reads as empty.
const char* chars_of(const vq_sptr<zi_string>& s) { return s ? s->_characters() : ""; }
uint64_t length_of(const vq_sptr<zi_string>& s) { return s ? s->_length() : 0; }

// Only a-z changes, so the bytes of a multi-byte UTF-8 character pass through untouched and the
// length stays the same.
char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
// The range from tab to carriage return also takes in newline, vertical tab and form feed. Unlike
// isspace, the test does not depend on the locale or on whether char is signed.
bool ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Formats into a buffer that grows to fit, so no value or precision is cut.
vq_sptr<zi_string> formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
vq_sptr<zi_string> formatted(const char* format, ...) {
  vq_sptr<zi_sbuf> buffer = vq_text_buffer_create();
  if (!buffer) return {};
  va_list args;
  va_start(args, format);
  int32_t err = buffer->_append_format(format, args);
  va_end(args);
  // Callers get a null string when formatting fails, the same result as when no buffer could be
  // made.
  if (err != 0) return {};
  return zi_string::create(buffer->_characters(), buffer->_length());
}

vq_sptr<zi_string> mapped(const vq_sptr<zi_string>& s, char (*change)(char)) {
  uint64_t n = length_of(s);
  // A null and an empty string both come back as null; past this line s is known to be non-null.
  if (n == 0) return {};
  std::string bytes(s->_characters(), n);
  for (char& c : bytes) c = change(c);
  return zi_string::create(bytes.data(), n);
}

// Compares exactly n bytes, so the caller must have checked that both texts hold that many. With n
// = 0 it matches.
bool matches_at(const char* text, const char* needle, uint64_t n, bool case_sensitive) {
  if (case_sensitive) return std::memcmp(text, needle, n) == 0;
  for (uint64_t i = 0; i < n; ++i)
    if (ascii_upper(text[i]) != ascii_upper(needle[i])) return false;
  return true;
}

// The first and last index at which a match may start, both included; they mean nothing when empty
// is set.
struct search_bounds {
  bool empty;
  uint64_t first, last;
};

search_bounds bounds_of(const vq_sptr<zi_string>& s, uint64_t n, uint64_t from, uint64_t to) {
  to = std::min(to, length_of(s));  // kVqStringEnd and any larger value mean the length
  // Testing n > to first keeps to - n from wrapping below zero. A match must lie wholly inside
  // [from, to): for a text of 6 and a needle of 2 with no end given, the last start is 4.
  if (n > to || to - n < from) return {true, 0, 0};
  return {false, from, to - n};
}

}  // namespace

// printf takes a negative precision as none given and would print six decimals, so negative counts
// are raised to 0 here and in _string_from_double.
vq_sptr<zi_string> _string_from_float(int decimals, float value) {
  return formatted("%.*f", std::max(decimals, 0), static_cast<double>(value));
}
vq_sptr<zi_string> _string_from_double(int decimals, double value) {
  return formatted("%.*f", std::max(decimals, 0), value);
}
vq_sptr<zi_string> _string_from_int(int32_t value) { return formatted("%d", value); }
vq_sptr<zi_string> _string_from_int64(int64_t value) { return formatted("%lld", static_cast<long long>(value)); }
vq_sptr<zi_string> _string_from_uint(uint32_t value) { return formatted("%u", value); }
vq_sptr<zi_string> _string_from_uint64(uint64_t value) {
  return formatted("%llu", static_cast<unsigned long long>(value));
}

// The strto family reads the longest leading number and ignores the rest, so "2.5s" reads as 2.5.
// Null, empty or non-numeric text reads as 0.
float _string_to_float(const vq_sptr<zi_string>& s) { return strtof_l(chars_of(s), nullptr, c_locale()); }
double xml_text_double(const vq_sptr<zi_string>& s) { return strtod_l(chars_of(s), nullptr, c_locale()); }
int32_t xml_text_int(const vq_sptr<zi_string>& s) {
  return static_cast<int32_t>(strtol_l(chars_of(s), nullptr, 10, c_locale()));
}
// The fixed base 10 means no prefix is honoured: "010" reads as 10 and "0x10" as 0.
int64_t _string_to_long(const vq_sptr<zi_string>& s) { return strtol_l(chars_of(s), nullptr, 10, c_locale()); }
uint64_t _string_to_ulong(const vq_sptr<zi_string>& s) {
  return strtoul_l(chars_of(s), nullptr, 10, c_locale());
}

vq_sptr<zi_string> _string_uppercase(const vq_sptr<zi_string>& s) { return mapped(s, ascii_upper); }
vq_sptr<zi_string> _string_lowercase(const vq_sptr<zi_string>& s) { return mapped(s, ascii_lower); }

vq_sptr<zi_string> _string_left(const vq_sptr<zi_string>& s, uint64_t count) { return _string_mid(s, 0, count); }

vq_sptr<zi_string> _string_mid(const vq_sptr<zi_string>& s, uint64_t start, uint64_t count) {
  uint64_t n = length_of(s);
  if (count == 0 || start >= n) return {};
  // The test above ensures start < n, so n - start cannot wrap. Asking for 10 from index 3 of
  // "hello" gives "lo".
  return zi_string::create(s, start, std::min(count, n - start));
}

// The text behind position index, which is itself left out: index 1 of "a/b" gives "b". An index
// at or past the last character gives null through _string_mid.
vq_sptr<zi_string> _string_after(const vq_sptr<zi_string>& s, uint64_t index) {
  uint64_t n = length_of(s);
  // Unsigned wrap-around keeps index = -1 meaning "from the start".
  return _string_mid(s, index + 1, n - index - 1);
}

vq_sptr<zi_string> _string_range(const vq_sptr<zi_string>& s, uint64_t from, uint64_t to) {
  // Only the end marker is translated here; other values of to are passed on as given.
  if (to == kVqStringEnd) to = length_of(s);
  if (to < from) return {};
  return zi_string::create(s, from, to - from);
}

// Returns the lowest matching index, or -1. An empty needle matches at from, as long as from is
// not past the end.
int32_t _string_find(const vq_sptr<zi_string>& s, const vq_sptr<zi_string>& needle, bool case_sensitive,
                     uint64_t from, uint64_t to) {
  uint64_t n = length_of(needle);
  search_bounds b = bounds_of(s, n, from, to);
  if (b.empty) return -1;
  const char* text = chars_of(s);
  for (uint64_t i = b.first; i <= b.last; ++i)
    if (matches_at(text + i, chars_of(needle), n, case_sensitive)) return static_cast<int32_t>(i);
  return -1;
}

int32_t _string_rfind(const vq_sptr<zi_string>& s, const vq_sptr<zi_string>& needle, bool case_sensitive,
                      uint64_t from, uint64_t to) {
  uint64_t n = length_of(needle);
  search_bounds b = bounds_of(s, n, from, to);
  if (b.empty) return -1;
  const char* text = chars_of(s);
  // The test reads i before lowering it, so the body sees last down to first and the unsigned
  // counter stops correctly even when first is 0.
  for (uint64_t i = b.last + 1; i-- > b.first;)
    if (matches_at(text + i, chars_of(needle), n, case_sensitive)) return static_cast<int32_t>(i);
  return -1;
}

int32_t _string_find_cstr(const vq_sptr<zi_string>& s, const char* needle, bool case_sensitive, uint64_t from,
                          uint64_t to) {
  return _string_find(s, zi_string::create(needle), case_sensitive, from, to);
}

int32_t _string_rfind_cstr(const vq_sptr<zi_string>& s, const char* needle, bool case_sensitive, uint64_t from,
                           uint64_t to) {
  return _string_rfind(s, zi_string::create(needle), case_sensitive, from, to);
}

bool _string_has_prefix(const vq_sptr<zi_string>& s, const char* prefix, bool case_sensitive) {
  // A null prefix counts as no condition and matches every string, null included.
  if (prefix == nullptr) return true;
  uint64_t n = std::strlen(prefix);
  // This check must come before matches_at, which would otherwise read past the end of s.
  if (n > length_of(s)) return false;
  return matches_at(chars_of(s), prefix, n, case_sensitive);
}

bool _string_has_prefix_string(const vq_sptr<zi_string>& s, const vq_sptr<zi_string>& prefix,
                               bool case_sensitive) {
  return _string_has_prefix(s, chars_of(prefix), case_sensitive);
}

bool _string_has_suffix(const vq_sptr<zi_string>& s, const vq_sptr<zi_string>& suffix, bool case_sensitive) {
  uint64_t m = length_of(suffix);
  // Cuts the last m characters: for length 9 and a suffix of 4, index 4 yields the text from 5 on.
  // If the suffix is longer than s the index wraps, _string_mid sees a start past the end, and the
  // tail is null.
  vq_sptr<zi_string> tail = _string_after(s, length_of(s) - m - 1);
  if (case_sensitive) return zi_string::compare(tail.get(), suffix.get()) == 0;
  // Both sides are uppercased by the same ASCII rule that matches_at uses, so prefix and suffix
  // tests ignore case alike.
  return zi_string::compare(_string_uppercase(tail).get(), _string_uppercase(suffix).get()) == 0;
}

bool _string_has_suffix_cstr(const vq_sptr<zi_string>& s, const char* suffix, bool case_sensitive) {
  return _string_has_suffix(s, zi_string::create(suffix), case_sensitive);
}

// Text made only of whitespace gives null, as does null itself; _string_is_blank relies on this.
vq_sptr<zi_string> _string_trim_leading(const vq_sptr<zi_string>& s) {
  uint64_t n = length_of(s);
  const char* text = chars_of(s);
  for (uint64_t i = 0; i < n; ++i)
    if (!ascii_space(text[i])) return zi_string::create(s, i, n - i);
  return {};
}

vq_sptr<zi_string> _string_trim_trailing(const vq_sptr<zi_string>& s) {
  const char* text = chars_of(s);
  // Stops at the last character that is not whitespace, at index i, so i + 1 is the length to
  // keep.
  for (uint64_t i = length_of(s); i-- > 0;)
    if (!ascii_space(text[i])) return zi_string::create(s, 0, i + 1);
  return {};
}

vq_sptr<zi_string> _string_trim(const vq_sptr<zi_string>& s) { return _string_trim_leading(_string_trim_trailing(s)); }

bool _string_is_blank(const vq_sptr<zi_string>& s) { return length_of(_string_trim(s)) == 0; }

// Accepts digits with one optional leading minus and at most one point. "-1.5" passes; "1.2.3",
// "+1", "1e5" and text with spaces do not.
bool _string_is_number(const vq_sptr<zi_string>& s) {
  uint64_t n = length_of(s);
  if (n == 0) return false;
  const char* text = chars_of(s);
  uint64_t i = text[0] == '-' ? 1 : 0;
  bool point = false;
  for (; i < n; ++i) {
    char c = text[i];
    if (c == '.') {
      if (point) return false;
      point = true;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return true;
}

bool string_ptr_equal(const vq_sptr<zi_string>& a, const vq_sptr<zi_string>& b) {
  return zi_string::compare(a.get(), b.get()) == 0;
}

// Wraps text in a temporary engine string so that the same comparison as in string_ptr_equal
// decides.
bool _string_equals_cstr(const vq_sptr<zi_string>& s, const char* text) {
  vq_sptr<zi_string> other = zi_string::create(text);
  return zi_string::compare(s.get(), other.get()) == 0;
}
