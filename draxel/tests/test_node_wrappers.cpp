// The generic, colour, transform, framing, orientation and transition node
// wrappers on real engine nodes and a real document: records, the event a
// control sends back, the new graph, and the graph given left unchanged.

#include "node_test_support.h"

#include "library/VQLibrary.h"
#include "nodes/VQColorNode.h"
#include "nodes/VQFramingNode.h"
#include "nodes/VQNode.h"
#include "nodes/VQOrientationNode.h"
#include "nodes/VQPin.h"
#include "nodes/VQTextNode.h"
#include "nodes/VQTransitionNode.h"
#include "nodes/VQXformNode.h"
#include "story/VQStory.h"

#include "vqbase/vq_dict_builder.h"

#include "kit/VQOperationQueue.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <atomic>
#include <clocale>
#include <string>
#include <cmath>

namespace K = VQParamKey;

namespace {
// Goes through the engine's factory by class name, then asks the result for the interface the test
// wants. The same colour node can so be held as zi_color_node or, in the generic tests, as plain
// zi_imgfx_node.
template <class Node> vq_sptr<Node> made(const vq_sptr<zi_string> &className) {
  return vq_query<Node>(zi_node::create(className));
}

// A one-element integer value, needed to store a transition kind that no title leads to.
vq_sptr<zi_value> int32Value(int32_t v) { return zi_value::create(vq_type_int32, &v, 1); }

// Gives NaN for a null value. NaN equals nothing, so a comparison on a missing input fails as an
// ordinary expectation instead of dereferencing null.
double first(const vq_sptr<zi_value> &value) { return value ? value->element_as<double>(0) : qQNaN(); }

// A null value gives an empty vector, which then differs from any non-empty expected list.
std::vector<double> all(const vq_sptr<zi_value> &value) {
  std::vector<double> out;
  for (uint64_t i = 0; value && i < value->_count(); ++i)
    out.push_back(value->element_as<double>(i));
  return out;
}

// The map a control sends back. Vector edits add vectorSize to it by hand; tests that need an
// event without a value write the map out themselves.
QVariantMap event(const QString &name, const QVariant &value, const QString &type = K::clickEvent) {
  return {{K::name, name}, {K::value, value}, {K::updateType, type}};
}

// The document is declared before the context because members are initialised in that order and
// the context is built from the document. The aliases below give each wrapper its own suite name
// over this one fixture, and GoogleTest builds a fresh one for every test.
struct Fixture : ::testing::Test {
  std::shared_ptr<VQDocument> doc = testDocument();
  QVariantMap context = testContext(doc);
};
using GenericNodeWrapper = Fixture;
using ColourNodeWrapper = Fixture;
using TransformNodeWrapper = Fixture;
using FramingNodeWrapper = Fixture;
using OrientationNodeWrapper = Fixture;
using TransitionNodeWrapper = Fixture;
} // namespace

// Holds the colour node only as zi_imgfx_node, so nothing specific to colour can be used to list
// or edit its inputs.
TEST_F(GenericNodeWrapper, ListsInputsAfterSampleAndActiveAndEditsThem) {
  const auto node = made<zi_imgfx_node>(zi_color_node::kClassNameValue());
  const auto graph = testGraphOf(node);
  const auto wrapper = VQNode::newWithNode(node, graph, context);
  const VQParamList records = wrapper->paramData({});
  ASSERT_EQ(records.size(), 6);
  const VQParamPtr tint = testRecordNamed(records, "tint");
  ASSERT_TRUE(tint);
  EXPECT_EQ(tint->type(), "vector4d");
  // The record type has four components even for a single number; vectorSize says how many of them
  // count.
  EXPECT_EQ(tint->data().value(K::vectorSize), 1);
  EXPECT_EQ(tint->parentName(), "zi_color_node");
  EXPECT_EQ(wrapper->group()->data().value(K::layout), "vertical");

  // "Tint" reaches "tint"; the given graph keeps its value.
  const auto edited = wrapper->updatedGraph(event("Tint", 0.5));
  ASSERT_TRUE(edited);
  EXPECT_DOUBLE_EQ(first(testInputValue(edited, node, "tint")), 0.5);
  EXPECT_DOUBLE_EQ(first(testInputValue(graph, node, "tint")), 0.0);
  // A wrapper keeps the graph it was made with, so seeing the edit takes a new wrapper on the
  // edited graph.
  const auto listed = testRecordNamed(VQNode::newWithNode(node, edited, context)->paramData({}), "tint");
  EXPECT_EQ(testDoublesOf(listed->value())[0], 0.5);
  // A reset restores the stored value whatever "value" holds.
  const auto reset = VQNode::newWithNode(node, edited, context)->updatedGraph(event("tint", 9, K::resetEvent));
  EXPECT_DOUBLE_EQ(first(testInputValue(reset, node, "tint")), 0.0);
  // Vectors by their size; nothing for a name that is no input, or a bad size.
  EXPECT_FALSE(wrapper->updatedGraph(event("no such", 1)));
  // Five components are one more than a vector4d holds. The edit is refused although the
  // vectorSize given beside them is 1.
  QVariantMap wide = event("tint", VQVector('d', {1, 2, 3, 4, 5}).toVariant());
  wide.insert(K::vectorSize, 1);
  EXPECT_FALSE(wrapper->updatedGraph(wide));
  // Without a context or without a node the list is empty, and neither case is an error.
  EXPECT_TRUE(VQNode::newWithNode(node, graph, {})->paramData({}).isEmpty());
  EXPECT_TRUE(VQNode::newWithNode(nullptr, graph, context)->paramData({}).isEmpty());
}

