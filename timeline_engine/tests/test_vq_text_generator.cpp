// The text generator: its inputs and parameters, the rendered title, the text
// box geometry, the styles of a character range and the graph of a title clip.
#include <gtest/gtest.h>

#include <cmath>

#include "timeline_fixtures.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_pbo.h"
#include "vqbase/vq_text_render.h"
#include "vqbase/vq_transform.h"
#include "vqtimeline/vq_text_generator.h"

using namespace timeline_fixtures;

namespace {

using G = zi_text_generator;

std::vector<double> rect(vq_rectd r) { return {r.x, r.y, r.width, r.height}; }

// The padded rectangles come from divisions such as 20 / 1080, so the values are compared within a
// small tolerance instead of exactly.
void expect_rect(vq_rectd got, std::vector<double> want) {
  std::vector<double> g = rect(got);
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(g[i], want[i], 1e-12) << i;
}

// A generator whose "inputs" hold the given pins (the rest come from the defaults).
vq_sptr<G> with_inputs(std::initializer_list<vq_sptr<zi_object>> pins, const vq_sptr<zi_dict>& info = nullptr) {
  // Builds the generator from a state dictionary by class name instead of through create, so a
  // test can choose the pins itself and also leave the text info null.
  return vq_query<G>(zi_class::create_instance(vq_dict_of({{zi_instance::kClassNameKey(), G::kClassNameValue()},
                                                           {G::kInputsKey(), vq_array_of(pins)},
                                                           {G::kTextInfoKey(), info}})));
}

vq_sptr<zi_value> str(const char* s) { return vq_value_of<vq_sptr<zi_string>>({zi_string::create(s)}); }

TEST(TextGenerator, NewGeneratorRendersTheDefaultTitle) {
  vq_sptr<G> g = G::create(vq_dict_of({}));
  ASSERT_TRUE(g);
  vq_sptr<zi_dict> p = g->params(context(0));
  EXPECT_EQ(doubles_at(p.get(), G::kFontSizeKey(), 1)[0], 120);
  EXPECT_EQ(doubles_at(p.get(), G::kStrokeColorKey(), 4), (std::vector<double>{0.2, 0, 0.2, 1}));
  EXPECT_EQ(doubles_at(p.get(), G::kShadowColorKey(), 4), (std::vector<double>{0.2, 0.2, 0.2, 0.75}));
  // Without a context the pins are not evaluated, and the parameters hold no text.
  EXPECT_FALSE(G::create(vq_dict_of({}))->params(nullptr)->_value_for_key(G::kTextKey()));

  vq_sptr<zi_sample> s = sample_of(g->_value(context(0)));
  ASSERT_TRUE(s && s->_video());
  vq_sptr<zi_pbo> buffer = pboFromParams(p);
  ASSERT_TRUE(buffer);
  // Pointers are compared, not pixels: rendering equal parameters a second time must hand back the
  // same buffer, and that buffer must map to the same image. A renderer that drew again would fail
  // here even with identical output.
  EXPECT_EQ(s->_video().get(), vq_image_from_pbo(buffer.get()).get());  // the very buffer of the renderer

  // Box (2.0, 0.5) at 540 pixels per unit: 1080 x 270; opaque pixels are all white, corners clear.
  vq_pixbuf px = buffer->_buffer();
  ASSERT_EQ(px.width, 1080u);
  ASSERT_EQ(px.height, 270u);
  // Rows are row_bytes apart, which may be more than width * 4, so the address must not be worked
  // out from the width.
  auto at = [&](uint32_t x, uint32_t y) { return px.data + y * px.row_bytes + x * 4; };
  int white = 0, other = 0;
  for (uint32_t y = 0; y < px.height; ++y)
    for (uint32_t x = 0; x < px.width; ++x) {
      const uint8_t* p4 = at(x, y);
      // Only fully opaque pixels are judged, since soft glyph edges have partial alpha. The
      // default stroke colour is opaque and not white, so a stroke drawn by default would raise
      // other above 0.
      if (p4[3] == 255) (p4[0] == 255 && p4[1] == 255 && p4[2] == 255) ? ++white : ++other;
    }
  EXPECT_GT(white, 50);
  EXPECT_EQ(other, 0);
  for (auto [x, y] : {std::pair{0u, 0u}, {1079u, 0u}, {0u, 269u}, {1079u, 269u}}) EXPECT_EQ(at(x, y)[3], 0) << x << "," << y;

  // A request for audio alone gives a sample whose state equals that of an empty one, so the title
  // is not offered as video there.
  vq_sptr<zi_sample> audio =
      sample_of(g->_value(context(0, vq_dict_of({{MediaTypesKey(), vq_array_of({MediaTypeAudio()})}}))));
  ASSERT_TRUE(audio);
  EXPECT_EQ(zi_dict::compare(audio->_state().get(), zi_sample::create(zi_dict::create())->_state().get()), 0);
}

TEST(TextGenerator, ANewTitlesSizeFollowsTheProjectsHeightAndItsTextIsDrawn) {
  // The size is a ninth of the project height: 360 / 9 = 40 and 2160 / 9 = 240. It is capped at
  // 300, which the height of 1e9 reaches, and a height of zero or NaN falls back to 120, the size
  // for 1080 lines.
  const struct {
    double width, height, size;
  } cases[] = {{640, 360, 40}, {1920, 1080, 120}, {3840, 2160, 240}, {100, 1e9, 300}, {0, 0, 120}, {640, NAN, 120}};
  for (const auto& c : cases) {
    vq_sptr<G> g = G::create(vq_dict_of({{G::kProjectSizeKey(), vq_value_of<double>({c.width, c.height})}}));
    ASSERT_TRUE(g) << c.height;
    vq_sptr<zi_dict> p = g->params(context(0));
    EXPECT_EQ(doubles_at(p.get(), G::kFontSizeKey(), 1)[0], c.size) << c.height;
  }
  // In a 640 x 360 frame the default title has lit pixels in its box.
  vq_sptr<G> small = G::create(vq_dict_of({{G::kProjectSizeKey(), vq_value_of<double>({640, 360})}}));
  vq_sptr<zi_pbo> buffer = pboFromParams(small->params(context(0)));
  ASSERT_TRUE(buffer);
  const vq_pixbuf px = buffer->_buffer();
  ASSERT_TRUE(px.data);
  int lit = 0;
  // Byte 3 of each pixel is its alpha. The limit of 50 opaque pixels only shows that glyphs were
  // drawn, without tying the test to one font's exact shapes.
  for (uint32_t y = 0; y < px.height; ++y)
    for (uint32_t x = 0; x < px.width; ++x) lit += px.data[y * px.row_bytes + x * 4 + 3] == 255 ? 1 : 0;
  EXPECT_GT(lit, 50);
}

TEST(TextGenerator, TextBoxAndPaddedOutputRectangle) {
  vq_sptr<G> g = G::create(vq_dict_of({{G::kProjectSizeKey(), vq_value_of<double>({1920, 1080})}}));
  // The box of 2.0 by 0.5 is centred on the origin, so its corner is at (-1.0, -0.25). Without a
  // context the rectangle is all zeros.
  expect_rect(g->text_rect(context(0).get()), {-1.0, -0.25, 2.0, 0.5});
  expect_rect(g->text_rect(nullptr), {0, 0, 0, 0});
  // Padding is given in pixels while rectangles use units in which the project height spans 2. Ten
  // pixels of 1080 lines are 10 * 2 / 1080, about 0.0185 units.
  const double k = 10 * 2.0 / 1080;
  vq_sptr<zi_object> pad = zi_vpin::create(G::kBgPaddingKey(), vq_value_of<double>({10}));
  // The second pass has no text info and expects the same numbers, so a missing project size
  // counts as 1080 lines.
  for (vq_sptr<zi_dict> info : {vq_dict_of({{G::kProjectSizeKey(), vq_value_of<double>({1920, 1080})}}), vq_sptr<zi_dict>()}) {
    vq_sptr<G> padded = with_inputs({pad}, info);
    // With a context the incoming rectangle is ignored and the result is the text box grown by k
    // on each side, hence 2 * k in width and height. Without one the incoming rectangle is
    // returned unchanged.
    expect_rect(padded->_output_rect({5, 5, 5, 5}, context(0)), {-1.0 - k, -0.25 - k, 2.0 + 2 * k, 0.5 + 2 * k});
    expect_rect(padded->_output_rect({5, 6, 7, 8}, nullptr), {5, 6, 7, 8});
  }
  // A 720-line project scales the padding by its own height.
  vq_sptr<G> small = with_inputs({pad}, vq_dict_of({{G::kProjectSizeKey(), vq_value_of<double>({1280, 720})}}));
  EXPECT_NEAR(small->_output_rect({}, context(0)).x, -1.0 - 20.0 / 720, 1e-12);
}

// One style run: it covers length characters from location and sets only the font size, so other
// settings come from the styles beneath it.
vq_sptr<zi_dict> style(uint32_t location, uint32_t length, double size) {
  return vq_dict_of({{G::kStyleRangeKey(), vq_value_of<uint32_t>({location, length})},
                     {G::kFontSizeKey(), vq_value_of<double>({size})}});
}

TEST(TextGenerator, StyleIndexAndStylesOfARange) {
  vq_sptr<zi_object> text = zi_vpin::create(G::kTextKey(), str("abcdefghijklmnopqrst"));  // 20 characters
  vq_sptr<zi_object> styles = zi_vpin::create(
      G::kStylesKey(), vq_object_value(vq_array_of({style(0, 5, 50), style(10, 3, 70)})));
  vq_sptr<G> g = with_inputs({text, styles});
  vq_sptr<G> plain = with_inputs({text});
  struct row {
    const vq_sptr<G>* generator;
    vq_char_range range;
    int32_t want;
  };
  // An index of 0 or more means that the range equals that run or is a caret inside it: (11, 0)
  // lies in the run from 10 to 13, index 1. -1 is the base style, for a caret outside the runs or
  // the whole of an unstyled text. Any other selection gives -2, even (6, 2), which touches no
  // run, and (0, 19) of the plain text, which is one character short.
  for (const row& r : {row{&g, {0, 5}, 0}, {&g, {11, 0}, 1}, {&g, {3, 4}, -2}, {&g, {15, 0}, -1}, {&g, {6, 2}, -2},
                       {&g, {0, 20}, -2}, {&plain, {0, 20}, -1}, {&plain, {0, 19}, -2}, {&plain, {4, 0}, -1}}) {
    EXPECT_EQ((*r.generator)->style_index(context(0), r.range), r.want) << r.range.location << "," << r.range.length;
  }
  // (3, 4) cuts across: the styles under position 3, i.e. style 0 over the base.
  EXPECT_EQ(doubles_at(g->style_at(context(0), {3, 4}).get(), G::kFontSizeKey(), 1)[0], 50);
  EXPECT_EQ(doubles_at(g->style_at(context(0), {11, 0}).get(), G::kFontSizeKey(), 1)[0], 70);
  // Position 15 is in neither run, so the size is the generator's own default of 120.
  EXPECT_EQ(doubles_at(g->style_at(context(0), {15, 0}).get(), G::kFontSizeKey(), 1)[0], 120);
  // A style with range (0, 0) is never merged.
  vq_sptr<G> empty_range = with_inputs(
      {text, zi_vpin::create(G::kStylesKey(), vq_object_value(vq_array_of({style(0, 0, 30), style(0, 5, 50)})))});
  EXPECT_EQ(doubles_at(empty_range->style_at(context(0), {2, 0}).get(), G::kFontSizeKey(), 1)[0], 50);
}

// style_values_at must agree with style_at for each key, so a change to how runs are merged has to
// reach both.
TEST(TextGenerator, StyleValuesAreTheEntriesOfTheWholeStyle) {
  // Overlapping runs, one setting a font name too: later runs override earlier ones.
  vq_sptr<zi_dict> named = vq_dict_of({{G::kStyleRangeKey(), vq_value_of<uint32_t>({4, 8})},
                                       {G::kFontNameKey(), str("Serif")},
                                       {G::kFontSizeKey(), vq_value_of<double>({90})}});
  vq_sptr<G> g = with_inputs(
      {zi_vpin::create(G::kTextKey(), str("abcdefghijklmnopqrst")),
       zi_vpin::create(G::kStylesKey(), vq_object_value(vq_array_of({style(0, 5, 50), named, style(10, 3, 70)})))},
      vq_dict_of({{G::kProjectSizeKey(), vq_value_of<double>({1920, 1080})}}));
  // The keys mix settings that the runs change, ones that they leave alone, an entry that holds a
  // dictionary, an unknown name and a null, which must stay last because the loop below leaves out
  // the final key.
  const vq_sptr<zi_string> keys[] = {G::kFontSizeKey(), G::kFontNameKey(), G::kFontWeightKey(), G::kTextInfoKey(),
                                     zi_string::create("no such setting"), nullptr};
  constexpr size_t n = sizeof keys / sizeof keys[0];
  // The ranges cover exact runs, selections across runs and bare carets. Position 4 lies in the
  // first and second runs and position 11 in the second and third, so the order of merging matters
  // there. Position 12 is just past the end of the second run but still in the third.
  for (vq_char_range range : {vq_char_range{0, 5}, {4, 8}, {3, 4}, {5, 0}, {11, 0}, {15, 0}, {0, 20}, {12, 0}}) {
    SCOPED_TRACE(std::to_string(range.location) + "," + std::to_string(range.length));
    // The array is made anew for each range, so a value left from the previous one cannot hide an
    // entry that was not written.
    vq_sptr<zi_object> values[n];
    g->style_values_at(context(0), range, keys, n, values);
    const vq_sptr<zi_dict> whole = g->style_at(context(0), range);
    for (size_t k = 0; k + 1 < n; ++k) {
      const vq_sptr<zi_object> want = whole->_value_for_key(keys[k]);
      // Values are compared by content, and a key missing from the whole style must leave its slot
      // null.
      EXPECT_TRUE(want ? values[k] && values[k]->_compare(want) == 0 : !values[k]) << k;
    }
    EXPECT_FALSE(values[n - 1]) << "a null key reads nothing";
  }
  vq_sptr<zi_object> none[1];
  g->style_values_at(nullptr, {0, 5}, keys, 1, none);
  EXPECT_FALSE(none[0]) << "no context, no values";
}

TEST(TextGenerator, GraphStartsTheTitleAtItsLocation) {
  vq_sptr<zi_dict> given = vq_dict_of({{G::kProjectSizeKey(), vq_value_of<double>({1920, 1080})},
                                       {G::kTextLocationKey(), vq_value_of<double>({0.5, -0.5})}});
  vq_sptr<zi_graph> graph = G::create_text_graph(given);
  ASSERT_TRUE(graph);
  ASSERT_EQ(graph->_pins()->_count(), 6u);
  // Pins are found by position: the generator is at 0 and the transform at 3. Reordering them in
  // create_text_graph breaks these lookups.
  vq_sptr<G> generator = vq_query<G>(graph->_pins()->_element(0));
  ASSERT_TRUE(generator);
  vq_sptr<zi_dict> info = generator->params(context(0))->value_as<zi_dict>(G::kTextInfoKey());
  // The parameters carry the very dictionary that was given, not a copy.
  EXPECT_EQ(info.get(), given.get());
  vq_sptr<zi_xform_node> xform = vq_query<zi_xform_node>(graph->_pins()->_element(3));
  ASSERT_TRUE(xform);
  vq_sptr<zi_vpin> translation = xform->_input_named(zi_xform_node::kTranslationKey());
  // The graph is set as the evaluator so that the transform's input is read through its link.
  // Reading the pin alone would not show whether the location reaches it.
  vq_sptr<zi_value> fed = context(0)->_with_evaluator(graph)->_value_of(translation.get());
  ASSERT_TRUE(fed);
  EXPECT_EQ(fed->element_as<double>(0), 0.5);
  EXPECT_EQ(fed->element_as<double>(1), -0.5);
  // Without a location the translation keeps its default.
  vq_sptr<zi_graph> plain = G::create_text_graph(vq_dict_of({}));
  // The sixth link feeds the location to the translation and is made only when a location is
  // given, which is why this graph has five.
  EXPECT_EQ(plain->_links()->_count(), 5u);
  EXPECT_EQ(graph->_links()->_count(), 6u);
  // A state that holds only the class name is enough to create a generator, with its inputs taken
  // from the defaults.
  EXPECT_TRUE(vq_query<G>(zi_class::create_instance(vq_dict_of({{zi_instance::kClassNameKey(), G::kClassNameValue()}}))));
}

}  // namespace
