// Small text helpers over zi_string for the screenplay and edit-list readers:
// numbers to text and back (always in the C locale), ASCII case changes,
// substrings, searches, prefix and suffix tests, trims and predicates.
//
// Positions and counts are bytes. Several helpers answer null rather than the
// empty string for an empty result; each says so. A null string reads as empty.
#pragma once
#include <cstdint>

#include "vqbase/vq_string.h"

// "to" standing for the whole length in ranges and searches.
inline constexpr uint64_t kVqStringEnd = 0x7fffffff;

// Numbers to text. Decimals below 0 count as 0; the text is as long as it needs.
VQ_EXPORT vq_sptr<zi_string> _string_from_float(int decimals, float value);
VQ_EXPORT vq_sptr<zi_string> _string_from_double(int decimals, double value);
VQ_EXPORT vq_sptr<zi_string> _string_from_int(int32_t value);
VQ_EXPORT vq_sptr<zi_string> _string_from_int64(int64_t value);
VQ_EXPORT vq_sptr<zi_string> _string_from_uint(uint32_t value);
VQ_EXPORT vq_sptr<zi_string> _string_from_uint64(uint64_t value);

// Text to numbers: leading number only, trailing text ignored, none -> 0.
VQ_EXPORT float _string_to_float(const vq_sptr<zi_string>& s);
VQ_EXPORT double xml_text_double(const vq_sptr<zi_string>& s);
VQ_EXPORT int32_t xml_text_int(const vq_sptr<zi_string>& s);
VQ_EXPORT int64_t _string_to_long(const vq_sptr<zi_string>& s);
VQ_EXPORT uint64_t _string_to_ulong(const vq_sptr<zi_string>& s);

// ASCII letters only; null when s is null or empty.
VQ_EXPORT vq_sptr<zi_string> _string_uppercase(const vq_sptr<zi_string>& s);
VQ_EXPORT vq_sptr<zi_string> _string_lowercase(const vq_sptr<zi_string>& s);

// Substrings. mid/left/after answer null for an empty result; range answers the
// empty string for from == to and null only when to < from.
VQ_EXPORT vq_sptr<zi_string> _string_left(const vq_sptr<zi_string>& s, uint64_t count);
VQ_EXPORT vq_sptr<zi_string> _string_mid(const vq_sptr<zi_string>& s, uint64_t start, uint64_t count);
VQ_EXPORT vq_sptr<zi_string> _string_after(const vq_sptr<zi_string>& s, uint64_t index);
VQ_EXPORT vq_sptr<zi_string> _string_range(const vq_sptr<zi_string>& s, uint64_t from, uint64_t to);

// First / last position of needle lying wholly in [from, to), or -1. to is
// clamped to the length; an empty needle matches at from.
VQ_EXPORT int32_t _string_find(const vq_sptr<zi_string>& s, const vq_sptr<zi_string>& needle,
                               bool case_sensitive, uint64_t from, uint64_t to);
VQ_EXPORT int32_t _string_rfind(const vq_sptr<zi_string>& s, const vq_sptr<zi_string>& needle,
                                bool case_sensitive, uint64_t from, uint64_t to);
VQ_EXPORT int32_t _string_find_cstr(const vq_sptr<zi_string>& s, const char* needle, bool case_sensitive,
                                    uint64_t from, uint64_t to);
VQ_EXPORT int32_t _string_rfind_cstr(const vq_sptr<zi_string>& s, const char* needle, bool case_sensitive,
                                     uint64_t from, uint64_t to);

// Every string has the empty (or null) prefix.
VQ_EXPORT bool _string_has_prefix(const vq_sptr<zi_string>& s, const char* prefix, bool case_sensitive);
VQ_EXPORT bool _string_has_prefix_string(const vq_sptr<zi_string>& s, const vq_sptr<zi_string>& prefix,
                                         bool case_sensitive);
// The last bytes of s against suffix. An empty suffix matches only when not
// case-sensitive; a null suffix always matches.
VQ_EXPORT bool _string_has_suffix(const vq_sptr<zi_string>& s, const vq_sptr<zi_string>& suffix,
                                  bool case_sensitive);
VQ_EXPORT bool _string_has_suffix_cstr(const vq_sptr<zi_string>& s, const char* suffix, bool case_sensitive);

// ASCII white space (space, \t, \n, \v, \f, \r); null when nothing is left.
VQ_EXPORT vq_sptr<zi_string> _string_trim_leading(const vq_sptr<zi_string>& s);
VQ_EXPORT vq_sptr<zi_string> _string_trim_trailing(const vq_sptr<zi_string>& s);
VQ_EXPORT vq_sptr<zi_string> _string_trim(const vq_sptr<zi_string>& s);
VQ_EXPORT bool _string_is_blank(const vq_sptr<zi_string>& s);

// An optional '-', then only digits and at most one '.'; no digit is required.
VQ_EXPORT bool _string_is_number(const vq_sptr<zi_string>& s);

// Equal texts (two null references are equal, null and empty are not).
VQ_EXPORT bool string_ptr_equal(const vq_sptr<zi_string>& a, const vq_sptr<zi_string>& b);
VQ_EXPORT bool _string_equals_cstr(const vq_sptr<zi_string>& s, const char* text);
