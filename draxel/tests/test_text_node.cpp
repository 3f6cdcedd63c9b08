// The title wrapper: its sixteen records for the selected characters, where
// an edit goes (whole title, the selection's run, a new run), text edits that
// carry the runs over, and resets; results read back through the generator.

#include "node_test_support.h"

#include "nodes/VQNode.h"
#include "nodes/VQTextNode.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace K = VQParamKey;
using G = zi_text_generator;

namespace {
// Checks where a title's edits land by sending inspector-style events to a wrapper and reading the
// result back. A Title pairs one generator node with a graph, and wrap() makes a wrapper for that
// pair and sets the selection before anything else happens. updatedGraph() then answers an event
// with a new graph, or an empty pointer when nothing is to be written, and the graph it was given
// stays as it was. The checks compare the generator's own inputs, the list of style runs and the
// style in force at a character. Ranges are a location and a length, and a length of zero is a
// caret.
vq_sptr<zi_value> u32pair(uint32_t a, uint32_t b) {
  const uint32_t v[2] = {a, b};
  return zi_value::create(vq_type_uint32, v, 2);
}

vq_sptr<zi_value> text(const char *s) {
  const vq_sptr<zi_string> made = zi_string::create(s);
  return zi_value::create(vq_type_strings, &made, 1);
}

// A run sets a font with family, face and size together, as completed runs do.
vq_sptr<zi_dict> run(uint32_t location, uint32_t length, double size) {
  return vq_dict_of({{G::kStyleRangeKey(), u32pair(location, length)},
                     {G::kFontNameKey(), text("Helvetica")},
                     {G::kFontWeightKey(), text("Bold")},
                     {G::kFontSizeKey(), testDoubles({size})}});
}

// Click is the default type, so only the reset tests name one. Events that touch several inputs
// add name2, value2 or name3 to the map afterwards.
QVariantMap event(const QString &name, const QVariant &value, const QString &type = K::clickEvent) {
  return {{K::name, name}, {K::value, value}, {K::updateType, type}};
}

// The graph is built from the node, so node must stay declared first. Copying a Title shares the
// node, and only the graph pointer then differs between the copies.
struct Title {
  vq_sptr<G> node = vq_query<G>(zi_node::create(G::kClassNameValue()));
  vq_sptr<zi_graph> graph = testGraphOf(node);

  // "Enter Text Here" (15 characters) with the given runs.
  Title &withRuns(std::initializer_list<vq_sptr<zi_dict>> runs) {
    std::vector<vq_sptr<zi_dict>> list(runs);
    // The list goes in as one value of the styles input, so a test passes all its runs in a single
    // call.
    graph = VQNode::updateGraph(graph, node, G::kStylesKey(), vq_object_value(vq_array_from(list)), nullptr);
    return *this;
  }
  vq_sptr<zi_array> runsOf(const vq_sptr<zi_graph> &g) const {
    return vq_value_object<zi_array>(testInputValue(g, node, "styles"));
  }
  // Asks the generator for its style while the context evaluates against g, so the answer is the
  // size in force there, run or not. With a run of 48 over characters 0 to 4, location 2 gives 48
  // while inputSize() still gives 120.
  double sizeAt(const vq_sptr<zi_graph> &g, uint32_t location, uint32_t length = 0) const {
    const auto context = zi_context::create(nullptr, 0, nullptr)->_with_evaluator(g);
    return vq_query<zi_value>(node->style_at(context, {location, length})->_value_for_key(G::kFontSizeKey()))
        ->element_as<double>(0);
  }
  // Reads the generator's own input and ignores runs. Comparing it with sizeAt() tells an edit of
  // the whole title from an edit of a run.
  double inputSize(const vq_sptr<zi_graph> &g) const {
    return testInputValue(g, node, "font size")->element_as<double>(0);
  }
};

struct TextNodeWrapper : ::testing::Test {
  std::shared_ptr<VQDocument> doc = testDocument();
  QVariantMap context = testContext(doc);
  // The selection decides where an edit goes and which style the records show, so it is set before
  // the wrapper is handed out.
  std::shared_ptr<VQTextNode> wrap(const Title &title, VQTextNode::Range range) {
    auto wrapper = VQTextNode::newWithNode(title.node, title.graph, context);
    wrapper->setSelectedRange(range);
    return wrapper;
  }
};
} // namespace

