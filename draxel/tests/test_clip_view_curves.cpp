// The curve of one animation channel over a segment: static and keyframed
// channels, ranges declared or not, handle records, labels and display units.

#include "timeline_model_fixtures.h"

#include "clip_view/VQAnimationCurve.h"

#include "vqbase/vq_dict_builder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace tmfix;

// Timeline [10, 14) showing graph times [1, 5).
VQCurveSource sourceFor(const vq_sptr<zi_pin> &pin, int samples = 9) {
  // Both spans last 4 s, so graph time g lies at timeline time 10 + (g − 1): graph time 3 falls on
  // 12.
  VQCurveSource s;
  s.pin = pin;
  s.segment = segment(10, 14, 1, 5, {}, clip(zi_handle::create(), 0, 20));
  s.library = library({});
  s.bgn = 10;
  s.end = 14;
  s.curveLength = samples;
  // Rounds to steps of 1/25 s: 0.05 gives round(1.25) = 1 and so 0.04.
  s.nearestTime = [](double t) { return std::round(t * 25) / 25; };
  return s;
}

vq_sptr<zi_value> pair(double a, double b) { return vq_value_of<double>({a, b}); }

vq_sptr<zi_keyframe> key(double t, const vq_sptr<zi_value> &v, int interp, const char *notes = "") {
  return zi_keyframe::create(t, v, interp, zi_string::create(notes));
}

} // namespace

TEST(ClipViewCurveData, AStaticPairIsALevelLineWithSquareHandles) {
  VQAnimationCurve curve;
  auto info = curve.curveForPin(sourceFor(zi_vpin::create(str("translation"), pair(0.5, 0.25))));
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->isStatic);
  // Nine samples were asked for, but a static channel needs only the two ends of its line.
  EXPECT_EQ(info->length, 2);
  EXPECT_EQ(info->vectorSize, 2);
  // The components of one sample lie side by side: (0.5 + 1) / 2 = 0.75 and (0.25 + 1) / 2 =
  // 0.625, then the same again for the second sample.
  const std::vector<double> want{0.75, 0.625, 0.75, 0.625}; // in the band -1 .. 1
  ASSERT_EQ(info->points.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_DOUBLE_EQ(info->points[i], want[i]);
  ASSERT_EQ(info->handles.size(), 2u);
  EXPECT_EQ(info->handles[1].index, 1);
  EXPECT_EQ(info->handles[1].keyCount, 1);
  EXPECT_DOUBLE_EQ(info->handles[0].uiValue, 270); // half of 1080 pixels per unit
  EXPECT_DOUBLE_EQ(info->handles[1].uiValue, 135);
  EXPECT_FALSE(info->rangeInfo);
  // The handles of a static channel do not count as keyframes.
  EXPECT_TRUE(curve.keyFrames().empty());
  EXPECT_EQ(info->curveNames, QStringList({"Translation X", "Translation Y"}));
}