// Any one of three locks makes the records read-only: "locked" in the selection, or "clipLocked"
// or "libAssetsLocked" in the context. The last case shows that the value decides and not the mere
// presence of the key.
TEST_F(GenericNodeWrapper, LockAndTimelineDecideEditableAndAnimatable) {
  struct Case {
    QVariantMap selection, extra;
    bool editable;
  } cases[] = {{{{"locked", true}}, {}, false},
               {{}, {{"clipLocked", true}}, false},
               {{}, {{"libAssetsLocked", true}}, false},
               {{}, {{"clipLocked", false}}, true}};
  const auto node = made<zi_imgfx_node>(zi_color_node::kClassNameValue());
  for (const Case &c : cases) {
    // With false as the last argument no record may be animatable, even in the case that is
    // editable, so the two flags are checked independently.
    QVariantMap ctx = testContext(doc, 0, 0, false);
    // Inserting a whole map overwrites keys that the context already has, so the case's lock value
    // wins.
    ctx.insert(c.extra);
    for (const VQParamPtr &record : VQNode::newWithNode(node, testGraphOf(node), ctx)->paramData(c.selection)) {
      EXPECT_EQ(record->data().value(K::editable).toBool(), c.editable);
      EXPECT_FALSE(record->data().value(K::animatable).toBool());
    }
  }
}

// The arrays below run in parallel: entry i of each describes dial i, so a change in the order of
// the dials has to be made in all of them.
TEST_F(ColourNodeWrapper, SixDialsInTableOrderWithEngineBounds) {
  const auto node = made<zi_color_node>(zi_color_node::kClassNameValue());
  const auto wrapper = VQColorNode::newWithNode(node, testGraphOf(node), context);
  const VQParamList dials = wrapper->paramData({});
  ASSERT_EQ(dials.size(), 6);
  const char *names[] = {"white point", "temperature", "tint", "black point", "saturation", "opacity"};
  const double values[] = {0, 5000, 0, 0, 1, 100};
  const double lows[] = {-2, 1000, -2, -2, 0, 0}, highs[] = {2, 9000, 2, 2, 2, 100};
  const char *labels[] = {"Gain", "°K", "Gain", "Gain", "Gain", "Percent"};
  for (int i = 0; i < 6; ++i) {
    const QVariantMap &d = dials[i]->data();
    EXPECT_EQ(dials[i]->name(), names[i]);
    EXPECT_EQ(dials[i]->type(), "colour-dial");
    EXPECT_DOUBLE_EQ(dials[i]->value().toDouble(), values[i]);
    EXPECT_EQ(d.value(K::minValue).toDouble(), lows[i]);
    EXPECT_EQ(d.value(K::maxValue).toDouble(), highs[i]);
    // The label goes through fromUtf8 because the degree sign lies outside ASCII.
    EXPECT_EQ(d.value(K::labels).toStringList(), QStringList{QString::fromUtf8(labels[i])});
    // Drawn backgrounds: a ring that changes across the dial.
    const QImage bg = d.value(K::bg).value<QImage>();
    ASSERT_FALSE(bg.isNull()) << names[i];
    // Samples the image at a tenth and at nine tenths of its width, at mid height. The left sample
    // must not be fully transparent, and the two must differ in colour.
    const QColor left = bg.pixelColor(bg.width() / 10, bg.height() / 2);
    EXPECT_GT(left.alpha(), 0) << names[i];
    EXPECT_NE(left, bg.pixelColor(bg.width() * 9 / 10, bg.height() / 2)) << names[i];
    EXPECT_EQ(dials[i]->parentName(), "zi_color_node");
  }
  const auto group = wrapper->group();
  EXPECT_EQ(group->name(), "Color");
  // Two rows of three hold exactly the six dials.
  EXPECT_EQ(group->data().value(K::rows), 2);
  EXPECT_EQ(group->data().value(K::columns), 3);
}