TEST_F(TextNodeWrapper, SixteenRecordsInOrder) {
  Title title;
  const auto wrapper = wrap(title, {0, 0});
  EXPECT_EQ(wrapper->name(), "zi_text_generator");
  EXPECT_EQ(wrapper->group()->type(), "text.group");
  const VQParamList records = wrapper->paramData({});
  QStringList names;
  for (const auto &r : records)
    names << r->name();
  EXPECT_EQ(names, (QStringList{"text", "font name", "font size", "fill color", "outline color", "outline width",
                                "kerning", "line spacing", "paragraph spacing", "alignment", "text box", "bg color",
                                "bg padding", "shadow color", "shadow blur", "shadow offset"}));
  EXPECT_EQ(records[0]->value(), "Enter Text Here");
  // The text record carries the title twice: as a plain string in its value and as an attributed
  // string in value2.
  EXPECT_EQ(records[0]->data().value(K::value2).value<vq_attributed_string>().length(), 15u);
  EXPECT_EQ(records[1]->value(), "Helvetica");
  EXPECT_EQ(records[1]->data().value(K::value2), "Bold");
  // Overridden from the style: one double, not the builder's vector.
  EXPECT_EQ(records[2]->value().metaType().id(), QMetaType::Double);
  EXPECT_EQ(records[2]->value(), 120.0);
  EXPECT_EQ(records[3]->data().value(K::value2), 1);
  EXPECT_EQ(records[10]->data().value(K::scale).toList(), (QVariantList{540.0, 540.0}));
  EXPECT_EQ(testDoublesOf(records[15]->value()), (std::vector<double>{4, 4, 0, 0}));
  for (const auto &r : records)
    EXPECT_EQ(r->parentName(), "zi_text_generator");
  // With an empty context the wrapper has no records at all, not sixteen empty ones.
  EXPECT_TRUE(VQTextNode::newWithNode(title.node, title.graph, {})->paramData({}).isEmpty());
}

TEST_F(TextNodeWrapper, RecordsShowTheSelectedRun) {
  Title title;
  title.withRuns({run(0, 5, 48)});
  // A caret at 2 lies in the run over 0 to 4 and shows its 48. Characters 8 and 9 below are
  // outside it, so they show the generator's 120.
  EXPECT_EQ(wrap(title, {2, 0})->paramData({})[2]->value(), 48.0);
  EXPECT_EQ(wrap(title, {8, 2})->paramData({})[2]->value(), 120.0);
  // At 12.5 s (10 + 2.5) an animated size shows its keyed value.
  title.graph = testLinked(title.graph, title.node, "font size", testAnimatedPin("font size", {{12.5, 64}}));
  const auto late = VQTextNode::newWithNode(title.node, title.graph, testContext(doc, 10, 2.5));
  // The caret at 8 is clear of the run, so the size shown comes from the animated input and not
  // from the run's 48.
  late->setSelectedRange({8, 0});
  const auto size = late->paramData({})[2];
  EXPECT_EQ(size->value(), 64.0);
  EXPECT_TRUE(size->data().value(K::keyFrame).toMap().contains("time"));
}

