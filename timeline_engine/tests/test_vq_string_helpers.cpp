// Text helpers used by the screenplay and edit-list readers.
#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <clocale>
#include <string>

#include "vqtimeline/vq_string_helpers.h"

namespace {

vq_sptr<zi_string> S(const char* s) { return zi_string::create(s); }

// "<null>" for a null reference, so null and empty results stay apart.
std::string show(const vq_sptr<zi_string>& s) {
  // Copies by the stored length, so the comparison covers the whole string and does not depend on
  // a terminator.
  return s ? std::string(s->_characters(), s->_length()) : std::string("<null>");
}

// Runs body with the process locale set to one that writes a decimal comma.
template <class F>
void in_german_locale(F body) {
  // setlocale returns a pointer into storage that a later call may overwrite, so the name is
  // copied before the locale changes.
  std::string saved = std::setlocale(LC_ALL, nullptr);
  // The skip returns from this helper only. Checks that the caller already ran in the starting
  // locale still count.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  // A failed ASSERT inside body returns from body alone, so the line that restores the locale
  // still runs and later tests are not affected.
  body();
  std::setlocale(LC_ALL, saved.c_str());
}

// Kept as a plain function so the same expectations run in both locales. With a decimal comma in
// force, a formatter that follows the locale would write "3,14", and a parser that follows it
// would stop at the point in "2.5x".
void expect_numbers_format() {
  EXPECT_EQ(show(_string_from_double(2, 3.14159)), "3.14");
  EXPECT_EQ(show(_string_from_float(1, 2.71f)), "2.7");
  EXPECT_EQ(show(_string_from_int64(-5)), "-5");
  EXPECT_EQ(show(_string_from_uint64(UINT64_MAX)), "18446744073709551615");
  EXPECT_EQ(show(_string_from_int(INT32_MIN)), "-2147483648");
  EXPECT_EQ(show(_string_from_uint(UINT32_MAX)), "4294967295");
  // 2.5 lies exactly between two whole numbers, and the expected result is the even one, 2.
  EXPECT_EQ(show(_string_from_double(-3, 2.5)), "2") << "negative decimals count as 0";
  // Parsing reads the longest number at the start and ignores the rest, so "2.5x" gives 2.5,
  // "12abc" gives 12 and "abc" gives 0.
  EXPECT_FLOAT_EQ(_string_to_float(S("2.5x")), 2.5f);
  EXPECT_DOUBLE_EQ(xml_text_double(S("-0.125")), -0.125);
  EXPECT_EQ(xml_text_int(S("12abc")), 12);
  EXPECT_EQ(xml_text_double(S("abc")), 0.0);
  // The value does not fit in 32 bits, so a parser that went through a 32-bit integer would fail
  // here.
  EXPECT_EQ(_string_to_long(S("-9000000000")), -9000000000LL);
  EXPECT_EQ(_string_to_ulong(S("18446744073709551615")), UINT64_MAX);
  EXPECT_EQ(xml_text_int(nullptr), 0) << "a null text reads as empty";
}

TEST(StringHelpers, NumbersFormatAndParseInTheCLocale) {
  expect_numbers_format();
  in_german_locale(expect_numbers_format);
}

// Values whose text is far longer than a fixed buffer keep every digit.
TEST(StringHelpers, LongNumberTextsAreNeverCut) {
  auto check = [] {
    // All four texts pass 255 characters: 1e300 with 6 decimals takes 301 digits, a point and 6
    // more, 308 in all. The longest, -DBL_MAX with 300 decimals, takes 1 + 309 + 1 + 300 = 611,
    // well within the 2048 bytes of the expected buffer.
    struct Case {
      int decimals;
      double value;
    } cases[] = {{6, 1e300}, {6, DBL_MAX}, {300, 1.0 / 3.0}, {300, -DBL_MAX}};
    for (const Case& c : cases) {
      // to_chars writes the same fixed text and never looks at the locale.
      std::string expected(2048, '\0');
      auto end = std::to_chars(expected.data(), expected.data() + expected.size(), c.value,
                               std::chars_format::fixed, c.decimals);
      ASSERT_EQ(end.ec, std::errc());
      // to_chars writes no terminator; its end pointer is the only mark of where the text stops.
      expected.resize(static_cast<size_t>(end.ptr - expected.data()));
      vq_sptr<zi_string> got = _string_from_double(c.decimals, c.value);
      ASSERT_TRUE(got);
      EXPECT_GT(got->_length(), 255u);
      EXPECT_EQ(show(got), expected);
      EXPECT_DOUBLE_EQ(xml_text_double(got), c.value);
    }
  };
  check();
  in_german_locale(check);
}

// The second number means something different in each helper: _string_mid takes a start and a
// length, _string_range a start and an end that is not included, and _string_after starts one past
// the index. Lengths and ends beyond the text are clamped. An empty result is null from
// _string_mid and _string_after, but _string_range(2, 2) gives an empty string and only a reversed
// range gives null.
TEST(StringHelpers, Substrings) {
  struct Case {
    vq_sptr<zi_string> got;
    const char* want;
  } cases[] = {
      {_string_mid(S("abcdef"), 2, 3), "cde"},
      {_string_mid(S("abc"), 1, 10), "bc"},
      {_string_mid(S("abc"), 3, 1), "<null>"},
      {_string_mid(S("abc"), 0, 0), "<null>"},
      {_string_mid(nullptr, 0, 3), "<null>"},
      {_string_left(S("abc"), 2), "ab"},
      {_string_after(S("abc"), 0), "bc"},
      {_string_after(S("abc"), 2), "<null>"},
      {_string_range(S("abcdef"), 1, 3), "bc"},
      {_string_range(S("abc"), 2, 2), ""},
      {_string_range(S("abc"), 2, 1), "<null>"},
      {_string_range(S("abc"), 1, kVqStringEnd), "bc"},
      {_string_range(S("abc"), 1, 50), "bc"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(show(cases[i].got), cases[i].want) << "case " << i;
}

// A match must lie wholly between from and to, with to not included. In "abcabc" the second "bc"
// fills positions 4 and 5 and ends at 6, so a backward search with to = 5 falls back to the match
// at 1. Results count from the start of the string, not from from. An empty or null needle matches
// at from, and a null string gives -1.
TEST(StringHelpers, SearchesStayInsideTheRange) {
  vq_sptr<zi_string> s = S("abcabc");
  struct Case {
    int32_t got, want;
  } cases[] = {
      {_string_find_cstr(s, "bc", true, 0, kVqStringEnd), 1},
      {_string_find_cstr(s, "bc", true, 2, kVqStringEnd), 4},
      {_string_rfind_cstr(s, "bc", true, 0, kVqStringEnd), 4},
      {_string_rfind_cstr(s, "bc", true, 0, 5), 1},  // the match at 4 would cross to
      {_string_find_cstr(S("ABC"), "bc", false, 0, kVqStringEnd), 1},
      {_string_find_cstr(S("ABC"), "bc", true, 0, kVqStringEnd), -1},
      {_string_rfind_cstr(S("ABC"), "bc", false, 0, kVqStringEnd), 1},
      {_string_rfind_cstr(S("abc"), "x", true, 0, kVqStringEnd), -1},
      {_string_find_cstr(S("abc"), "", true, 1, kVqStringEnd), 1},
      {_string_find_cstr(S("abc"), "abcd", true, 0, kVqStringEnd), -1},
      {_string_find_cstr(S("abc"), "c", true, 0, 1000), 2},  // a to past the end is clamped
      {_string_rfind_cstr(S("abc"), "a", true, 0, 1000), 0},
      {_string_find_cstr(nullptr, "a", true, 0, kVqStringEnd), -1},
      {_string_find(s, nullptr, true, 3, kVqStringEnd), 3},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
}

TEST(StringHelpers, PrefixesAndSuffixes) {
  EXPECT_TRUE(_string_has_prefix(S("INT. HOUSE"), "int.", false));
  EXPECT_FALSE(_string_has_prefix(S("INT. HOUSE"), "int.", true));
  EXPECT_TRUE(_string_has_prefix(S("abc"), "", true));
  EXPECT_TRUE(_string_has_prefix(S(""), "", true));
  EXPECT_FALSE(_string_has_prefix(S("ab"), "abc", false));
  EXPECT_FALSE(_string_has_prefix(nullptr, "a", true));
  EXPECT_TRUE(_string_has_prefix_string(S("EXT. ROAD"), S("EXT"), true));

  EXPECT_TRUE(_string_has_suffix_cstr(S("CUT TO:"), "TO:", true));
  EXPECT_TRUE(_string_has_suffix_cstr(S("cut to:"), "TO:", false));
  EXPECT_FALSE(_string_has_suffix_cstr(S("cut to:"), "TO:", true));
  EXPECT_TRUE(_string_has_suffix_cstr(S("abc"), "abc", true));
  // An empty C-string suffix matches only when case is ignored, while a null zi_string suffix
  // matches in both modes. Code that relies on either result breaks if the two are made alike.
  EXPECT_FALSE(_string_has_suffix_cstr(S("abc"), "", true));
  EXPECT_TRUE(_string_has_suffix_cstr(S("abc"), "", false));
  EXPECT_TRUE(_string_has_suffix(S("abc"), nullptr, true));
  EXPECT_TRUE(_string_has_suffix(S("abc"), nullptr, false));
  EXPECT_FALSE(_string_has_suffix_cstr(S("bc"), "abc", true));
  EXPECT_FALSE(_string_has_suffix_cstr(S("bc"), "abc", false));
}

TEST(StringHelpers, TrimsAndBlanks) {
  EXPECT_EQ(show(_string_trim(S("  a b \n"))), "a b");
  EXPECT_EQ(show(_string_trim_leading(S("\t\v\f\r x "))), "x ");
  EXPECT_EQ(show(_string_trim_trailing(S(" x \t\r\n"))), " x");
  // A string with nothing left after trimming gives null, not an empty string, so callers must
  // test the result before using it.
  for (const char* blank : {"   ", "", " \t\n\v\f\r"}) {
    EXPECT_EQ(show(_string_trim(S(blank))), "<null>") << '"' << blank << '"';
    EXPECT_TRUE(_string_is_blank(S(blank)));
  }
  EXPECT_TRUE(_string_is_blank(nullptr));
  // A no-break space in UTF-8 (and its Latin-1 byte) is text, not white space.
  EXPECT_EQ(show(_string_trim(S("\xc2\xa0x\xa0"))), "\xc2\xa0x\xa0");
  EXPECT_FALSE(_string_is_blank(S("\xa0")));
}

TEST(StringHelpers, CaseChangesTouchOnlyAsciiLetters) {
  auto check = [] {
    EXPECT_EQ(show(_string_uppercase(S(""))), "<null>");
    EXPECT_EQ(show(_string_uppercase(nullptr)), "<null>");
    // The literals are split because a hex escape takes every hex digit that follows; "\xa9b1"
    // would be read as one oversized escape.
    EXPECT_EQ(show(_string_uppercase(S("a\xc3\xa9" "b1"))), "A\xc3\xa9" "B1");
    EXPECT_EQ(show(_string_lowercase(S("A\xc3\x89" "B1"))), "a\xc3\x89" "b1");
    // Latin-1 bytes that a single-byte locale would change stay as they are.
    EXPECT_EQ(show(_string_uppercase(S("\xe9"))), "\xe9");
    // The two accented letters differ in their last byte, \xa9 against \x89. Folding covers ASCII
    // letters only, so even a search that ignores case does not match them.
    EXPECT_EQ(_string_find_cstr(S("STRASSE \xc3\xa9"), "\xc3\x89", false, 0, kVqStringEnd), -1);
  };
  check();
  in_german_locale(check);
}

// The test looks at the characters, not at whether a value can be read: one optional leading
// minus, ASCII digits and at most one point. That is why "-", "." and "-." pass, while a plus
// sign, an exponent, a space or a comma fails. The empty string is refused.
TEST(StringHelpers, NumberTest) {
  struct Case {
    const char* s;
    bool want;
  } cases[] = {{"-12.5", true}, {"12.", true}, {"-", true},  {".", true},    {"-.", true},
               {"", false},     {"1,5", false}, {"+1", false}, {" 1", false}, {"1e5", false},
               {"1.2.3", false}, {"--1", false}, {"1\xd9\xa3", false}};
  for (const Case& c : cases) EXPECT_EQ(_string_is_number(S(c.s)), c.want) << '"' << c.s << '"';
  EXPECT_FALSE(_string_is_number(nullptr));
}

// string_ptr_equal keeps null and empty apart, with null equal only to null. _string_equals_cstr
// reads a null C string as empty, yet a null zi_string does not equal "".
TEST(StringHelpers, Equality) {
  EXPECT_TRUE(string_ptr_equal(nullptr, nullptr));
  EXPECT_FALSE(string_ptr_equal(nullptr, S("")));
  EXPECT_TRUE(string_ptr_equal(S("ab"), S("ab")));
  EXPECT_FALSE(string_ptr_equal(S("ab"), S("aB")));
  EXPECT_TRUE(_string_equals_cstr(S("ab"), "ab"));
  EXPECT_TRUE(_string_equals_cstr(S(""), nullptr));
  EXPECT_FALSE(_string_equals_cstr(nullptr, ""));
}

}  // namespace