// The input is fed by a pin with keys 4000 at 1.0 and 6000 at 3.0. An edit made on a key replaces
// its value, and one made between keys adds a key.
TEST_F(ColourNodeWrapper, AnimatedInputEditedAtAKeyChangesItElsewhereAddsOne) {
  const auto node = made<zi_color_node>(zi_color_node::kClassNameValue());
  const auto graph =
      testLinked(testGraphOf(node), node, "temperature", testAnimatedPin("temperature", {{1.0, 4000}, {3.0, 6000}}));
  // This context has to land on the key at 1.0; the checks on "time" and on the changed key depend
  // on it.
  const auto onKey = VQColorNode::newWithNode(node, graph, testContext(doc, 0.5, 0.5));
  const VQParamPtr dial = testRecordNamed(onKey->paramData({}), "temperature");
  EXPECT_TRUE(dial->data().value(K::keyFrame).toMap().contains("time"));
  EXPECT_TRUE(dial->data().value(K::keyFrame).toMap().value("hasNext").toBool());

  const auto changed = onKey->updatedGraph(event("temperature", 4500));
  // Looks up what feeds the temperature pin in the graph passed in. The node is shared by all the
  // graphs, so the count has to come from the graph and not from the node.
  const auto keysOf = [&](const vq_sptr<zi_graph> &g) {
    return vq_query<zi_animpin>(g->_source_of(node->_temperature_pin()))->_keyframes()->_count();
  };
  // Still two keys: 4500 took the place of 4000 at 1.0.
  EXPECT_EQ(keysOf(changed), 2u);
  EXPECT_DOUBLE_EQ(first(testInputValue(changed, node, "temperature", 1.0)), 4500);
  // 2.0 lies between the keys at 1.0 and 3.0, so this edit makes a third one.
  const auto added =
      VQColorNode::newWithNode(node, graph, testContext(doc, 2.0))->updatedGraph(event("temperature", 9000));
  EXPECT_EQ(keysOf(added), 3u);
  const auto between =
      testRecordNamed(VQColorNode::newWithNode(node, graph, testContext(doc, 2.0))->paramData({}), "temperature");
  // QMap returns its keys sorted, which fixes the order here. "time" is absent because 2.0 is not
  // on a key, while both neighbours exist.
  EXPECT_EQ(between->data().value(K::keyFrame).toMap().keys(), (QStringList{"hasNext", "hasPrev"}));
  // Neither edit touched the graph they started from.
  EXPECT_EQ(keysOf(graph), 2u);
  // A reset cuts the animated feed.
  const auto reset = onKey->updatedGraph(event("temperature", "5000", K::resetEvent));
  // Read at 1.0, where the animated pin would give 4000. Getting the dial's default of 5000 shows
  // that the link is gone.
  EXPECT_DOUBLE_EQ(first(testInputValue(reset, node, "temperature", 1.0)), 5000);
}

// Positions are scaled by half the height of the project format: 1080 gives 540 and 720 gives 360.
// An empty, unknown or zero-sized format falls back to 540.
TEST_F(TransformNodeWrapper, ScalesPositionsToProjectPixels) {
  const auto node = made<zi_xform_node>(zi_xform_node::kClassNameValue());
  const auto graph = testGraphOf(node);
  struct Case {
    QString format;
    double half;
  } cases[] = {
      {"Larger (1080p - HD)", 540}, {"", 540}, {"Nonsense", 540}, {"Custom 0 x 0", 540}, {"Large (720p - HD)", 360}};
  for (const Case &c : cases) {
    const auto records = VQXformNode::newWithNode(node, graph, testContext(testDocument(c.format)))->paramData({});
    ASSERT_EQ(records.size(), 4);
    EXPECT_EQ(records[0]->data().value(K::uiName), "Translate");
    // Only the first two components are scaled; the other two keep a factor of 1.
    EXPECT_EQ(records[0]->data().value(K::scale).toList(), (QVariantList{c.half, c.half, 1, 1}))
        << c.format.toStdString();
    EXPECT_EQ(records[3]->data().value(K::scale).toList(), (QVariantList{c.half, c.half, 1, 1}));
  }
  const auto records = VQXformNode::newWithNode(node, graph, context)->paramData({});
  EXPECT_EQ(records[1]->data().value(K::unit), "degree");
  EXPECT_EQ(records[2]->data().value(K::showLock), true);
  // Scale defaults to ones and not zeros, since a factor of 1 leaves the picture as it is.
  EXPECT_EQ(testDoublesOf(records[2]->data().value(K::defaultValue)), (std::vector<double>{1, 1, 1, 1}));
}