TEST(ClipViewCurveData, RangesWidenToTheDeclaredOrTheUnitBand) {
  // With nothing declared, the band −1 to 1 grows to take in the value. A declared range replaces
  // that band and is widened in the same way: −4 against −2 to 2 gives −4 to 2, which puts the
  // declared −2 at (−2 + 4) / 6. The range 5 to 5 has no height, so it opens by half a unit on
  // each side and both its lines fall at 0.5.
  struct Case {
    double value;
    std::vector<double> declared;
    double min, max;
    bool hasRange;
    double minY, maxY;
  } cases[] = {
      {0.25, {}, -1, 1, false, 0, 0},
      {0.5, {0, 1}, 0, 1, true, 0, 1},
      {5, {5, 5}, 4.5, 5.5, true, 0.5, 0.5},
      {3, {0, 0}, -1, 3, false, 0, 0}, // (0, 0) declares nothing
      {-4, {-2, 2}, -4, 2, true, 2.0 / 6, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    // An empty list becomes a null range, a different input from the row that passes two zeros,
    // though both count as undeclared.
    vq_sptr<zi_value> range =
        c.declared.empty() ? nullptr : zi_value::create(vq_type_float64, c.declared.data(), c.declared.size());
    VQAnimationCurve curve;
    auto info = curve.curveForPin(sourceFor(zi_vpin::create(str("opacity"), vq_value_of<double>({c.value}), range)));
    ASSERT_TRUE(info);
    EXPECT_DOUBLE_EQ(curve.minValue(), c.min);
    EXPECT_DOUBLE_EQ(curve.maxValue(), c.max);
    // Has to stop on a mismatch, as the range is dereferenced below.
    ASSERT_EQ(bool(info->rangeInfo), c.hasRange);
    if (c.hasRange) {
      EXPECT_DOUBLE_EQ(info->rangeInfo->minY, c.minY);
      EXPECT_DOUBLE_EQ(info->rangeInfo->maxY, c.maxY);
    }
  }
}

TEST(ClipViewCurveData, KeyframedPairsGiveOneHandlePerComponent) {
  // Graph times 0, 3 and 5: before the segment, in its middle, at its end.
  const auto keys = vq_array_of({key(0, pair(0, 1), 1, "first"), key(3, pair(2, -1), 0), key(5, pair(1, 0), 2)});
  const auto pin = zi_animpin::create(str("pivot"), keys, nullptr);
  VQAnimationCurve curve;
  auto info = curve.curveForPin(sourceFor(pin, 9));
  ASSERT_TRUE(info);
  EXPECT_FALSE(info->isStatic);
  EXPECT_EQ(info->length, 9);
  EXPECT_EQ(info->points.size(), 18u);
  ASSERT_EQ(info->handles.size(), 6u);
  // Fractions of the 4 s span: (0 − 1) / 4, (3 − 1) / 4 and (5 − 1) / 4. A key before the segment
  // keeps its handle, with a negative x.
  const double xs[] = {-0.25, 0.5, 1.0};
  for (int i = 0; i < 6; ++i) {
    const VQKeyframeHandle &h = info->handles[size_t(i)];
    EXPECT_EQ(h.index, i);
    EXPECT_EQ(h.keyCount, 3);
    // The index runs through the components of each key in turn, so dividing by the vector size
    // gives the key: handle 5 of a pair belongs to key 2.
    EXPECT_EQ(h.index / h.vectorSize, i / 2);
    EXPECT_DOUBLE_EQ(h.x, xs[i / 2]);
    // The limits belong to the curve object and come from its latest curveForPin call, so they are
    // read before the curve is asked again.
    EXPECT_DOUBLE_EQ(h.y, (h.value - curve.minValue()) / (curve.maxValue() - curve.minValue()));
  }
  EXPECT_DOUBLE_EQ(info->handles[2].time, 12); // 10 + (3 - 1)
  EXPECT_EQ(info->handles[0].notes, "first");
  EXPECT_EQ(info->handles[2].interpMode, 0);
  // Counted per component like the handles: three keys of two components make six.
  EXPECT_EQ(curve.keyFrames().size(), 6u);
  // Every normalised sample lies within the range.
  for (double p : info->points)
    EXPECT_TRUE(p >= 0 && p <= 1) << p;
  // Two samples at least, whatever the width.
  EXPECT_EQ(curve.curveForPin(sourceFor(pin, 0))->length, 2);
}

TEST(ClipViewCurveData, LabelsAndDisplayUnits) {
  // The component count picks the set of suffixes. The name left_right gives bare sides without a
  // prefix, and a single component keeps its name as it is, without a capital.
  struct Labels {
    const char *name;
    int count;
    QStringList want;
  } labels[] = {
      {"translation", 2, {"Translation X", "Translation Y"}},
      {"crop", 4, {"Crop Left", "Crop Bottom", "Crop Right", "Crop Top"}},
      {"tint", 4, {"Tint Red", "Tint Green", "Tint Blue", "Tint Opacity"}},
      {"left_right", 2, {"Left", "Right"}},
      {"rotation", 1, {"rotation"}},
  };
  for (const Labels &l : labels)
    EXPECT_EQ(VQCurveNames(l.name, l.count), l.want) << l.name;
  // Angles turn from radians to degrees, positions scale by half of the 1080 passed in (0.5 × 540
  // = 270), and left_right becomes a percentage. Other names, the empty one included, leave the
  // value alone.
  struct Units {
    const char *name;
    double value, want;
  } units[] = {{"rotation", M_PI / 2, 90}, {"translation", 0.5, 270}, {"text box", 1, 540},
               {"left_right", 0.25, 25}, {"opacity", 0.5, 0.5},    {"", 3, 3}};
  for (const Units &u : units)
    EXPECT_NEAR(VQUiValue(u.value, u.name, 1080), u.want, 1e-9) << u.name;
  // A single component answers for any index, so 3 still reads 7. A pair read past its end, a
  // value of five components and a null value all give 0.
  EXPECT_DOUBLE_EQ(VQValueComponent(vq_value_of<double>({7}), 3), 7);
  EXPECT_DOUBLE_EQ(VQValueComponent(pair(1, 2), 2), 0);
  EXPECT_DOUBLE_EQ(VQValueComponent(vq_value_of<double>({1, 2, 3, 4, 5}), 0), 0);
  EXPECT_DOUBLE_EQ(VQValueComponent(nullptr, 0), 0);
}

TEST(ClipViewCurveData, MissingPartsGiveNoCurve) {
  VQAnimationCurve curve;
  EXPECT_FALSE(curve.curveForPin(sourceFor(nullptr)));
  VQCurveSource noLibrary = sourceFor(zi_vpin::create(str("opacity"), vq_value_of<double>({1})));
  // Only the library is taken from an otherwise complete source, so the empty result can have no
  // other cause.
  noLibrary.library = nullptr;
  EXPECT_FALSE(curve.curveForPin(noLibrary));
}
