// Strings (owned copies, tail views, appends, order, hash) and text buffers.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "vqbase/vq_dict.h"
#include "vqbase/vq_string.h"

namespace {

// Passing the length explicitly means a wrong _length() shows up in the comparison, which building
// from the pointer alone would hide.
std::string text(const vq_sptr<zi_string>& s) { return std::string(s->_characters(), s->_length()); }

// Tests compare results with this string to tell the shared empty string from a fresh zero-length
// one.
vq_sptr<zi_string> shared_empty() { return zi_string::create(nullptr); }

// _append_format takes a va_list, so this wrapper lets a test pass plain arguments. It hands back
// the result code, which is 0 on success.
int32_t append_format(zi_sbuf* b, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int32_t r = b->_append_format(format, args);
  va_end(args);
  return r;
}

// The length is an upper bound and copying also stops at the first NUL. Three bytes of "a\0c"
// therefore give "a", and a length of 100 on "abc" stops after three characters.
TEST(ZiString, CreateCopiesUpToLengthOrNul) {
  struct Case {
    const char* s;
    unsigned long n;
    const char* want;
  } cases[] = {
      {"abc", 2, "ab"},
      {"a\0c", 3, "a"},
      {"abc", 100, "abc"},
  };
  for (const Case& c : cases) {
    vq_sptr<zi_string> s = zi_string::create(c.s, c.n);
    ASSERT_TRUE(s);
    EXPECT_EQ(text(s), c.want);
    // The terminator sits just past the counted characters, so index _length() must stay readable
    // for callers that use the text as a C string.
    EXPECT_EQ(s->_characters()[s->_length()], '\0');
    EXPECT_NE(s->_characters(), c.s) << "the characters are copied";
  }
  EXPECT_EQ(text(zi_string::create("hello")), "hello");
}

TEST(ZiString, NullAndZeroLengthGiveTheSharedEmptyString) {
  vq_sptr<zi_string> empty = shared_empty();
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->_length(), 0u);
  EXPECT_STREQ(empty->_characters(), "");
  EXPECT_EQ(zi_string::create("abc", 0), empty);
  // A null source wins over a non-zero length: the 5 is ignored and nothing is read.
  EXPECT_EQ(zi_string::create(nullptr, 5), empty);
}

TEST(ZiString, SubstringToTheEndIsAViewAndEarlierEndsAreCopies) {
  vq_sptr<zi_string> src = zi_string::create("hello");
  const char* chars = src->_characters();

  // The arguments are source, start and count. From index 1 only four characters remain, so 100 is
  // cut to 4, and the result can use the source's own terminator.
  vq_sptr<zi_string> tail = zi_string::create(src, 1, 100);
  EXPECT_EQ(text(tail), "ello");
  EXPECT_EQ(tail->_characters(), chars + 1) << "a tail shares its source's characters";

  // "el" needs a NUL at index 2, where the source still holds an 'l'. It cannot share the block
  // without damaging the source, so it gets its own.
  vq_sptr<zi_string> middle = zi_string::create(src, 1, 2);
  EXPECT_EQ(text(middle), "el");
  EXPECT_EQ(middle->_characters()[2], '\0');
  // The range from chars to chars + 5 spans the five characters and their terminator.
  EXPECT_FALSE(middle->_characters() >= chars && middle->_characters() <= chars + 5) << "a middle is copied";

  vq_sptr<zi_string> empty = shared_empty();
  // A start equal to the length leaves no characters, which counts as empty rather than as an
  // error.
  EXPECT_EQ(zi_string::create(src, 5, 1), empty);
  EXPECT_EQ(zi_string::create(src, 0, 0), empty);
  EXPECT_EQ(zi_string::create(vq_sptr<zi_string>(), 0, 3), empty);

  // The view keeps its owner's characters alive.
  src.reset();
  EXPECT_EQ(text(tail), "ello");
}

TEST(ZiString, AppendMakesANewStringOrReturnsAnOperand) {
  vq_sptr<zi_string> a = zi_string::create("ab");
  vq_sptr<zi_string> b = zi_string::create("cd");
  vq_sptr<zi_string> empty = shared_empty();

  vq_sptr<zi_string> ab = zi_string::append(a.get(), b.get());
  EXPECT_EQ(text(ab), "abcd");
  EXPECT_EQ(text(a), "ab") << "inputs are unchanged";

  EXPECT_EQ(zi_string::append(empty.get(), b.get()), b);
  EXPECT_EQ(zi_string::append(nullptr, b.get()), b);
  EXPECT_EQ(zi_string::append(a.get(), empty.get()), a);
  EXPECT_EQ(zi_string::append(a.get(), nullptr), a);
  // With two null operands there is nothing to return, so the result is null and not the shared
  // empty string. Callers that may pass two nulls have to check for it.
  EXPECT_FALSE(zi_string::append(nullptr, nullptr));
}

TEST(ZiString, CompareOrdersNullFirstThenBytes) {
  vq_sptr<zi_string> a = zi_string::create("a");
  vq_sptr<zi_string> ab = zi_string::create("ab");
  vq_sptr<zi_string> b = zi_string::create("b");
  // Byte 0xff has to sort after 'a'. That holds only if bytes compare as unsigned, since as a
  // signed char it would be -1. The hash test below expects the opposite reading.
  vq_sptr<zi_string> high = zi_string::create("\xff");
  struct Case {
    const zi_string* x;
    const zi_string* y;
    // Results are exactly -1, 0 or 1, not just a sign. A string that is a prefix of another sorts
    // first, so "a" comes before "ab".
    int32_t want;
  } cases[] = {
      {nullptr, nullptr, 0}, {nullptr, a.get(), -1}, {a.get(), nullptr, 1},
      {a.get(), ab.get(), -1}, {ab.get(), a.get(), 1}, {b.get(), ab.get(), 1},
      {a.get(), a.get(), 0}, {a.get(), high.get(), -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zi_string::compare(c.x, c.y), c.want);
  }
  EXPECT_EQ(zi_string::compare(a.get(), zi_string::create("a").get()), 0) << "equal text, different objects";
  vq_sptr<zi_string> src = zi_string::create("xyz");
  EXPECT_EQ(zi_string::compare(zi_string::create(src, 1, 9).get(), zi_string::create(src, 1, 9).get()), 0);
}

