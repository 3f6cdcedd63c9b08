// Where a clip view puts a channel's curve, its handles and the value label,
// what a click there finds, and the names of channels and plot points.

#include "clip_view/VQCurveLayout.h"
#include "clip_view/VQSegmentViewController.h"

#include "vqbase/vq_dict_builder.h"

#include <gtest/gtest.h>

namespace {

// A UI rectangle 200 × 100 points at the origin: v lies at 100 − (5 + 70 v).
const QRectF kUi(0, 0, 200, 100);

VQCurveInfo curveOf(int length, int vectorSize, std::vector<double> points) {
  VQCurveInfo info;
  info.length = length;
  info.vectorSize = vectorSize;
  info.points = std::move(points);
  return info;
}

VQKeyframeHandle key(int index, int vectorSize, double x, double y) {
  VQKeyframeHandle k;
  k.index = index;
  k.vectorSize = vectorSize;
  k.x = x;
  k.y = y;
  return k;
}

} // namespace

TEST(ClipViewCurveLayout, SamplesHandlesAndRangeLinesLieWhereTheValuesSay) {
  // No length and no components: one component of one sample.
  VQCurveLayout one = VQLayoutCurve(curveOf(0, 0, {0.5}), kUi);
  ASSERT_EQ(one.channelCurves.size(), 1u);
  EXPECT_EQ(one.channelCurves[0].elementCount(), 1);
  EXPECT_DOUBLE_EQ(one.channelCurves[0].elementAt(0).y, 60);

  // Two samples: the second at the full width.
  VQCurveLayout two = VQLayoutCurve(curveOf(2, 1, {0, 1}), kUi);
  EXPECT_EQ(two.channelCurves[0].elementAt(1).x, 200);
  EXPECT_DOUBLE_EQ(two.channelCurves[0].elementAt(1).y, 25);

  // Four samples of a pair: step W / 4, component-minor points.
  VQCurveLayout pair = VQLayoutCurve(curveOf(4, 2, {0, 1, 0, 1, 0, 1, 1, 0}), kUi);
  ASSERT_EQ(pair.channelCurves.size(), 2u);
  EXPECT_DOUBLE_EQ(pair.channelCurves[0].elementAt(3).x, 150);
  EXPECT_DOUBLE_EQ(pair.channelCurves[0].elementAt(3).y, 25);
  EXPECT_DOUBLE_EQ(pair.channelCurves[1].elementAt(3).y, 95);

  // A static pair: handles half a width in at the first sample's height.
  VQCurveInfo level = curveOf(2, 2, {0.5, 0, 0.5, 0});
  level.isStatic = true;
  level.handles = {key(0, 2, 0, 0.5), key(1, 2, 0, 0)};
  level.rangeInfo = VQCurveRange{-2, 2, 0.25, 0.75};
  VQCurveLayout still = VQLayoutCurve(level, QRectF(30, 0, 200, 100));
  ASSERT_EQ(still.handles.size(), 2u);
  EXPECT_EQ(still.handles[0].rect, QRectF(96, 56, 8, 8)); // W/2 − 4, without the UI origin
  EXPECT_EQ(still.handles[1].rect, QRectF(96, 91, 8, 8));
  EXPECT_EQ(still.minString, "-2");
  EXPECT_EQ(still.maxString, "2");
  EXPECT_EQ(*still.minLine, QLineF(30, 77.5, 230, 77.5));

  // Keyframes at their fractions; a story arc keeps 4 points each side.
  VQCurveInfo arc = curveOf(10, 1, std::vector<double>(10, 0.5));
  arc.isArc = true;
  arc.handles = {key(0, 1, 0, 0), key(1, 1, 0.5, 1)};
  VQCurveLayout arcLayout = VQLayoutCurve(arc, kUi);
  EXPECT_EQ(arcLayout.handles[1].rect, QRectF(96, 21, 8, 8));
  EXPECT_EQ(arcLayout.handles[0].rect.center(), QPointF(4, 95));
  EXPECT_FALSE(arcLayout.arcStroke.isEmpty());
  EXPECT_EQ(arcLayout.arcStroke.currentPosition(), QPointF(196, 25));
}