TEST_F(TextNodeWrapper, FontSizeEditGoesWhereTheSelectionLies) {
  struct Case {
    const char *what;
    VQTextNode::Range selection;
    double inputAfter; // the generator's own size
    int runsAfter;     // number of runs
    uint32_t probe;    // a character whose size is checked
    double sizeAtProbe;
  } cases[] = {
      {"caret inside the run", {2, 0}, 120, 2, 4, 30},
      {"caret at the run's end", {5, 0}, 120, 2, 0, 30},
      {"caret touching no run", {8, 0}, 30, 2, 8, 30},
      {"exact range", {0, 5}, 120, 2, 3, 30},
      {"overlap", {3, 4}, 120, 3, 6, 30},
      {"whole text over a run", {0, 15}, 120, 3, 14, 30},
  };
  // Each case starts from runs over 0 to 4 and 10 to 11. Carets at 2 and at 5 both edit the first
  // run, so two runs remain and the input stays 120. A caret at 8 touches neither, so the input
  // becomes 30. Selecting 3 to 6 only partly covers the first run and the count grows to three,
  // with character 6 at 30. Selecting all 15 characters also adds a run here, because a run starts
  // at 0.
  for (const Case &c : cases) {
    Title title;
    title.withRuns({run(0, 5, 48), run(10, 2, 24)});
    // The event says "Font Size" while the input is named "font size", so the name has to match
    // whatever its capitals.
    const auto edited = wrap(title, c.selection)->updatedGraph(event("Font Size", 30.0));
    ASSERT_TRUE(edited) << c.what;
    EXPECT_EQ(title.inputSize(edited), c.inputAfter) << c.what;
    EXPECT_EQ(title.runsOf(edited)->_count(), uint64_t(c.runsAfter)) << c.what;
    EXPECT_EQ(title.sizeAt(edited, c.probe), c.sizeAtProbe) << c.what;
    EXPECT_EQ(title.inputSize(title.graph), 120) << c.what; // the given graph is unchanged
  }
  // The whole text with no run at either end is the whole title.
  Title inner;
  inner.withRuns({run(3, 2, 48)});
  const auto whole = wrap(inner, {0, 15})->updatedGraph(event("font size", 30.0));
  // The run over 3 and 4 touches neither end of the text, so selecting everything changes the
  // input and leaves that single run in the list.
  EXPECT_EQ(inner.inputSize(whole), 30);
  EXPECT_EQ(inner.runsOf(whole)->_count(), 1u);
  // A run that gets a size also gets the font in force there.
  Title title;
  title.withRuns({run(0, 5, 48)});
  const auto edited = wrap(title, {2, 0})->updatedGraph(event("font size", 30.0));
  const auto first = vq_query<zi_dict>(title.runsOf(edited)->_element(0));
  EXPECT_TRUE(first->_value_for_key(G::kFontNameKey()));
  EXPECT_TRUE(first->_value_for_key(G::kFontWeightKey()));
}

TEST_F(TextNodeWrapper, RunEditsOfALongTitleOneAfterAnother) {
  // 100 runs of two characters that set only a size: long lists share the
  // runs they do not change, so a second edit starts from the first's list.
  Title title;
  // The default title has 15 characters; 200 are needed to hold 100 runs of two.
  title.graph = VQNode::updateGraph(title.graph, title.node, G::kTextKey(), text(std::string(200, 'x').c_str()), nullptr);
  std::vector<vq_sptr<zi_dict>> runs;
  // Run i covers characters 2i and 2i + 1 and has size 10 + i, so any mix-up between neighbours
  // shows as a wrong size. Run 40, for example, covers 80 and 81 at size 50.
  for (uint32_t i = 0; i < 100; ++i)
    runs.push_back(vq_dict_of({{G::kStyleRangeKey(), u32pair(2 * i, 2)}, {G::kFontSizeKey(), testDoubles({10.0 + i})}}));
  title.graph = VQNode::updateGraph(title.graph, title.node, G::kStylesKey(), vq_object_value(vq_array_from(runs)), nullptr);
  // Character 81 is the second of run 40, so this caret lies inside that run and touches no other.
  const auto first = wrap(title, {81, 0})->updatedGraph(event("font size", 300.0));
  ASSERT_TRUE(first);
  // The copy keeps the same node but takes the first edit's graph, so the second edit builds on
  // the first.
  Title after = title;
  after.graph = first;
  // Location 140 with length 2 is exactly run 70, since 2 * 70 = 140.
  const auto second = wrap(after, {140, 2})->updatedGraph(event("font size", 400.0));
  ASSERT_TRUE(second);
  // Both results are checked after both edits were made. The first must show only the change to
  // run 40, which proves that the second edit did not write into entries the two lists share.
  for (const auto &[graph, afterSecond] : {std::pair{first, false}, {second, true}}) {
    ASSERT_EQ(title.runsOf(graph)->_count(), 100u);
    for (uint32_t i = 0; i < 100; ++i) {
      const double want = i == 40 ? 300 : afterSecond && i == 70 ? 400 : 10.0 + i;
      // The odd location is the run's second character, so a run cut short by an edit would fail
      // here too.
      EXPECT_EQ(title.sizeAt(graph, 2 * i + 1), want) << "run " << i;
    }
  }
  EXPECT_EQ(title.sizeAt(title.graph, 81), 50) << "the given graph is unchanged";
  // The edited run took the font in force there (the generator's own).
  const auto edited = vq_query<zi_dict>(title.runsOf(second)->_element(70));
  EXPECT_TRUE(edited->_value_for_key(G::kFontNameKey()));
  EXPECT_TRUE(edited->_value_for_key(G::kFontWeightKey()));
  // Run 69 was never edited and still has no font name, so completing the font is limited to the
  // run that was changed.
  EXPECT_FALSE(vq_query<zi_dict>(title.runsOf(second)->_element(69))->_value_for_key(G::kFontNameKey()));
}