TEST_F(TransformNodeWrapper, EditsBySizeAndRefusesBadSizes) {
  const auto node = made<zi_xform_node>(zi_xform_node::kClassNameValue());
  const auto graph = testGraphOf(node);
  const auto wrapper = VQXformNode::newWithNode(node, graph, context);
  // The two nines are padding. With a vectorSize of 2 they must not reach the stored value, which
  // is checked to have two elements.
  QVariantMap move = event("translation", vector4d(0.5, -0.25, 9, 9));
  move.insert(K::vectorSize, 2);
  const auto moved = wrapper->updatedGraph(move);
  EXPECT_EQ(all(testInputValue(moved, node, "translation")), (std::vector<double>{0.5, -0.25}));
  const auto listed = VQXformNode::newWithNode(node, moved, context)->paramData({});
  // On the way back the two stored numbers are filled up to four components with zeros.
  EXPECT_EQ(testDoublesOf(listed[0]->value()), (std::vector<double>{0.5, -0.25, 0, 0}));
  // None, more than four and a negative count are refused, and no graph comes back.
  for (int bad : {0, 5, -1}) {
    move.insert(K::vectorSize, bad);
    EXPECT_FALSE(wrapper->updatedGraph(move)) << bad;
  }
  // The name is capitalised here and still finds the "rotation" input. A size of 1 stores a single
  // number.
  QVariantMap turn = event("Rotation", vector4d(1.5, 0, 0, 0));
  turn.insert(K::vectorSize, 1);
  EXPECT_EQ(all(testInputValue(wrapper->updatedGraph(turn), node, "rotation")), (std::vector<double>{1.5}));
  // A linked rotation shows the linked pin's value.
  const auto linked = testLinked(graph, node, "rotation", zi_vpin::create(zi_string::create("spin"), testDoubles({2})));
  const auto rotate = VQXformNode::newWithNode(node, linked, context)->paramData({})[1];
  // The record takes the name of the linked pin, not that of the input it feeds.
  EXPECT_EQ(rotate->name(), "spin");
  EXPECT_EQ(testDoublesOf(rotate->value())[0], 2);
  const auto reset =
      VQXformNode::newWithNode(node, moved, context)->updatedGraph(event("translation", 3, K::resetEvent));
  // Compared with the untouched graph instead of a written-out number, so the test holds whatever
  // the node's default is. The 3 in the event plays no part.
  EXPECT_EQ(all(testInputValue(reset, node, "translation")), all(testInputValue(graph, node, "translation")));
}

TEST_F(FramingNodeWrapper, RecordsOfAnUncroppedSource) {
  const auto node = made<zi_framing_node>(zi_framing_node::kClassNameValue());
  const auto wrapper = VQFramingNode::newWithNode(node, testChainGraphOf(node), context);
  const VQParamList records = wrapper->paramData({});
  ASSERT_EQ(records.size(), 3);
  const QVariantMap crop = records[0]->data();
  EXPECT_EQ(records[0]->type(), "rect");
  // The crop's upper bounds are the source's width and height in pixels.
  const QVariantList bounds = crop.value(K::maxValue).toList();
  ASSERT_EQ(bounds.size(), 2);
  EXPECT_NEAR(bounds[0].toDouble(), 1920, 1e-9);
  EXPECT_NEAR(bounds[1].toDouble(), 1080, 1e-9);
  // This is also the order of the four crop components, on which the index and the expected
  // numbers in the other framing tests rely.
  EXPECT_EQ(crop.value(K::labels).toStringList(), (QStringList{"Left", "Bottom", "Right", "Top"}));
  const QVariantMap ratio = records[1]->data();
  EXPECT_EQ(records[1]->value(), "16:9");
  EXPECT_EQ(ratio.value(K::defaultValue), "16:9");
  // The key is missing altogether, which is different from being present and false.
  EXPECT_FALSE(ratio.contains(K::animatable));
  EXPECT_EQ(ratio.value(K::toolTip), "Constrain Crop to 16:9\n(Inspector Only)");
  EXPECT_EQ(records[2]->value(), "No Fit");
  // The clip's own size decides the default ratio.
  EXPECT_EQ(wrapper->paramData({{"width", 1440}, {"height", 1080}})[1]->data().value(K::defaultValue), "4:3");
  // A height of zero can give no ratio, so the default is 16:9, as it is when no size is given.
  EXPECT_EQ(wrapper->paramData({{"width", 1440}, {"height", 0}})[1]->data().value(K::defaultValue), "16:9");
  const vq_rectd source = wrapper->sourceRect(zi_context::create(nullptr, 0, nullptr));
  // The rectangle is centred on zero and its width is twice the aspect ratio: from -1.778 to 1.778
  // for 16:9.
  EXPECT_NEAR(source.x, -16.0 / 9, 1e-12);
  EXPECT_NEAR(source.width, 32.0 / 9, 1e-12);
}

