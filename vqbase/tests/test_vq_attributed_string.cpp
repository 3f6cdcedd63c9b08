// Attributed text: UTF-8 and UTF-16 conversion and ranged attributes.
#include "vqbase/vq_attributed_string.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(AttributedString, Utf8ToUtf16AndBack) {
  const struct {
    std::string in;
    std::u16string units;
    std::string out;
  } cases[] = {
      {"abc", u"abc", "abc"},
      {"h\xC3\xA9", u"h\u00e9", "h\xC3\xA9"},
      {"\xF0\x9F\x98\x80", u"\U0001F600", "\xF0\x9F\x98\x80"},
      {"a\xFF" "b", u"a\uFFFDb", "a\xEF\xBF\xBD" "b"},          // not a lead byte
      {"a\xE2\x82", u"a\uFFFD\uFFFD", "a\xEF\xBF\xBD\xEF\xBF\xBD"},  // cut short
      {"\xC0\xAF", u"\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD"},     // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // encoded surrogate
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    // Passing the size lets the case with a zero byte inside convert whole. In the malformed cases
    // each rejected byte becomes its own U+FFFD: ED A0 80 gives three units, which come back as
    // nine bytes.
    const vq_attributed_string s = vq_attributed_string::from_utf8(c.in.data(), c.in.size());
    EXPECT_EQ(s.text(), c.units) << c.in;
    EXPECT_EQ(s.utf8(), c.out) << c.in;
  }
  // A lone surrogate made elsewhere still gives valid UTF-8.
  EXPECT_EQ(vq_attributed_string(u"x\xD800y").utf8(), "x\xEF\xBF\xBDy");
}

TEST(AttributedString, ByteOffsetsOfEveryUnit) {
  const vq_attributed_string s(u"a\u00e9\U0001F600b");
  std::vector<uint32_t> offsets;
  EXPECT_EQ(s.utf8(&offsets), "a\xC3\xA9\xF0\x9F\x98\x80" "b");
  // One offset per UTF-16 unit, then the total length. The characters take 1, 2, 4 and 1 bytes;
  // both halves of the surrogate pair report its start, 3.
  EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 1, 3, 3, 7, 8}));
}

TEST(AttributedString, AttributesSplitAndJoinRuns) {
  vq_attributed_string s(u"0123456789");
  vq_text_attributes kern;
  kern.kern = 2;
  vq_text_attributes red;
  red.foreground = vq_text_color::rgb(1, 0, 0, 1);

  // Ranges are start and length: kern covers 2 to 6 and red 4 to 9. Their overlap, 4 to 6, splits
  // the text into four runs.
  s.add_attributes({2, 5}, kern);
  s.add_attributes({4, 100}, red);  // clipped to the text
  ASSERT_EQ(s.runs().size(), 4u);
  EXPECT_EQ(s.runs()[0].range, (vq_text_range{0, 2}));
  EXPECT_EQ(s.runs()[1].range, (vq_text_range{2, 2}));
  EXPECT_EQ(s.runs()[2].range, (vq_text_range{4, 3}));
  EXPECT_EQ(s.runs()[3].range, (vq_text_range{7, 3}));
  // In the overlap, adding red must keep the kern set earlier.
  EXPECT_EQ(s.attributes_at(5).kern, 2.0);
  EXPECT_EQ(s.attributes_at(5).foreground, red.foreground);
  EXPECT_FALSE(s.attributes_at(8).kern.has_value());

  // Equal neighbours become one run again.
  s.add_attributes({0, 10}, kern);
  // Red already covers 4 to 9, so this makes all ten units equal and the runs join.
  s.add_attributes({0, 4}, red);
  ASSERT_EQ(s.runs().size(), 1u);
  EXPECT_EQ(s.runs()[0].range, (vq_text_range{0, 10}));

  s.add_attributes({20, 5}, kern);  // past the end: nothing
  s.add_attributes({3, 0}, vq_text_attributes{});
  EXPECT_EQ(s.runs().size(), 1u);
  // Empty text has no runs, not one of length zero.
  EXPECT_TRUE(vq_attributed_string().runs().empty());
}

}  // namespace