TEST(ClipViewCurveLayout, AClickFindsTheNearestComponentWithinItsTolerance) {
  // Four samples of a pair, 50 points apart: a click at x 60 reads sample 1.
  auto at = [](double height) { return (100 - height - 5) / 70; }; // the value drawn at a height
  VQCurveInfo info = curveOf(4, 2, {0, 0, at(58.5), at(59), 0, 0, 0, 0});
  VQCurveLayout l = VQLayoutCurve(info, kUi);
  std::vector<int> within;
  EXPECT_EQ(VQCurveNearestToPoint(info, l, QPointF(60, 60), &within), 1);
  EXPECT_EQ(within, (std::vector<int>{0, 1}));
  // Equal distances: the lower component.
  info.points = {0, 0, at(59), at(61), 0, 0, 0, 0};
  EXPECT_EQ(VQCurveNearestToPoint(info, l, QPointF(60, 60), &within), 0);
  // Tolerance: 2 points for pairs, 4 for a single component.
  info.points = {0, 0, at(57), at(63), 0, 0, 0, 0};
  EXPECT_EQ(VQCurveNearestToPoint(info, l, QPointF(60, 60), &within), -1);
  EXPECT_TRUE(within.empty());
  VQCurveInfo single = curveOf(4, 1, {0, at(57), 0, 0});
  EXPECT_EQ(VQCurveNearestToPoint(single, VQLayoutCurve(single, kUi), QPointF(60, 60)), 0);
  // Outside the sampled width, or too few samples, nothing.
  EXPECT_EQ(VQCurveNearestToPoint(single, VQLayoutCurve(single, kUi), QPointF(-60, 60)), -1);
  EXPECT_EQ(VQCurveNearestToPoint(curveOf(1, 1, {0.5}), VQLayoutCurve(curveOf(1, 1, {0.5}), kUi), QPointF(0, 60)), -1);
  // A key is hit strictly within 2 points.
  EXPECT_TRUE(VQPointOnKeyPoint(l, QPointF(101.9, 60), 0.5, at(60)));
  EXPECT_FALSE(VQPointOnKeyPoint(l, QPointF(102, 60), 0.5, at(60)));
}

TEST(ClipViewCurveLayout, ValueLabelsStayInsideTheClip) {
  const QRectF ui(0, 0, 300, 200);
  const QRectF handle(100, 100, 8, 8);
  struct Case {
    const char *what;
    QSizeF text;
    QRectF handle;
    bool up;
    QRectF want;
  } cases[] = {
      {"above, right of the handle", {50, 20}, handle, true, {116, 78, 50, 20}},
      {"below", {50, 20}, handle, false, {116, 110, 50, 20}},
      {"near the right edge", {100, 20}, QRectF(250, 100, 8, 8), true, {198, 78, 100, 20}},
      {"under the title bar", {50, 20}, QRectF(100, 10, 8, 8), true, {116, 24, 50, 20}},
      {"near the bottom, which wins", {50, 190}, QRectF(100, 150, 8, 8), false, {116, 8, 50, 190}},
      {"wide text wraps at 250", {600, 20}, QRectF(0, 100, 8, 8), true, {16, 48, 250, 50}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(VQKeyLabelRect(c.text, 20, c.handle, c.up, ui), c.want) << c.what;
}

TEST(ClipViewCurveLayout, ChannelAndPlotPointNames) {
  const QStringList names{"Opacity", "Scale X", "Red", "Bottom Right", "Left & Right", ""};
  const char *letters[] = {"A", "X", "R", "R", "L", ""};
  for (int i = 0; i < names.size(); ++i)
    EXPECT_EQ(VQChannelAbbreviation(names, i), letters[i]) << names[i].toStdString();
  EXPECT_EQ(VQChannelAbbreviation(names, 9), "");
  EXPECT_EQ(VQPlotPointTypeForString("CLIMAX: the fall"), 2);
  EXPECT_EQ(VQPlotPointTypeForString("climax"), 0);
  EXPECT_EQ(VQPlotPointTypeForString(QString()), 0);
  EXPECT_EQ(VQPlotPointName(3), "RESOLUTION");
  struct Prefix {
    const char *notes;
    int type;
    const char *want;
  } prefixes[] = {
      {"CONFLICT: the CONFLICT grows", 2, "CLIMAX: the CONFLICT grows"},
      {"Opening", 2, "Opening"},
      {"SETUP", 0, "SETUP"},
      {"RESOLUTION at last", 0, "SETUP at last"},
  };
  for (const Prefix &p : prefixes)
    EXPECT_EQ(VQSegmentViewController::modifyPrefix(p.notes, p.type), p.want) << p.notes;
}

TEST(ClipViewCurveLayout, KeyframeNumbersAndValueComponents) {
  VQKeyframeHandle k = key(7, 3, 0, 0);
  EXPECT_EQ(VQKeyframeIndexOfHandle(&k), 2);
  EXPECT_EQ(VQKeyframeIndexOfHandle(nullptr), -1);
  const vq_sptr<zi_value> triple = vq_value_of<double>({1, 2, 3});
  const vq_sptr<zi_value> set = VQValueWithComponent(triple, 1, 9);
  ASSERT_EQ(set->_count(), 3u);
  EXPECT_EQ(set->element_as<double>(1), 9);
  EXPECT_EQ(set->element_as<double>(2), 3);
  EXPECT_EQ(VQValueWithComponent(triple, 5, 9)->element_as<double>(0), 1); // out of range: unchanged copy
  EXPECT_EQ(VQValueWithComponent(nullptr, 0, 4)->_count(), 1u);
  EXPECT_EQ(VQValueWithComponent(vq_value_of<double>({1, 2, 3, 4, 5}), 0, 4)->_count(), 1u);
}