TEST_F(FramingNodeWrapper, CustomRatioToolTipUsesTheCLocale) {
  const auto node = made<zi_framing_node>(zi_framing_node::kClassNameValue());
  // A new framing node keeps its ratio: unlock it first.
  const auto unlocked = VQFramingNode::newWithNode(node, testChainGraphOf(node), context)
                            ->updatedGraph({{K::name, "Aspect Ratio"}, {K::value2, 0}});
  // A tenth off the left and a tenth off the right leave 1536 of 1920 pixels. 1536 / 1080 is
  // 1.422, which matches no named ratio and is shown as 1.42:1.
  QVariantMap insets = event("crop", vector4d(0.1, 0, 0.1, 0));
  insets.insert(K::vectorSize, 4);
  const auto cropped = VQFramingNode::newWithNode(node, unlocked, context)->updatedGraph(insets);
  ASSERT_TRUE(cropped);
  // Builds a new wrapper on each call, so the tool tip is formatted again under the locale in
  // force at that moment.
  const auto ratio = [&] { return VQFramingNode::newWithNode(node, cropped, context)->paramData({})[1]->data(); };
  EXPECT_EQ(ratio().value(K::value).toString(), "Custom");
  EXPECT_EQ(ratio().value(K::toolTip).toString(), "Constrain Crop to 1.42:1\n(Inspector Only)");
  // The same under a locale whose decimal separator is a comma.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  // The machine must have this locale installed. A failed setlocale changes nothing, so leaving
  // the test here leaves nothing to restore.
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  // A default-constructed QLocale is a copy of the current default, taken before it is replaced.
  const QLocale previousDefault;
  // The C library and Qt keep separate locales, so both are switched: number formatting could go
  // through either.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  const QVariantMap german = ratio();
  // Both locales are put back before the expectations run, so that later tests in the process
  // don't inherit them.
  QLocale::setDefault(previousDefault);
  std::setlocale(LC_ALL, previous.c_str());
  EXPECT_EQ(german.value(K::value).toString(), "Custom");
  EXPECT_EQ(german.value(K::toolTip).toString(), "Constrain Crop to 1.42:1\n(Inspector Only)");
}

TEST_F(FramingNodeWrapper, LockedCropKeepsItsRatio) {
  const auto node = made<zi_framing_node>(zi_framing_node::kClassNameValue());
  const auto locked = VQFramingNode::newWithNode(node, testChainGraphOf(node), context)
                          ->updatedGraph({{K::name, "Aspect Ratio"}, {K::value2, 1}});
  ASSERT_TRUE(locked);
  EXPECT_EQ(first(testInputValue(locked, node, "lock_aspect_ratio")), 1);
  // Turning the lock on does not move the crop.
  EXPECT_EQ(all(testInputValue(locked, node, "crop")), (std::vector<double>{0, 0, 0, 0}));
  const auto wrapper = VQFramingNode::newWithNode(node, locked, context);
  QVariantMap left = event("crop", vector4d(0.1, 0, 0, 0));
  left.insert(K::vectorSize, 4);
  // The index names the edge being dragged, here the left one, so the wrapper knows which
  // component leads and which have to follow.
  left.insert(K::vectorIndex, 0);
  const auto moved = wrapper->updatedGraph(left);
  const std::vector<double> crop = all(testInputValue(moved, node, "crop"));
  ASSERT_EQ(crop.size(), 4u);
  // Taking 0.1 off the left leaves 0.9 of the width. To stay at 16:9 the height must also shrink
  // to 0.9, and that 0.1 is shared between bottom and top, 0.05 each. The right edge stays where
  // it was.
  EXPECT_NEAR(crop[0], 0.1, 1e-12);
  EXPECT_NEAR(crop[1], 0.05, 1e-12);
  EXPECT_NEAR(crop[2], 0, 1e-12);
  EXPECT_NEAR(crop[3], 0.05, 1e-12);
  // A reset cuts the crop whether or not the lock is on.
  const auto reset = VQFramingNode::newWithNode(node, moved, context)->updatedGraph(event("crop", 0, K::resetEvent));
  EXPECT_EQ(all(testInputValue(reset, node, "crop")), (std::vector<double>{0, 0, 0, 0}));
  // A crop that is not a 4-vector writes nothing.
  left.insert(K::vectorSize, 2);
  EXPECT_FALSE(wrapper->updatedGraph(left));
  // A fully cropped source has no ratio to keep.
  QVariantMap all4 = event("crop", vector4d(0.5, 0.5, 0.5, 0.5));
  all4.insert(K::vectorSize, 4);
  const auto gone = VQFramingNode::newWithNode(node, testChainGraphOf(node), context)->updatedGraph(all4);
  const auto lockedGone =
      VQFramingNode::newWithNode(node, gone, context)->updatedGraph({{K::name, "Aspect Ratio"}, {K::value2, 1}});
  // Puts back the size of 4 after the check above set it to 2. Otherwise the edit would be refused
  // for its size and not for the missing ratio.
  left.insert(K::vectorSize, 4);
  EXPECT_FALSE(VQFramingNode::newWithNode(node, lockedGone, context)->updatedGraph(left));
}

