// Line metrics of laid-out titles: the lines a frame holds, their UTF-16
// ranges across paragraphs and surrogate pairs, and the caret positions and
// character hits along a line, checked against each other.
#include <gtest/gtest.h>

#include "vqbase/vq_text_lines.h"

namespace {

vq_attributed_string sans(const std::u16string& text, double size = 40) {
  vq_attributed_string s(text);
  vq_text_attributes a;
  a.font = vq_text_font{"Liberation Sans", "Regular", size};
  s.add_attributes({0, s.length()}, a);
  return s;
}

}  // namespace

TEST(TextLineMetrics, ParagraphsAndWrappedLinesCoverTheTextInOrder) {
  const vq_attributed_string text = sans(u"alpha beta gamma delta\rsecond\nthird");
  const vq_text_lines lines(text, 260, 1000);
  ASSERT_GE(lines.lines().size(), 4u);  // the first paragraph wraps
  uint64_t next = 0;
  double previous_y = 1e9;
  for (const vq_text_line& l : lines.lines()) {
    // Lines follow each other, a paragraph break being the only gap.
    EXPECT_TRUE(l.location == next || l.location == next + 1) << l.location;
    next = l.location + l.length;
    EXPECT_LT(l.y, previous_y);  // y up: each baseline lies below the one before
    previous_y = l.y;
    EXPECT_GT(l.ascent, 20);
    EXPECT_GT(l.descent, 0);
  }
  EXPECT_EQ(next, text.length());
  EXPECT_NEAR(lines.lines().front().y, 1000 - lines.lines().front().ascent, 5);
  EXPECT_EQ(lines.lines().back().location, 30u);  // "third" after "second\n"
}

TEST(TextLineMetrics, LinesTheFrameCannotHoldAreLeftOut) {
  const vq_attributed_string text = sans(u"one\rtwo\rthree");
  EXPECT_EQ(vq_text_lines(text, 400, 1000).lines().size(), 3u);
  EXPECT_EQ(vq_text_lines(text, 400, 60).lines().size(), 1u);
  EXPECT_TRUE(vq_text_lines(text, 400, 10).lines().empty());
  EXPECT_EQ(vq_text_lines(sans(u""), 400, 100).lines().size(), 1u);  // an empty text still has its line
}

TEST(TextLineMetrics, HitsAndCaretPositionsAgreeAlongALine) {
  // A surrogate pair (U+1F600) in the middle: indexes are UTF-16 units.
  const vq_attributed_string text = sans(u"ab\U0001F600cd");
  const vq_text_lines lines(text, 1000, 200);
  ASSERT_EQ(lines.lines().size(), 1u);
  double previous = -1;
  for (uint64_t i : {0u, 1u, 2u, 4u, 5u, 6u}) {
    const double x = lines.x_of_index(0, i);
    EXPECT_GT(x, previous) << i;
    previous = x;
  }
  // Just right of each caret position hits that position; just left of the next one too.
  for (uint64_t i : {0u, 1u, 2u, 4u, 5u}) {
    const uint64_t next = i == 2 ? 4 : i + 1;
    EXPECT_EQ(lines.index_at(0, lines.x_of_index(0, i) + 1), i) << i;
    EXPECT_EQ(lines.index_at(0, lines.x_of_index(0, next) - 1), next) << i;
  }
  EXPECT_EQ(lines.index_at(0, -50), 0u);
  EXPECT_EQ(lines.index_at(0, 1e9), 6u);  // right of the end: the line's end
  EXPECT_EQ(lines.index_at(3, 10), 0u);   // no such line
}

TEST(TextLineMetrics, AClickPastALineEndStaysOnThatLine) {
  const vq_attributed_string text = sans(u"short\rlonger line");
  const vq_text_lines lines(text, 1000, 400);
  ASSERT_EQ(lines.lines().size(), 2u);
  EXPECT_EQ(lines.index_at(0, 900), 5u);
  EXPECT_EQ(lines.index_at(1, 900), text.length());
  EXPECT_DOUBLE_EQ(lines.x_of_index(0, 99), lines.x_of_index(0, 5));  // clamped to the line
}
