// Text parameter keys and the conversions between parameter dictionaries and
// attributed text, with real fonts through fontconfig.
#include "vqbase/vq_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "text_fixtures.h"

using namespace text_fixtures;

namespace {

// The parameter is a plain function pointer, so only lambdas without captures can be passed. Tests
// that need local values capture stderr themselves.
std::string stderr_of(void (*fn)()) {
  testing::internal::CaptureStderr();
  fn();
  return testing::internal::GetCapturedStderr();
}

vq_sptr<zi_dict> base() { return plain_text("Hello, World", 40); }  // 12 UTF-16 units

// A missing paragraph style is recorded as a failure, and a default one is returned so that the
// caller's comparison does not read an empty optional.
vq_paragraph_style paragraph_at(const vq_attributed_string& s, uint64_t i) {
  const auto& p = s.attributes_at(i).paragraph;
  EXPECT_TRUE(p.has_value());
  return p.value_or(vq_paragraph_style{});
}

// -999 stands for an absent width. No test expects that number, so an absent width cannot pass for
// a width of 0.
double stroke_at(const vq_attributed_string& s, uint64_t i) { return s.attributes_at(i).stroke_width.value_or(-999); }

TEST(TextKeys, AccessorsReturnOneSharedStringEach) {
  // Parameter dictionaries are looked up by these texts, so changing one breaks existing
  // dictionaries. The text does not always follow the accessor's name: the stroke keys are spelled
  // "outline", and kStrokeSizeKey is "outline width".
  const struct {
    const vq_sptr<zi_string>& (*accessor)();
    const char* text;
  } keys[] = {
      {zi_text::kTextKey, "text"},
      {zi_text::kFontNameKey, "font name"},
      {zi_text::kFontWeightKey, "font weight"},
      {zi_text::kFontSizeKey, "font size"},
      {zi_text::kAlignmentKey, "alignment"},
      {zi_text::kKerningKey, "kerning"},
      {zi_text::kLineSpacingKey, "line spacing"},
      {zi_text::kParaSpacingKey, "paragraph spacing"},
      {zi_text::kFillActiveKey, "fill active"},
      {zi_text::kFillColorKey, "fill color"},
      {zi_text::kStrokeActiveKey, "outline active"},
      {zi_text::kStrokeColorKey, "outline color"},
      {zi_text::kStrokeSizeKey, "outline width"},
      {zi_text::kBgActiveKey, "bg active"},
      {zi_text::kBgColorKey, "bg color"},
      {zi_text::kBgPaddingKey, "bg padding"},
      {zi_text::kShadowActiveKey, "shadow active"},
      {zi_text::kShadowColorKey, "shadow color"},
      {zi_text::kShadowOffsetKey, "shadow offset"},
      {zi_text::kShadowBlurKey, "shadow blur"},
      {zi_text::kTextBoxKey, "text box"},
      {zi_text::kStylesKey, "styles"},
      {zi_text::kStyleRangeKey, "style range"},
      {zi_text::kParagraphStyleKey, "paragraph style"},
      {zi_text::kSelectedRangeKey, "selected range"},
      {zi_text::kPreviewKey, "preview"},
      {zi_text::kTextInfoKey, "text-info"},
      {zi_text::kProjectSizeKey, "project size"},
  };
  for (const auto& k : keys) {
    EXPECT_STREQ(k.accessor()->_characters(), k.text);
    // Two calls must yield the same object, not two strings with equal text.
    EXPECT_EQ(k.accessor().get(), k.accessor().get()) << k.text;
  }
}

TEST(TextParams, BaseAttributesCoverTheWholeText) {
  const vq_attributed_string s = stringFromParams(with(base(), {{zi_text::kFillColorKey(), rgba(1, 0.5, 0.25, 0.75)},
                                                                {zi_text::kKerningKey(), f64(2.5)},
                                                                {zi_text::kAlignmentKey(), i32(2)},
                                                                {zi_text::kLineSpacingKey(), f64(4)},
                                                                {zi_text::kParaSpacingKey(), f64(9)}}));
  ASSERT_EQ(s.length(), 12u);
  // The base attributes are set over one range, so the text stays a single run. The assertion also
  // guards the runs()[0] access below.
  ASSERT_EQ(s.runs().size(), 1u);
  const vq_text_attributes& a = s.runs()[0].attributes;
  EXPECT_EQ(a.foreground, vq_text_color::rgb(1, 0.5, 0.25, 0.75));
  EXPECT_EQ(a.stroke_color, vq_text_color::rgb(0, 0, 0, 0));
  EXPECT_EQ(a.font, (vq_text_font{"Liberation Sans", "Regular", 40}));
  EXPECT_EQ(a.kern, 2.5);
  EXPECT_EQ(a.paragraph, (vq_paragraph_style{2, 4, 9}));
  EXPECT_FALSE(a.background.has_value());
}

// The sign of the stroke width carries the fill: negative means stroke and fill, positive means
// stroke only. Width 5 with both flags set becomes -5, and with the fill flag at 0 it stays 5.
// Only positive widths are negated, so -3 does not turn into 3.
TEST(TextParams, OutlineWidthAndSign) {
  const struct {
    int32_t outline_active, fill_active;
    double width, expected;
  } cases[] = {
      {0, 1, 5, 0},    // no outline: fill only
      {0, 0, 5, 0},    // fill active 0 without outline still fills
      {1, 1, 5, -5},   // outline and fill
      {1, 0, 5, 5},    // outline only
      {1, 2, 5, 5},    // fill active must be exactly 1
      {1, 1, -3, -3},  // zero or negative widths are used unchanged
      {1, 1, 0, 0},
      {7, 1, 2, -2},  // any non-zero outline flag
  };
  for (const auto& c : cases) {
    const vq_attributed_string s = stringFromParams(with(base(), {{zi_text::kStrokeActiveKey(), i32(c.outline_active)},
                                                                  {zi_text::kFillActiveKey(), i32(c.fill_active)},
                                                                  {zi_text::kStrokeSizeKey(), f64(c.width)}}));
    EXPECT_EQ(stroke_at(s, 0), c.expected) << c.outline_active << " " << c.fill_active << " " << c.width;
  }
}

// Codes 0 to 3 pass through and everything else becomes 4, negative codes included. A check of the
// upper bound alone on a signed code would let -1 and INT32_MIN through.
TEST(TextParams, AlignmentCodesAboveThreeAreNatural) {
  const struct {
    int32_t code, expected;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {7, 4}, {-1, 4}, {INT32_MIN, 4}};
  for (const auto& c : cases) {
    // A style's own alignment never changes the text's.
    const vq_sptr<zi_dict> style = dict({{zi_text::kStyleRangeKey(), range(0, 5)}, {zi_text::kAlignmentKey(), i32(1)}});
    const vq_attributed_string s = stringFromParams(
        with(base(), {{zi_text::kAlignmentKey(), i32(c.code)}, {zi_text::kStylesKey(), styles({style})}}));
    // Index 0 lies inside the style's range 0 to 5 and index 8 outside it. Both must show the base
    // code, although the style asks for alignment 1.
    EXPECT_EQ(paragraph_at(s, 0).alignment, c.expected) << c.code;
    EXPECT_EQ(paragraph_at(s, 8).alignment, c.expected) << c.code;
  }
}

// Within a style a missing fill flag counts as filled, so an active outline of width 3 gives -3
// and needs an explicit fill flag of 0 to give 3. An active outline without a width gives 0 and
// does not borrow the base width of 8.
TEST(TextStyles, OutlineOfAStyleComesFromItsOwnWidth) {
  const struct {
    const char* name;
    vq_sptr<zi_dict> style;
    double expected;
  } cases[] = {
      {"active without width", dict({{zi_text::kStrokeActiveKey(), i32(1)}}), 0},
      {"active, filled", dict({{zi_text::kStrokeActiveKey(), i32(1)}, {zi_text::kStrokeSizeKey(), f64(3)}}), -3},
      {"active, not filled",
       dict({{zi_text::kStrokeActiveKey(), i32(1)}, {zi_text::kFillActiveKey(), i32(0)}, {zi_text::kStrokeSizeKey(), f64(3)}}),
       3},
      {"inactive", dict({{zi_text::kStrokeActiveKey(), i32(0)}, {zi_text::kStrokeSizeKey(), f64(3)}}), 0},
      {"width without the flag is taken as is", dict({{zi_text::kStrokeSizeKey(), f64(3)}}), 3},
  };
  for (const auto& c : cases) {
    // The range is merged in here so that the table above lists only the keys that differ between
    // cases.
    const vq_sptr<zi_dict> style = c.style->_merge(dict({{zi_text::kStyleRangeKey(), range(0, 5)}}));
    // The base outline is active and wide: the style's range still follows the style alone.
    const vq_attributed_string s = stringFromParams(with(base(), {{zi_text::kStrokeActiveKey(), i32(1)},
                                                                  {zi_text::kFillActiveKey(), i32(1)},
                                                                  {zi_text::kStrokeSizeKey(), f64(8)},
                                                                  {zi_text::kStylesKey(), styles({style})}}));
    EXPECT_EQ(stroke_at(s, 0), c.expected) << c.name;
    // Index 6 lies past the style's range, so it keeps the base outline: width 8 with the fill
    // active, stored as -8.
    EXPECT_EQ(stroke_at(s, 6), -8) << c.name;
  }
}

// A style's font is taken as a whole from name, weight and size. A size on its own is ignored, so
// the first word stays at 40 and not 90, while the second style gives all three and changes
// "World" to 20 point bold serif.
TEST(TextStyles, FontChangesOnlyWithNameWeightAndSize) {
  const vq_sptr<zi_dict> size_only = dict({{zi_text::kStyleRangeKey(), range(0, 5)}, {zi_text::kFontSizeKey(), f64(90)}});
  const vq_sptr<zi_dict> full = dict({{zi_text::kStyleRangeKey(), range(7, 5)},
                                      {zi_text::kFontNameKey(), str("Liberation Serif")},
                                      {zi_text::kFontWeightKey(), str("Bold")},
                                      {zi_text::kFontSizeKey(), f64(20)}});
  const vq_attributed_string s = stringFromParams(with(base(), {{zi_text::kStylesKey(), styles({size_only, full})}}));
  EXPECT_EQ(s.attributes_at(0).font, (vq_text_font{"Liberation Sans", "Regular", 40}));
  EXPECT_EQ(s.attributes_at(8).font, (vq_text_font{"Liberation Serif", "Bold", 20}));
}

// A style with any paragraph key builds a new paragraph style and does not merge with the base.
// Spacings it leaves out fall to 0, and alignment still comes from the base. With a base of {2, 4,
// 9}, an alignment-only style gives {2, 0, 0} and a line spacing of 6 gives {2, 6, 0}.
TEST(TextStyles, AStyleParagraphStyleReplacesTheBaseSpacing) {
  const vq_sptr<zi_dict> alignment_only = dict({{zi_text::kStyleRangeKey(), range(0, 3)}, {zi_text::kAlignmentKey(), i32(1)}});
  const vq_sptr<zi_dict> line_only = dict({{zi_text::kStyleRangeKey(), range(3, 3)}, {zi_text::kLineSpacingKey(), f64(6)}});
  const vq_attributed_string s = stringFromParams(with(base(), {{zi_text::kAlignmentKey(), i32(2)},
                                                                {zi_text::kLineSpacingKey(), f64(4)},
                                                                {zi_text::kParaSpacingKey(), f64(9)},
                                                                {zi_text::kStylesKey(), styles({alignment_only, line_only})}}));
  EXPECT_EQ(paragraph_at(s, 0), (vq_paragraph_style{2, 0, 0}));
  EXPECT_EQ(paragraph_at(s, 3), (vq_paragraph_style{2, 6, 0}));
  EXPECT_EQ(paragraph_at(s, 6), (vq_paragraph_style{2, 4, 9}));
}

// A style applies only if its whole range fits, and is otherwise dropped rather than shortened. In
// 12 units, 2 + 10 fits and 3 + 10 does not. Positions count UTF-16 units: the accented text has 7
// units but 10 bytes, so 6 + 2 has to fail, although a check against the byte count would accept
// it.
TEST(TextStyles, RangesPastTheTextAreSkipped) {
  const struct {
    const char* text;
    uint32_t location, length;
    bool applied;
  } cases[] = {
      {"Hello, World", 2, 10, true},
      {"Hello, World", 3, 10, false},
      {"Hello, World", 12, 0, false},  // empty: nothing to apply
      {"Hello, World", 0xFFFFFFFFu, 0xFFFFFFFFu, false},
      {"h\xC3\xA9llo\xF0\x9F\x98\x80", 5, 2, true},  // the emoji is two UTF-16 units
      {"h\xC3\xA9llo\xF0\x9F\x98\x80", 6, 2, false},
  };
  for (const auto& c : cases) {
    const vq_sptr<zi_dict> style =
        dict({{zi_text::kStyleRangeKey(), range(c.location, c.length)}, {zi_text::kKerningKey(), f64(7)}});
    const vq_attributed_string s = stringFromParams(
        with(base(), {{zi_text::kTextKey(), str(c.text)}, {zi_text::kStylesKey(), styles({style})}}));
    // Each range that applies ends exactly at the end of its text, so looking at the last unit is
    // enough to tell whether the style took effect.
    const bool kerned = s.attributes_at(s.length() - 1).kern == 7.0;
    EXPECT_EQ(kerned, c.applied) << c.text << " " << c.location << "," << c.length;
  }
}

// Styles are applied in array order, and each one writes only the keys it holds. The second covers
// units 4 to 7 with a colour alone, so index 5 turns blue but keeps the kerning of 3 from the
// first, and index 9 stays red.
TEST(TextStyles, LaterStylesOverrideEarlierOnesKeyByKey) {
  const vq_sptr<zi_dict> red = dict({{zi_text::kStyleRangeKey(), range(0, 12)},
                                     {zi_text::kFillColorKey(), rgba(1, 0, 0, 1)},
                                     {zi_text::kKerningKey(), f64(3)}});
  const vq_sptr<zi_dict> blue = dict({{zi_text::kStyleRangeKey(), range(4, 4)}, {zi_text::kFillColorKey(), rgba(0, 0, 1, 1)}});
  const vq_attributed_string s = stringFromParams(with(base(), {{zi_text::kStylesKey(), styles({red, blue})}}));
  EXPECT_EQ(s.attributes_at(0).foreground, vq_text_color::rgb(1, 0, 0, 1));
  EXPECT_EQ(s.attributes_at(5).foreground, vq_text_color::rgb(0, 0, 1, 1));
  EXPECT_EQ(s.attributes_at(5).kern, 3.0);
  EXPECT_EQ(s.attributes_at(9).foreground, vq_text_color::rgb(1, 0, 0, 1));
}

// The highlight needs a non-empty selection and a non-zero preview flag. A selection starting at 0
// also gives the rest of the text a clear background, while one starting later leaves the other
// units with none, so {0, 4} shows clear at index 5 and {2, 4} shows nothing at index 0. Unlike
// style ranges, a selection that runs too far is cut: {10, 100} covers units 10 and 11.
TEST(TextParams, SelectionHighlight) {
  const vq_text_color clear = vq_text_color::grey(0, 0), grey = vq_text_color::grey(0.75, 0.5);
  const struct {
    uint32_t location, length;
    int32_t preview;
    // An empty optional means no background attribute at all, which is not the same as the clear
    // colour.
    std::optional<vq_text_color> at0, at3, at5, at11;
  } cases[] = {
      {0, 4, 1, grey, grey, clear, clear},
      {0, 4, 0, {}, {}, {}, {}},
      {2, 4, 1, {}, grey, grey, {}},
      {0, 0, 1, {}, {}, {}, {}},
      {10, 100, 1, {}, {}, {}, grey},  // clamped to the text
      {40, 3, 1, {}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    const vq_attributed_string s = stringFromParams(with(
        base(), {{zi_text::kSelectedRangeKey(), range(c.location, c.length)}, {zi_text::kPreviewKey(), i32(c.preview)}}));
    EXPECT_EQ(s.attributes_at(0).background, c.at0) << c.location << "," << c.length;
    EXPECT_EQ(s.attributes_at(3).background, c.at3) << c.location << "," << c.length;
    EXPECT_EQ(s.attributes_at(5).background, c.at5) << c.location << "," << c.length;
    EXPECT_EQ(s.attributes_at(11).background, c.at11) << c.location << "," << c.length;
  }
}

TEST(TextParams, MissingTextAndFontGiveEmptyTextInTheSystemFont) {
  const vq_attributed_string empty = stringFromParams(dict({{zi_text::kFontSizeKey(), f64(30)}}));
  EXPECT_EQ(empty.length(), 0u);
  // A null dictionary is accepted and gives a text without runs.
  EXPECT_TRUE(stringFromParams({}).runs().empty());

  const vq_attributed_string no_font = stringFromParams(
      dict({{zi_text::kTextKey(), str("abc")}, {zi_text::kFontSizeKey(), f64(30)}}));
  ASSERT_EQ(no_font.length(), 3u);
  EXPECT_EQ(no_font.attributes_at(0).font->size, 30);
  // The family is the one fontconfig picks as the system font, so this expectation depends on the
  // fonts installed where the tests run.
  EXPECT_EQ(no_font.attributes_at(0).font->family, "DejaVu Sans");

  // Either half of the font missing is no font: the system font at the asked size.
  for (const auto& half : {dict({{zi_text::kFontNameKey(), str("Liberation Sans")}}),
                           dict({{zi_text::kFontWeightKey(), str("Bold")}})}) {
    // Each round adds only a name or only a weight. The lone half must be ignored completely:
    // "Bold" without a family still ends up as the "Book" face.
    const vq_attributed_string s = stringFromParams(
        dict({{zi_text::kTextKey(), str("abc")}, {zi_text::kFontSizeKey(), f64(30)}})->_merge(half));
    ASSERT_EQ(s.length(), 3u);
    EXPECT_EQ(s.attributes_at(2).font, (vq_text_font{"DejaVu Sans", "Book", 30}));
  }

  // A text that is not a string value reads as absent.
  EXPECT_EQ(stringFromParams(dict({{zi_text::kTextKey(), zi_string::create("raw")}})).length(), 0u);
}

// The stored font keeps the names that were asked for, even when an alias such as Helvetica finds
// another family. The exception is a retry: "BoldItalic" is not found, is split at the inner
// capital and is stored as "Bold Italic". Sizes below 1 are raised, so 0.5 becomes 1.
TEST(TextFonts, AliasesRetriesAndSizes) {
  const struct {
    const char* family;
    const char* face;
    double size;
    std::optional<vq_text_font> expected;
  } cases[] = {
      {"Liberation Sans", "Bold", 20, vq_text_font{"Liberation Sans", "Bold", 20}},
      {"Liberation Sans", "BoldItalic", 20, vq_text_font{"Liberation Sans", "Bold Italic", 20}},  // retried split
      {"Liberation Sans", "regular", 20, vq_text_font{"Liberation Sans", "regular", 20}},  // the family alone
      {"Helvetica", "Bold", 20, vq_text_font{"Helvetica", "Bold", 20}},                    // engine alias
      {"Helvetica Neue", "Regular", 20, vq_text_font{"Helvetica Neue", "Regular", 20}},
      {"Courier", "Regular", 12, vq_text_font{"Courier", "Regular", 12}},
      {"Courier10 BT", "Regular", 12, vq_text_font{"Courier10 BT", "Regular", 12}},
      {"Liberation Sans", "Bold", 0.5, vq_text_font{"Liberation Sans", "Bold", 1}},  // looked up at 1
      {"No Such Family", "Regular", 20, std::nullopt},  // not silently another family
      {"Liberation Sans", "Ultra Wide", 20, std::nullopt},
  };
  for (const auto& c : cases) {
    const vq_sptr<zi_dict> style = dict({{zi_text::kStyleRangeKey(), range(0, 12)},
                                         {zi_text::kFontNameKey(), str(c.family)},
                                         {zi_text::kFontWeightKey(), str(c.face)},
                                         {zi_text::kFontSizeKey(), f64(c.size)}});
    // Capture starts just before the call, so the log holds the output of this case alone.
    testing::internal::CaptureStderr();
    const vq_attributed_string s = stringFromParams(with(base(), {{zi_text::kStylesKey(), styles({style})}}));
    const std::string log = testing::internal::GetCapturedStderr();
    // A font that is not found leaves the base font.
    EXPECT_EQ(s.attributes_at(0).font, c.expected.value_or(vq_text_font{"Liberation Sans", "Regular", 40}))
        << c.family << " " << c.face;
    // The message must appear exactly when no font is expected. A lookup that succeeds through an
    // alias or a retry stays silent.
    EXPECT_EQ(log.find("font not found") != std::string::npos, !c.expected) << log;
  }
}

TEST(TextFonts, NotFoundLogNamesTheRetriedFace) {
  const std::string log = stderr_of([] {
    stringFromParams(with(base(), {{zi_text::kFontNameKey(), str("Liberation Sans")},
                                   {zi_text::kFontWeightKey(), str("CondensedBlack")}}));
  });
  // The message lists the family, the face as given, the face after splitting and the size.
  // "CondensedBlack" is therefore followed by "Condensed Black", and the 40 comes from base().
  EXPECT_NE(log.find("vq_text.getFont: font not found Liberation Sans CondensedBlack or Condensed Black 40\n"),
            std::string::npos)
      << log;
}

// The wording follows the number of elements, from single to quad, and the number at the end is
// the type code of the value found. Each case has a supported count but an element type that the
// reader does not accept for it.
TEST(TextStyles, UnexpectedValueTypesAreLoggedAndReadAsZero) {
  const struct {
    vq_sptr<zi_object> value;
    const char* message;
  } cases[] = {
      {vq_value_of<int16_t>({3}), "readVQObject: single vq_value has unexpected type: 2\n"},
      {vq_value_of<int32_t>({3, 4}), "readVQObject: double vq_value has unexpected type: 4\n"},
      {vq_value_of<float>({1, 2, 3}), "readVQObject: triple vq_value has unexpected type: 36\n"},
      {vq_value_of<uint32_t>({1, 2, 3, 4}), "readVQObject: quad vq_value has unexpected type: 20\n"},
  };
  for (const auto& c : cases) {
    const vq_sptr<zi_dict> style = dict({{zi_text::kStyleRangeKey(), range(0, 12)}, {zi_text::kKerningKey(), c.value}});
    testing::internal::CaptureStderr();
    const vq_attributed_string s = stringFromParams(with(base(), {{zi_text::kStylesKey(), styles({style})}}));
    const std::string log = testing::internal::GetCapturedStderr();
    // The log is searched and not compared as a whole, so other lines may come before or after the
    // message.
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
    EXPECT_EQ(s.attributes_at(0).kern, 0.0);  // the base kerning stays
  }
}

TEST(TextStyles, StylesOfEveryKindOfValueNeverBreakTheText) {
  // Wrong kinds everywhere: a string range, a colour as a number, a number as a font name.
  const vq_sptr<zi_dict> odd = dict({{zi_text::kStyleRangeKey(), str("0 5")},
                                     {zi_text::kFillColorKey(), f64(1)},
                                     {zi_text::kFontNameKey(), f64(3)},
                                     {zi_text::kFontWeightKey(), str("Bold")},
                                     {zi_text::kFontSizeKey(), f64(1e300)},
                                     {zi_text::kStrokeSizeKey(), rgba(1, 2, 3, 4)}});
  // The array itself is mixed too: a bare string, the odd dictionary and a null. Reading the
  // styles must check each element before treating it as a dictionary.
  const vq_sptr<zi_object> mixed = vq_object_value(vq_array_of({zi_string::create("not a style"), odd, nullptr}));
  const vq_attributed_string s = stringFromParams(with(base(), {{zi_text::kStylesKey(), mixed}}));
  EXPECT_EQ(s.attributes_at(0).foreground, vq_text_color::rgb(1, 1, 1, 1));
  EXPECT_EQ(s.attributes_at(0).font, (vq_text_font{"Liberation Sans", "Regular", 40}));
}

TEST(TextStyles, FromAttributedString) {
  vq_attributed_string s = vq_attributed_string::from_utf8("abcdefgh", 8);
  vq_text_attributes font_and_colour;
  font_and_colour.font = vq_text_font{"Liberation Sans", "Bold", 33};
  font_and_colour.foreground = vq_text_color::rgb(0.1, 0.2, 0.3, 0.4);
  font_and_colour.stroke_color = vq_text_color::grey(0.5, 1);
  font_and_colour.stroke_width = -3;
  font_and_colour.kern = 1.5;
  font_and_colour.paragraph = vq_paragraph_style{2, 5, 6};
  font_and_colour.background = vq_text_color::grey(0.75, 0.5);
  // Ranges are location and length. {0, 3} here and {5, 2} below cut the eight letters into four
  // runs, two of them without attributes.
  s.add_attributes({0, 3}, font_and_colour);
  vq_text_attributes odd;
  odd.foreground = vq_text_color{2, {0.3, 0.6, 0, 0}, 1};  // two components: no stored form
  odd.unhandled = {"underline"};
  s.add_attributes({5, 2}, odd);

  testing::internal::CaptureStderr();
  const vq_sptr<zi_array> styles_out = stylesForAttributedString(s);
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_EQ(styles_out->_count(), 4u);  // runs 0-3, 3-5, 5-7, 7-8
  // The comparison is exact, so the two-component colour has to be dropped without a message while
  // the unhandled attribute is logged.
  EXPECT_EQ(log, "NSAttributedStringKey underline not handled yet\n");

  const vq_sptr<zi_dict> first = vq_query<zi_dict>(styles_out->_element(0));
  // Not everything set above is written out. The grey stroke colour is widened to three equal
  // components, but the background and the spacings 5 and 6 have no entry here; of the paragraph
  // style only the alignment remains.
  const vq_sptr<zi_dict> expected_first = dict({{zi_text::kStyleRangeKey(), range(0, 3)},
                                                {zi_text::kFontNameKey(), str("Liberation Sans")},
                                                {zi_text::kFontWeightKey(), str("Bold")},
                                                {zi_text::kFontSizeKey(), f64(33)},
                                                {zi_text::kFillColorKey(), rgba(0.1, 0.2, 0.3, 0.4)},
                                                {zi_text::kStrokeColorKey(), rgba(0.5, 0.5, 0.5, 1)},
                                                {zi_text::kStrokeSizeKey(), f64(-3)},
                                                {zi_text::kKerningKey(), f64(1.5)},
                                                {zi_text::kAlignmentKey(), i32(2)}});
  // The dictionaries are separate objects, so they are compared by content; 0 means equal keys and
  // values.
  EXPECT_EQ(zi_dict::compare(first.get(), expected_first.get()), 0);
  // A run without attributes, and one whose attributes are all dropped, keep their ranges.
  EXPECT_EQ(zi_dict::compare(vq_query<zi_dict>(styles_out->_element(1)).get(),
                             dict({{zi_text::kStyleRangeKey(), range(3, 2)}}).get()),
            0);
  EXPECT_EQ(zi_dict::compare(vq_query<zi_dict>(styles_out->_element(2)).get(),
                             dict({{zi_text::kStyleRangeKey(), range(5, 2)}}).get()),
            0);

  // The styles read back give the same attributes over their ranges.
  const vq_attributed_string back = stringFromParams(with(base(), {{zi_text::kTextKey(), str("abcdefgh")},
                                                                   {zi_text::kAlignmentKey(), i32(2)},
                                                                   {zi_text::kStylesKey(), vq_object_value(styles_out)}}));
  EXPECT_EQ(back.attributes_at(1).font, font_and_colour.font);
  // The styles carry a width but no outline flag, so -3 is taken as it is and keeps its sign.
  EXPECT_EQ(back.attributes_at(1).stroke_width, -3.0);
  EXPECT_EQ(back.attributes_at(1).stroke_color, vq_text_color::rgb(0.5, 0.5, 0.5, 1));
  // The round trip loses the spacings: the style holds an alignment and nothing else for the
  // paragraph, so both read back as 0 and not as 5 and 6.
  EXPECT_EQ(back.attributes_at(1).paragraph, (vq_paragraph_style{2, 0, 0}));
}

TEST(TextStyles, EmptyTextHasNoStyles) {
  // An empty text gives an empty array and not null, so callers can ask for the count without a
  // check.
  EXPECT_EQ(stylesForAttributedString(vq_attributed_string())->_count(), 0u);
}

}  // namespace

namespace {

TEST(TextStyles, NumbersInStringsReadTheSameInEveryLocale) {
  // The name is copied at once, since the next setlocale call may reuse the storage behind the
  // returned pointer.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  // Size and spacing are given as strings to go through the number parser. German uses a comma as
  // decimal separator, so a locale-dependent parser would stop at the point and read 24 from "
  // 24.5". A leading space, a plus sign and an exponent are accepted too: "+3.25e1" is 32.5.
  const vq_sptr<zi_dict> style = dict({{zi_text::kStyleRangeKey(), range(0, 12)},
                                       {zi_text::kFontNameKey(), str("Liberation Sans")},
                                       {zi_text::kFontWeightKey(), str("Italic")},
                                       {zi_text::kFontSizeKey(), str(" 24.5")},
                                       {zi_text::kLineSpacingKey(), str("+3.25e1")}});
  testing::internal::CaptureStderr();
  // The base weight "Nope" does not exist, which forces the log line checked below. The style
  // supplies a complete font of its own, so the text still ends up in Italic.
  const vq_attributed_string s = stringFromParams(with(
      base(), {{zi_text::kStylesKey(), styles({style})}, {zi_text::kFontWeightKey(), str("Nope")},
               {zi_text::kFontSizeKey(), f64(40.5)}}));
  const std::string log = testing::internal::GetCapturedStderr();
  // Restored before the checks so that later tests do not run in the German locale.
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(s.attributes_at(0).font, (vq_text_font{"Liberation Sans", "Italic", 24.5}));
  EXPECT_EQ(paragraph_at(s, 0).line_spacing, 32.5);
  // This covers the other direction, writing: the size must be logged as 40.5 and not 40,5. "Nope"
  // has no inner capital to split at, so the retried face has the same name.
  EXPECT_NE(log.find("font not found Liberation Sans Nope or Nope 40.5\n"), std::string::npos) << log;
}

}  // namespace