TEST_F(FramingNodeWrapper, AspectRatioAndFitChoices) {
  const auto node = made<zi_framing_node>(zi_framing_node::kClassNameValue());
  const auto wrapper = VQFramingNode::newWithNode(node, testChainGraphOf(node), context);
  // A square as high as 1080 takes 1080 / 1920 = 0.5625 of the width. The remaining 0.4375 is
  // split evenly, 0.21875 for each side, and the height is left alone.
  const auto square = wrapper->updatedGraph(event("Aspect Ratio", "1:1"));
  const std::vector<double> crop = all(testInputValue(square, node, "crop"));
  EXPECT_NEAR(crop[0], 0.21875, 1e-12);
  EXPECT_NEAR(crop[2], 0.21875, 1e-12);
  EXPECT_NEAR(crop[1], 0, 1e-12);
  EXPECT_EQ(VQFramingNode::newWithNode(node, square, context)->paramData({})[1]->value(), "1:1");
  // "Custom" is shown for a crop that fits no named ratio, but it cannot be chosen: it says
  // nothing about what the crop should be.
  for (const char *refused : {"Custom", "3:4", ""})
    EXPECT_FALSE(wrapper->updatedGraph(event("Aspect Ratio", refused))) << refused;
  // With neither a ratio nor a lock state in the event there is nothing to write.
  EXPECT_FALSE(wrapper->updatedGraph({{K::name, "Aspect Ratio"}}));
  // Unlike the ratio, a fit title that isn't known still gives a graph, with the same 1 as "Fit To
  // Edges".
  for (const char *title : {"Fit To Edges", "Nothing"})
    EXPECT_EQ(first(testInputValue(wrapper->updatedGraph(event("fit", title)), node, "fit")), 1) << title;
  EXPECT_EQ(wrapper->name(), "zi_framing_node");
}

// The three inputs share one record. An edit therefore names a label such as "flip" and not the
// record's own name, "orientation".
TEST_F(OrientationNodeWrapper, OneFramingRecordWhoseLabelsAddressTheInputs) {
  const auto node = made<zi_orientation_node>(zi_orientation_node::kClassNameValue());
  const auto graph = testGraphOf(node);
  const auto wrapper = VQOrientationNode::newWithNode(node, graph, testContext(doc, 10, -4));
  const VQParamList records = wrapper->paramData({});
  ASSERT_EQ(records.size(), 1);
  const QVariantMap &d = records[0]->data();
  EXPECT_EQ(records[0]->name(), "orientation");
  EXPECT_EQ(records[0]->type(), "framing");
  EXPECT_EQ(d.value(K::uiName), "");
  EXPECT_EQ(d.value(K::labels).toStringList(), (QStringList{"rotate", "flip", "flop"}));
  // The encoding describes a struct of four ints, so the components are whole numbers here and not
  // doubles.
  EXPECT_EQ(d.value(K::value).value<VQVector>().encoding(), "{?=iiii}");
  EXPECT_FALSE(d.contains(K::animatable));
  // The 5 comes back as it was sent; the wrapper does not fold it into a smaller range.
  const auto turned = wrapper->updatedGraph(event("rotate", 5));
  EXPECT_EQ(testDoublesOf(VQOrientationNode::newWithNode(node, turned, context)->paramData({})[0]->value()),
            (std::vector<double>{5, 0, 0, 0}));
  const auto flipped = wrapper->updatedGraph(event("Flip", 1));
  EXPECT_EQ(first(testInputValue(flipped, node, "flip")), 1);
  // An event without a value still writes, and stores 0.
  EXPECT_EQ(first(testInputValue(wrapper->updatedGraph({{K::name, "flop"}}), node, "flop")), 0);
  const auto back =
      VQOrientationNode::newWithNode(node, flipped, context)->updatedGraph(event("flip", 1, K::resetEvent));
  // The event carries 1, the value already stored, so only a real reset can give 0.
  EXPECT_EQ(first(testInputValue(back, node, "flip")), 0);
  EXPECT_EQ(first(testInputValue(graph, node, "rotate")), 0);
  EXPECT_FALSE(wrapper->updatedGraph(event("spin", 1)));
  EXPECT_EQ(wrapper->group()->type(), "framing.group");
}