TEST_F(TextNodeWrapper, NewRunsCompleteFontAndOutline) {
  Title title;
  // There are no runs yet, so selecting characters 2 to 4 makes one. Switching the outline on must
  // also store the fill switch, both colours and the stroke size, which makes at least six entries
  // with the range.
  const auto outlined = wrap(title, {2, 3})->updatedGraph(event("outline active", 1));
  const auto made = vq_query<zi_dict>(title.runsOf(outlined)->_element(0));
  for (const auto &key : {G::kStyleRangeKey(), G::kStrokeActiveKey(), G::kFillActiveKey(), G::kFillColorKey(),
                          G::kStrokeColorKey(), G::kStrokeSizeKey()})
    EXPECT_TRUE(made->_value_for_key(key)) << VQQString(key).toStdString();
  const auto off =
      vq_query<zi_dict>(title.runsOf(wrap(title, {2, 3})->updatedGraph(event("outline active", 0)))->_element(0));
  // Switching the outline off stores just three entries, without the colours and size that
  // switching it on brings along.
  EXPECT_EQ(off->_count(), 3u);
  const auto fill =
      vq_query<zi_dict>(title.runsOf(wrap(title, {2, 3})->updatedGraph(event("fill active", 0)))->_element(0));
  // A run made by switching the fill off still records the outline switch, but no fill colour.
  EXPECT_TRUE(fill->_value_for_key(G::kStrokeActiveKey()));
  EXPECT_FALSE(fill->_value_for_key(G::kFillColorKey()));

  // Family and weight together: two direct edits for the whole title.
  QVariantMap font = event("font name", "DejaVu Sans");
  font.insert(K::name2, "font weight");
  font.insert(K::value2, "Book");
  // A caret in a title without runs edits the generator's own inputs, so both names are looked up
  // there and not in a run.
  const auto both = wrap(title, {0, 0})->updatedGraph(font);
  vq_sptr<zi_string> weight;
  testInputValue(both, title.node, "font weight")->_copy_values(vq_type_strings, 0, &weight, 1);
  EXPECT_EQ(VQQString(weight), "Book");
  // Alignment is never a run edit.
  const auto aligned = wrap(title, {2, 3})->updatedGraph(event("alignment", 0));
  EXPECT_EQ(testInputValue(aligned, title.node, "alignment")->element_as<int>(0), 0);
  EXPECT_EQ(title.runsOf(aligned)->_count(), 0u);
  // What no control sends writes nothing.
  EXPECT_FALSE(wrap(title, {0, 0})->updatedGraph(event("kerning", QVariantList{1, 2, 3, 4})));
  // A number is no value for the text input and the next name matches no input. Both give an empty
  // graph pointer, so callers must test the result before using it.
  EXPECT_FALSE(wrap(title, {0, 0})->updatedGraph(event("text", 5)));
  EXPECT_FALSE(wrap(title, {0, 0})->updatedGraph(event("no such input", 1.0)));
}