TEST(ZiString, ObjectCompareAndQuery) {
  vq_sptr<zi_string> a = zi_string::create("same");
  vq_sptr<zi_string> b = zi_string::create("same");
  EXPECT_EQ(a->_compare(b), 0);
  EXPECT_EQ(a->_compare(zi_string::create("zzz")), -1);

  vq_sptr<zi_dict> d = zi_dict::create();
  // Where the two objects land in memory differs between runs, so the expected sign is worked out
  // from their actual addresses.
  int32_t by_address = a.get() < static_cast<zi_object*>(d.get()) ? -1 : 1;
  EXPECT_EQ(a->_compare(d), by_address) << "a non-string orders by address";
  EXPECT_EQ(a->_compare(vq_sptr<zi_object>()), 1);

  EXPECT_EQ(vq_query<zi_string>(a), a);
  EXPECT_EQ(vq_query<zi_object>(a), a);
  EXPECT_FALSE(vq_query<zi_dict>(a));
}

TEST(ZiString, HashMixesLengthAndSignedBytes) {
  EXPECT_EQ(vq_string_hash(vq_sptr<zi_string>()), 0u);
  EXPECT_EQ(vq_string_hash(shared_empty()), 0u);
  // Reference values computed independently of the engine.
  EXPECT_EQ(vq_string_hash(zi_string::create("a")), 0x700db819bull);
  EXPECT_EQ(vq_string_hash(zi_string::create("abc")), 0x729d79c1dc1166ull);
  // The literal is split because a hex escape takes in every hex digit that follows, and "\xffA"
  // would be read as one escape.
  EXPECT_EQ(vq_string_hash(zi_string::create("\xff" "A")), 0x4ca441c751ull) << "bytes count as signed";
  vq_sptr<zi_string> abc = zi_string::create("abc");
  EXPECT_EQ(vq_string_hash(zi_string::create(abc, 0, 3)), vq_string_hash(abc)) << "views hash like copies";
}

TEST(ZiString, KeyStringsAreMadeOnceAndShared) {
  struct keys {
    static const vq_sptr<zi_string>& name() { VQ_KEY_STRING("name"); }
  };
  const vq_sptr<zi_string>& first = keys::name();
  // Comparing the addresses of the returned references shows that both calls yield the same smart
  // pointer, not just equal text.
  EXPECT_EQ(&first, &keys::name());
  EXPECT_EQ(text(first), "name");
}

TEST(ZiSbuf, AppendsAndAlwaysEndsInNul) {
  vq_sptr<zi_sbuf> b = vq_text_buffer_create();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->_characters(), nullptr) << "no block before the first growth";
  EXPECT_EQ(b->_length(), 0u);
  EXPECT_EQ(b->_append("x", 0), 0);
  EXPECT_EQ(b->_characters(), nullptr);

  std::string want;
  // One byte at a time makes the buffer grow from nothing. Length and terminator are checked after
  // each append, so a growth that loses either fails at the step that caused it.
  for (int i = 0; i < 40; ++i) {
    char c = static_cast<char>('a' + i % 26);
    ASSERT_EQ(b->_append(&c, 1), 0);
    want += c;
    ASSERT_EQ(b->_length(), want.size());
    ASSERT_STREQ(b->_characters(), want.c_str());
  }
  EXPECT_EQ(vq_query<zi_sbuf>(b), b);
}

TEST(ZiSbuf, FormatsLongTextAndTruncates) {
  vq_sptr<zi_sbuf> b = vq_text_buffer_create();
  ASSERT_EQ(append_format(b.get(), "%s-%d", "abc", 7), 0);
  EXPECT_STREQ(b->_characters(), "abc-7");
  std::string long_text(300, 'q');
  ASSERT_EQ(append_format(b.get(), "[%s]", long_text.c_str()), 0) << "does not fit: grows and formats again";
  EXPECT_EQ(std::string(b->_characters()), "abc-7[" + long_text + "]");

  EXPECT_EQ(b->_truncate(1000), b->_length()) << "longer than the text: unchanged";
  EXPECT_EQ(b->_truncate(3), 3u);
  EXPECT_STREQ(b->_characters(), "abc");
  // Appending after a cut continues at the new end, so "abc" becomes "abcd" and nothing of the old
  // tail returns.
  ASSERT_EQ(b->_append("d", 1), 0);
  EXPECT_STREQ(b->_characters(), "abcd");
  EXPECT_EQ(b->_truncate(10), 4u);
}

TEST(ZiSbuf, FormatsNumbersInTheCLocale) {
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // A later setlocale call may overwrite the string it returned earlier, so the name is copied
  // before the locale changes.
  std::string saved = previous != nullptr ? previous : "C";
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  vq_sptr<zi_sbuf> b = vq_text_buffer_create();
  int32_t r = append_format(b.get(), "%.2f", 1.5);
  // The locale is process-wide. It is restored before the assertions because a failing ASSERT
  // leaves the function at once and would pass the German locale on to later tests.
  std::setlocale(LC_ALL, saved.c_str());
  ASSERT_EQ(r, 0);
  EXPECT_STREQ(b->_characters(), "1.50");
}

}  // namespace