TEST_F(TransitionNodeWrapper, RecordsOfANewTransition) {
  const auto node = made<zi_transition>(zi_transition::kClassNameValue());
  QVariantMap edges = context;
  // The edges decide which kinds are offered: with 3 there are four, and without the key, as in
  // the last check, only "Cross Dissolve".
  edges.insert("clipEdges", 3);
  const VQParamList records = VQTransitionNode::newWithNode(node, testGraphOf(node), edges)->paramData({});
  ASSERT_EQ(records.size(), 4);
  EXPECT_EQ(records[0]->value(), "Cross Dissolve");
  EXPECT_EQ(records[0]->data().value(K::valueOptions).toStringList().size(), 4);
  EXPECT_EQ(records[1]->value(), "Constant");
  EXPECT_EQ(testDoublesOf(records[2]->value()), (std::vector<double>{50, 0, 0, 0}));
  EXPECT_EQ(records[2]->data().value(K::unit), "1%");
  // The colour record carries a second control: name2 is the input that this control edits and
  // value2 its present state.
  EXPECT_EQ(records[3]->data().value(K::name2), "color-active");
  EXPECT_EQ(records[3]->data().value(K::value2), 1);
  for (const VQParamPtr &r : records)
    EXPECT_EQ(r->parentName(), "zi_transition");
  const VQParamList oneSided = VQTransitionNode::newWithNode(node, testGraphOf(node), context)->paramData({});
  EXPECT_EQ(oneSided[0]->data().value(K::valueOptions).toStringList(), QStringList{"Cross Dissolve"});
}

TEST_F(TransitionNodeWrapper, EditsAndUnknownStoredKinds) {
  const auto node = made<zi_transition>(zi_transition::kClassNameValue());
  const auto graph = testGraphOf(node);
  // This context has no "clipEdges" and so lists only "Cross Dissolve", yet "Fade In" is accepted
  // below: the listed options do not limit what an edit may store.
  const auto wrapper = VQTransitionNode::newWithNode(node, graph, context);
  // Each case sends one change and reads one input back. Titles are stored as numbers, with 0 for
  // an unknown speed. A curve sent as text or without a value stores 0, any non-zero
  // "color-active" becomes 1, and a transition type sent as a number is refused.
  struct Case {
    QVariantMap change;
    const char *input;
    double expected; // NaN: no graph
  } cases[] = {
      {event("transition-type", "Fade In"), "transition-type", 2},
      {event("speed", "Ease In, Ease Out"), "speed", 3},
      {event("speed", "Wobble"), "speed", 0},
      {event("curve", "70"), "curve", 0},
      {event("color-active", 2), "color-active", 1},
      {event("color-active", 0), "color-active", 0},
      {event("transition-type", 2), "transition-type", qQNaN()},
      {{{K::name, "curve"}}, "curve", 0},
  };
  for (const Case &c : cases) {
    const auto edited = wrapper->updatedGraph(c.change);
    // NaN marks a refusal and has to be found with isnan, since it does not compare equal even to
    // itself.
    if (std::isnan(c.expected)) {
      EXPECT_FALSE(edited) << c.input;
      continue;
    }
    ASSERT_TRUE(edited) << c.input;
    EXPECT_EQ(first(testInputValue(edited, node, c.input)), c.expected) << c.input;
  }
  QVariantMap colour = event("color", vector4d(1, 0.5, 0, 1));
  // Only the first two of the four components are stored; a size of 5 is refused further down.
  colour.insert(K::vectorSize, 2);
  EXPECT_EQ(all(testInputValue(wrapper->updatedGraph(colour), node, "color")), (std::vector<double>{1, 0.5}));
  colour.insert(K::vectorSize, 5);
  EXPECT_FALSE(wrapper->updatedGraph(colour));
  const auto reset = wrapper->updatedGraph(event("curve", "x", K::resetEvent));
  // Back to the default of 50. A plain edit with text would have stored 0, so this shows that a
  // reset does not read the value.
  EXPECT_EQ(first(testInputValue(reset, node, "curve")), 50);

  // A stored kind past the table shows "Unknown".
  const auto odd = VQNode::updateGraph(graph, node, zi_transition::kTransitionTypeKey(), int32Value(7), nullptr);
  const auto records = VQTransitionNode::newWithNode(node, odd, context)->paramData({});
  EXPECT_EQ(records[0]->value(), "Unknown");
  EXPECT_EQ(records[0]->data().value(K::valueOptions).toStringList(), QStringList{"Unknown"});
}