TEST_F(TextNodeWrapper, TextEditsCarryRunsOver) {
  // The texts cover a cut to 5 characters, an empty title and growth from 15 to 24 characters.
  for (const char *text : {"Enter", "", "Enter Text Here and more"}) {
    Title title;
    title.withRuns({run(0, 5, 48)});
    QVariantMap change = event("text", QString::fromUtf8(text));
    // The selection travels with the text change. The wrapper starts at {0, 0} and must report {1,
    // 2} afterwards, which is why it is kept in a variable here.
    change.insert(K::range, QVariantList{1, 2});
    const auto wrapper = wrap(title, {0, 0});
    const auto edited = wrapper->updatedGraph(change);
    ASSERT_TRUE(edited) << text;
    EXPECT_EQ(wrapper->selectedRange(), (VQTextNode::Range{1, 2}));
    const auto runs = title.runsOf(edited);
    // Runs cover the new text from start to end, each character its old look.
    uint64_t covered = 0;
    for (uint64_t i = 0; i < runs->_count(); ++i) {
      const auto range = vq_query<zi_value>(vq_query<zi_dict>(runs->_element(i))->_value_for_key(G::kStyleRangeKey()));
      // covered is both the sum of the lengths so far and the place where the next run must start.
      // A gap, an overlap or a wrong order therefore fails at the first run concerned.
      EXPECT_EQ(range->element_as<uint32_t>(0), covered);
      covered += range->element_as<uint32_t>(1);
    }
    EXPECT_EQ(covered, uint64_t(QString::fromUtf8(text).size())) << text;
    if (covered > 0) {
      EXPECT_EQ(title.sizeAt(edited, 0), 48) << text;
    }
    // Only the 24-character text gets here. Character 20 did not exist in the old title of 15, so
    // its 48 can only come from the rule for new characters.
    if (covered > 10) {
      EXPECT_EQ(title.sizeAt(edited, 20), 48) << text; // new characters take the first's look
    }
  }
  Title plain;
  const auto edited = wrap(plain, {0, 0})->updatedGraph(event("text", "Hi"));
  // A title without runs stays without them; a text edit does not create any.
  EXPECT_EQ(plain.runsOf(edited)->_count(), 0u);
}

TEST_F(TextNodeWrapper, ResetsRestoreInputsAndStripRuns) {
  Title title;
  title.withRuns({run(0, 5, 48), run(6, 4, 24)});
  // The size is animated with keys of 90 and 60, so reading 120 after the reset shows that the
  // keyed values no longer apply.
  title.graph = testLinked(title.graph, title.node, "font size", testAnimatedPin("font size", {{0, 90}, {4, 60}}));
  // A caret, a partial selection and the whole text must all give the same result, because a reset
  // ignores the selection. Each pass starts again from title.graph, which the resets leave alone.
  for (const VQTextNode::Range &range : {VQTextNode::Range{0, 0}, {2, 3}, {0, 15}}) {
    const auto reset =
        wrap(title, range)->updatedGraph(event("Font Size", vector4d(120, 120, 120, 120), K::resetEvent));
    ASSERT_TRUE(reset);
    EXPECT_EQ(title.inputSize(reset), 120);
    const auto runs = title.runsOf(reset);
    ASSERT_EQ(runs->_count(), 2u);
    for (uint64_t i = 0; i < 2; ++i) {
      const auto r = vq_query<zi_dict>(runs->_element(i));
      // Only the size leaves the run. The run itself and its range stay, so its other settings
      // still apply to the same characters.
      EXPECT_FALSE(r->_value_for_key(G::kFontSizeKey()));
      EXPECT_TRUE(r->_value_for_key(G::kStyleRangeKey()));
    }
  }
  // The colour rows reset colour and switch; an empty third name is skipped.
  const auto filled = VQNode::updateGraph(title.graph, title.node, G::kFillActiveKey(), testDoubles({0}), nullptr);
  // The list holds one reset value for each name, in order: the colour, then 1 for the switch,
  // then 0 for the empty third name.
  QVariantMap fill = event("fill color", QVariantList{vector4d(1, 1, 1, 1), 1, 0}, K::resetEvent);
  fill.insert(K::name2, "fill active");
  fill.insert(K::name3, "");
  const auto back = VQTextNode::newWithNode(title.node, filled, context)->updatedGraph(fill);
  EXPECT_EQ(testInputValue(back, title.node, "fill active")->element_as<int>(0), 1);
  QVariantMap none = event("", QVariantList{}, K::resetEvent);
  none.insert(K::name2, "");
  // A reset whose names are all empty still returns a graph, with both runs in place.
  EXPECT_EQ(title.runsOf(wrap(title, {0, 0})->updatedGraph(none))->_count(), 2u);
  const auto box = wrap(title, {0, 0})->updatedGraph(event("text box", vector4d(0, 1, 0, 0), K::resetEvent));
  // The event carries 0 as its first component but the input reads 2.0, so the value restored here
  // is not simply the one that was sent.
  EXPECT_EQ(testInputValue(box, title.node, "text box")->element_as<double>(0), 2.0);
}