// Two queues list the records of seven wrappers while this thread keeps replacing the document's
// assets, settings and library. The listings must neither crash nor come up short.
TEST_F(TransitionNodeWrapper, QueuesListWhileTheMainThreadInstallsLibraries) {
  const auto colour = made<zi_color_node>(zi_color_node::kClassNameValue());
  const auto xform = made<zi_xform_node>(zi_xform_node::kClassNameValue());
  const auto framing = made<zi_framing_node>(zi_framing_node::kClassNameValue());
  const auto orientation = made<zi_orientation_node>(zi_orientation_node::kClassNameValue());
  const auto transition = made<zi_transition>(zi_transition::kClassNameValue());
  const auto title = made<zi_text_generator>(zi_text_generator::kClassNameValue());
  // Both queues read this one graph; nothing edits it during the test.
  const auto animated = testLinked(testGraphOf(colour), colour, "tint", testAnimatedPin("tint", {{0, 0}, {5, 1}}));
  // Counted once before any thread starts, as the reference for the total at the end.
  const int titleRecords = int(VQTextNode::newWithNode(title, testGraphOf(title), testContext(doc))->paramData({}).size());
  ASSERT_GT(titleRecords, 10);
  // Atomic because both queues add to it at the same time.
  std::atomic<int> listed{0};
  const auto listAll = [&] {
    for (int i = 0; i < 40; ++i) {
      // The time runs from 0 to 3.9, within the keys at 0 and 5 of the animated tint, so
      // successive passes read different times.
      const QVariantMap ctx = testContext(doc, i * 0.1);
      listed += int(VQColorNode::newWithNode(colour, animated, ctx)->paramData({}).size());
      listed += int(VQNode::newWithNode(colour, animated, ctx)->paramData({}).size());
      listed += int(VQXformNode::newWithNode(xform, testGraphOf(xform), ctx)->paramData({}).size());
      listed += int(VQFramingNode::newWithNode(framing, testChainGraphOf(framing), ctx)->paramData({}).size());
      listed += int(VQOrientationNode::newWithNode(orientation, testGraphOf(orientation), ctx)->paramData({}).size());
      listed += int(VQTransitionNode::newWithNode(transition, testGraphOf(transition), ctx)->paramData({}).size());
      listed += int(VQTextNode::newWithNode(title, testGraphOf(title), ctx)->paramData({}).size());
    }
  };
  VQOperationQueue docQueue(QStringLiteral("Doc Inspector Updates"), 1);
  VQOperationQueue inspectorQueue(QStringLiteral("Inspector Updates"), 1);
  docQueue.addOperation(listAll);
  inspectorQueue.addOperation(listAll);
  // The document installs a new library for each asset change, as an edit does.
  const vq_sptr<zi_array> assets = doc->story()->library()->base()->_assets();
  ASSERT_TRUE(assets && assets->_count() > 0);
  const vq_sptr<zi_asset> asset = vq_query<zi_asset>(assets->_element(0));
  // Same handle and object as the original with only the name changed, so the update replaces that
  // asset.
  const vq_sptr<zi_asset> renamed = zi_asset::create(
      asset->_handle(), asset->_meta()->_merge(vq_dict_of({{zi_string::create("name"), zi_string::create("Renamed")}})),
      asset->_object());
  // The loop alternates between these two, so each update differs from the one before it.
  const QVariant versions[] = {VQVariantFromObject(VQObject::newWithObject(renamed)),
                               VQVariantFromObject(VQObject::newWithObject(asset))};
  // Keeps the first library alive. Its address can then not be reused, which makes the pointer
  // comparison after the loop meaningful.
  const vq_sptr<zi_library> before = doc->story()->library()->base();
  // Settings changes and undo (a whole new library object) happen meanwhile too.
  QVariantMap settings = doc->projectSettings()->dict();
  const QString formats[] = {QStringLiteral("Large (720p - HD)"), QStringLiteral("Medium (480p - SD)")};
  for (int i = 0; i < 200; ++i) {
    doc->updateAssets({{"VQObject", versions[i % 2]}, {"undo", false}, {"title", QStringLiteral("Asset changed")}});
    settings.insert(kVQProjectVideoFormat, formats[i % 2]);
    doc->setProjectSettings(VQProjectSettings::initWithSettings(settings));
    // Every tenth round, 20 times in all, replaces the library object itself and not just its
    // contents.
    if (i % 10 == 0)
      doc->story()->setLibrary(VQLibrary::libraryWithLibrary(doc->story()->library()->base(), doc->sharedStory()));
  }
  EXPECT_NE(doc->story()->library()->base().get(), before.get());
  // Both queues must be done before the count is read, and the operations use this function's
  // locals by reference.
  docQueue.waitUntilAllOperationsAreFinished();
  inspectorQueue.waitUntilAllOperationsAreFinished();
  // One pass lists 6 + 6 + 4 + 3 + 1 + 4 = 24 records plus those of the title, and two queues make
  // 40 passes each. A single listing cut short would change the sum.
  EXPECT_EQ(listed.load(), 2 * 40 * (6 + 6 + 4 + 3 + 1 + 4 + titleRecords));
}
