// Parameter records and their builders, the pin wrapper's value and keyframe
// reads, the channel menu item, and the wrappers' title tables.

#include "node_test_support.h"

#include "nodes/VQNameTables.h"
#include "nodes/VQPin.h"

#include "document/VQProjectSettings.h"

#include <gtest/gtest.h>

namespace K = VQParamKey;

namespace {
// A context that carries nothing but a time, enough for reading pins that need no graph.
vq_sptr<zi_context> at(double time) { return zi_context::create(nullptr, time, nullptr); }

// With no range given, the pin is created without one rather than with an empty one, which is what
// lets the builders fall back to their own bounds. A range is passed as minimum, then maximum.
VQPinPtr constantPin(double value, std::initializer_list<double> range = {}) {
  const auto pin = range.size() ? zi_vpin::create(zi_string::create("amount"), testDoubles({value}), testDoubles(range))
                                : zi_vpin::create(zi_string::create("amount"), testDoubles({value}));
  return VQPin::newWithPin(pin);
}

// Key number i sits at time i + 1, counting from 0, with ten times that time as its value. The
// tests below rely on this to work out expected times and values.
VQPinPtr keyedPin() { return VQPin::newWithPin(testAnimatedPin("gain", {{1.0, 10}, {2.0, 20}, {3.0, 30}})); }
} // namespace

TEST(ParamRecords, TextBuildersNameTheLabelWhenItIsEmpty) {
  // Each row is built with an empty label, so the label shown must come from the name, "title".
  // The read-only builder differs from the plain one only in its editable flag.
  struct Case {
    VQParamPtr param;
    const char *type;
    bool editable;
  } cases[] = {
      {stringParam("title", "A", true, ""), "string", true},
      {readOnlyStringParam("title", "A", ""), "string", false},
      {fancyStringParam("title", "A", false, ""), "fancy-string", false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.param->data().value(K::uiName), "title");
    EXPECT_EQ(c.param->type(), c.type);
    EXPECT_EQ(c.param->data().value(K::editable).toBool(), c.editable);
  }
  EXPECT_EQ(typedParam("title", "A", "rating", "")->data().value(K::uiName), "title");
  EXPECT_EQ(typedParam("title", "A", "rating", "Title")->data().value(K::uiName), "Title");
  EXPECT_EQ(VQParam::paramWithName("Color", 1)->type(), "color");
  auto param = VQParam::paramWithName("Color", 1);
  // An invalid variant removes the value entry altogether instead of storing an empty one.
  param->setValue(QVariant());
  EXPECT_FALSE(param->data().contains(K::value));
  EXPECT_TRUE(param->children().isEmpty());
}

TEST(ParamRecords, VectorValuesKeepTheirSizeAndElementType) {
  // The size says how many components to take from the value; the result has four in any case,
  // with zeros after those taken. A plain number counts as a single component. Sizes 0 and 5 lie
  // outside the usable 1 to 4 and give all zeros, even though a value was passed.
  struct Case {
    QVariant value;
    int size;
    std::vector<double> expected;
  } cases[] = {
      {2.5, 1, {2.5, 0, 0, 0}},
      {VQVector('d', {1, 2}).toVariant(), 2, {1, 2, 0, 0}},
      {VQVector('i', {1, 2, 3}).toVariant(), 3, {1, 2, 3, 0}},
      {VQVector('f', {1, 2, 3, 4}).toVariant(), 4, {1, 2, 3, 4}},
      {VQVector('d', {1, 2}).toVariant(), 4, {1, 2, 0, 0}}, // missing components read 0
      {VQVector('d', {1, 2}).toVariant(), 0, {0, 0, 0, 0}},
      {2.5, 5, {0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    const QVariant v = vector4dValue(c.value, c.size);
    // The encoding names a structure of four doubles, so integer and float input is converted and
    // does not keep its own element type.
    EXPECT_EQ(v.value<VQVector>().encoding(), "{?=dddd}");
    EXPECT_EQ(testDoublesOf(v), c.expected);
  }
  // Conversion to integers cuts off the fraction: 7.9 becomes 7, not 8.
  const QVariant i = vector4iValue(7.9, 1);
  EXPECT_EQ(i.value<VQVector>().encoding(), "{?=iiii}");
  EXPECT_EQ(testDoublesOf(i), (std::vector<double>{7, 0, 0, 0}));
}

TEST(ParamRecords, PinBuildersReadNameValueAndKeyframe) {
  const VQPinPtr keyed = keyedPin();
  // Name and value come from the pin, not from the arguments: "gain" rather than "Gain", and 20,
  // the key's value at time 2. The key at time 1 is what makes hasPrev true.
  auto slider = sliderParam(keyed, at(2.0), "Gain", 0, 100, 50, "percent", true);
  EXPECT_EQ(slider->name(), "gain");
  EXPECT_DOUBLE_EQ(slider->value().toDouble(), 20);
  // The type of the step matters as well as its value: a slider stores a double, the dial below an
  // integer.
  EXPECT_EQ(slider->data().value(K::step).metaType().id(), QMetaType::Double);
  EXPECT_TRUE(slider->data().value(K::keyFrame).toMap().value("hasPrev").toBool());
  // Without a pin the label serves as the name too, the value is 0, and no keyframe entry is
  // written, which differs from an entry that says there are no keys.
  auto bare = sliderParam(nullptr, nullptr, "Volume", 0, 1, 0, "", true);
  EXPECT_EQ(bare->name(), "Volume");
  EXPECT_EQ(bare->value(), 0);
  EXPECT_FALSE(bare->data().contains(K::keyFrame));

  // Dial bounds from the pin's range, else -2 and 2; "step" the integer 1.
  auto ranged = colourDialParam(constantPin(5000, {1000, 9000}), at(0), "Temperature", "°K", QImage(), 5000);
  EXPECT_EQ(ranged->data().value(K::minValue), 1000.0);
  EXPECT_EQ(ranged->data().value(K::maxValue), 9000.0);
  EXPECT_EQ(ranged->data().value(K::step).metaType().id(), QMetaType::Int);
  // A wrapper can be made from a dictionary alone, with no engine pin behind it. This one has no
  // range, so the dial takes its default bounds.
  const auto unranged = VQPin::initWithPin(nullptr, {{"name", "tint"}, {"value", 0.0}});
  auto dial = colourDialParam(unranged, at(0), "Tint", "Gain", QImage(), 0);
  EXPECT_EQ(dial->data().value(K::minValue), -2.0);
  EXPECT_EQ(dial->data().value(K::maxValue), 2.0);

  // Only the middle pin is given. The names of the other two are present but empty, while the
  // slider's own entries are left out completely, so readers have to test for them.
  auto colour = colourCheckboxSliderParam(nullptr, constantPin(1), nullptr, at(0), "Fill", "None");
  EXPECT_EQ(colour->data().value(K::name2), "");
  EXPECT_EQ(colour->data().value(K::name3), "");
  for (const QString &absent : {K::labels, K::minValue, K::maxValue, K::step, K::value2})
    EXPECT_FALSE(colour->data().contains(absent)) << absent.toStdString();
  auto full = colourCheckboxSliderParam(constantPin(1), constantPin(2), constantPin(3), at(0), "Fill", "Amount");
  EXPECT_EQ(full->data().value(K::labels).toStringList(), QStringList{"Amount"});
  EXPECT_EQ(full->data().value(K::maxValue), 100);

  auto rect = rectParam(constantPin(1), at(0), "Crop", vector4d(0, 0, 0, 0));
  EXPECT_EQ(rect->data().value(K::vectorSize), 4);
  EXPECT_EQ(rect->type(), "rect");
  // A scale of 0 is not stored.
  EXPECT_FALSE(vector4iParam(constantPin(1), at(0), "Size", 1, 0)->data().contains(K::scale));
}

TEST(ParamRecords, FixedBuildersSetTheirRows) {
  // The record is named by the number passed last, as text, since the title is only for show. The
  // 70 ends up as the default value.
  auto point = plotPointParam("Climax", 70, "Peak", QStringList{"a"}, 3);
  EXPECT_EQ(point->name(), "3");
  EXPECT_EQ(point->data().value(K::defaultValue), 70);
  EXPECT_EQ(point->data().value(K::unit), "percent");
  EXPECT_EQ(point->data().value(K::step), 1);

  // The expected list is built from the project settings, so adding a rate there does not break
  // this check. The last argument decides whether "Custom" follows the rates.
  const QStringList rates = VQProjectSettings::videoFrameRateStrings();
  EXPECT_EQ(frameRateParam("rate", "24", true, true)->data().value(K::valueOptions).toStringList(),
            rates + QStringList{"Custom"});
  auto plain = frameRateParam("rate", "24", true, false);
  EXPECT_EQ(plain->data().value(K::valueOptions).toStringList(), rates);
  EXPECT_EQ(plain->data().value(K::uiName), "Frame Rate");

  // Both group builders write the two flags out as false instead of omitting them, and a group's
  // own value is true.
  const QVariantMap noHiding{{"hideActive", false}, {"hideReset", false}};
  for (const VQParamPtr &group : {groupParam("G", "transform.group", "vertical"), gridGroupParam("Color", 2, 3)}) {
    EXPECT_EQ(group->value(), true);
    EXPECT_EQ(group->data().value(K::groupInfo).toMap(), noHiding);
  }
  EXPECT_EQ(staticVector4dParam("v", 2.0, "V", 1, 0)->data().value(K::minValue), -1000000);
}

TEST(PinReads, ConstantPinsHaveOneValueAndNoKeys) {
  const VQPinPtr pin = constantPin(0.5, {0, 1});
  // Two different times show that the time has no influence on a constant pin.
  for (double t : {0.0, 7.0}) {
    EXPECT_EQ(pin->valueAt(at(t)), 0.5);
    EXPECT_TRUE(pin->keyFrameAt(at(t)).isEmpty());
  }
  EXPECT_DOUBLE_EQ(pin->min(), 0);
  EXPECT_DOUBLE_EQ(pin->max(), 1);
  // A null engine pin gives no wrapper here, whereas the dictionary form below does give one,
  // whose reads fall back to 0 and an invalid range.
  EXPECT_EQ(VQPin::newWithPin(nullptr), nullptr);
  const auto bare = VQPin::initWithPin(nullptr, {{"name", "x"}});
  EXPECT_EQ(bare->valueAt(at(0)), 0);
  EXPECT_TRUE(bare->keyFrameAt(at(0)).isEmpty());
  EXPECT_FALSE(bare->range().isValid());
  EXPECT_EQ(bare->min(), 0);
}

TEST(PinReads, KeyframeStateByPositionAndTolerance) {
  // A matched key counts neither as its own previous nor as its own next: at 1.0 the first key
  // matches and hasPrev is false. At 2.5 nothing matches, but keys lie on both sides. The time
  // entry is present only when a key matches.
  struct Case {
    double t;
    int key; // index of the matched key, -1 for none
    bool prev, next;
  } cases[] = {{2.0, 1, true, true},   {1.0, 0, false, true},  {2.5, -1, true, true},
               {0.5, -1, false, true}, {3.5, -1, true, false}, {3.0, 2, true, false}};
  const VQPinPtr pin = keyedPin();
  for (const Case &c : cases) {
    const QVariantMap state = pin->keyFrameAt(at(c.t));
    EXPECT_EQ(state.value("hasPrev").toBool(), c.prev) << c.t;
    EXPECT_EQ(state.value("hasNext").toBool(), c.next) << c.t;
    EXPECT_EQ(state.contains("time"), c.key >= 0) << c.t;
    if (c.key >= 0) {
      // Key index 1, for example, has to report time 2.0.
      EXPECT_DOUBLE_EQ(state.value("time").toDouble(), 1.0 + c.key);
    }
  }
  // Halfway between 10 at time 1 and 20 at time 2, so 15.
  EXPECT_DOUBLE_EQ(pin->valueAt(at(1.5)).toDouble(), 15);

  // Relative tolerances: 1/1200 to be at a key, 0.0001 for before and after.
  const VQPinPtr late = VQPin::newWithPin(testAnimatedPin("x", {{1200.9, 1}}));
  // At 1200 the tolerance is 1200 / 1200 = 1, so a key 0.9 away still matches. At 12 it is only
  // 0.01, so the key 0.02 away does not. That distance is however more than 12 * 0.0001 = 0.0012,
  // so the key counts as the next one.
  EXPECT_TRUE(late->keyFrameAt(at(1200)).contains("time"));
  const VQPinPtr near = VQPin::newWithPin(testAnimatedPin("x", {{12.02, 1}}));
  const QVariantMap off = near->keyFrameAt(at(12));
  EXPECT_FALSE(off.contains("time"));
  EXPECT_TRUE(off.value("hasNext").toBool());
  const QVariantMap single = VQPin::newWithPin(testAnimatedPin("x", {{0, 1}}))->keyFrameAt(nullptr);
  EXPECT_TRUE(single.contains("time")); // a null context is time 0
  EXPECT_FALSE(single.value("hasPrev").toBool());
  EXPECT_FALSE(single.value("hasNext").toBool());
}

TEST(PinReads, UnorderedKeysAreSearchedInArrayOrder) {
  // Keys out of time order (damaged data): the first match in array order wins.
  QVariantList keys{QVariantMap{{"time", 3.0}, {"tag", "a"}}, QVariantMap{{"time", 1.0}},
                    QVariantMap{{"time", 3.0}, {"tag", "b"}}};
  const auto pin = VQPin::initWithPin(nullptr, {{"name", "x"}, {"keyFrames", keys}});
  // The search stops at index 0, tagged "a". The key at 1.0 is earlier in time but later in the
  // array, so it is not reported as a previous key. The result carries the matched key's other
  // entries, here its tag.
  const QVariantMap state = pin->keyFrameAt(at(3.0));
  EXPECT_EQ(state.value("tag"), "a");
  EXPECT_FALSE(state.value("hasPrev").toBool());
  // Every ordered comparison with NaN is false, so such a key is neither before nor after any
  // time.
  const QVariantMap nan =
      VQPin::initWithPin(nullptr, {{"name", "x"}, {"keyFrames", QVariantList{QVariantMap{{"time", qQNaN()}}}}})
          ->keyFrameAt(at(1));
  EXPECT_FALSE(nan.value("hasPrev").toBool());
  EXPECT_FALSE(nan.value("hasNext").toBool());
}

TEST(PinReads, SharedWrappersAreOnePerPinAmongRecentReads) {
  // Held for the whole test, so the wrapper made at the end is for the very same engine pin.
  const vq_sptr<zi_pin> engine = testAnimatedPin("gain", {{1.0, 10}, {2.0, 20}});
  const VQPinPtr shared = VQPin::sharedWithPin(engine);
  ASSERT_TRUE(shared);
  EXPECT_EQ(VQPin::sharedWithPin(engine), shared);
  EXPECT_EQ(shared->data(), VQPin::newWithPin(engine)->data());
  // Sharing goes by the pin itself, not by its contents: an equal pin gets a wrapper of its own.
  EXPECT_NE(VQPin::sharedWithPin(testAnimatedPin("gain", {{1.0, 10}, {2.0, 20}})), shared);
  EXPECT_EQ(VQPin::sharedWithPin(nullptr), nullptr);

  // Many other pins later the wrapper is made again: the cache stays bounded
  // and holds no pins nobody reads.
  for (int i = 0; i < 3000; ++i)
    VQPin::sharedWithPin(zi_vpin::create(zi_string::create("other"), testDoubles({double(i)})));
  const VQPinPtr again = VQPin::sharedWithPin(engine);
  // The first wrapper is still held here, so a new one cannot happen to get the same address and
  // the comparison is reliable.
  EXPECT_NE(again, shared);
  EXPECT_EQ(again->data(), shared->data());
}

TEST(PinReads, MenuItemIconTellsAnimatedChannels) {
  const auto animated = VQObject::newWithObject(vq_sptr<zi_object>(testAnimatedPin("x", {{0, 1}})));
  const auto constant =
      VQObject::newWithObject(vq_sptr<zi_object>(zi_vpin::create(zi_string::create("x"), testDoubles({1}))));
  // The item has no parent menu, so the test owns it.
  std::unique_ptr<VQPinMenuItem> item(
      VQPinMenuItem::itemWithTitle("Opacity", {{"pin", VQVariantFromObject(animated)}, {"channel", 3}}));
  EXPECT_EQ(item->objectName(), "KFIconAnimSmallAlt-N");
  EXPECT_FALSE(item->icon().isNull());
  // The item keeps the whole dictionary it was given, so whoever handles the click can read the
  // channel back.
  EXPECT_EQ(item->pinInfo().value("channel"), 3);
  EXPECT_EQ(VQPinMenuItem::iconNameFor({{"pin", VQVariantFromObject(constant)}}), "KFIconBlankSmallAlt");
  // No pin at all gets the same blank icon as a constant one.
  EXPECT_EQ(VQPinMenuItem::iconNameFor({}), "KFIconBlankSmallAlt");
}

TEST(NameTables, HoldExactlyTheirTitles) {
  EXPECT_EQ(VQTransitionTypeNames().size(), 4);
  EXPECT_EQ(VQEaseTypeNames().size(), 4);
  EXPECT_EQ(VQAspectRatioNames().size(), 10);
  EXPECT_EQ(VQAspectRatioNames().last(), "Custom");
  EXPECT_EQ(VQFitNames(), (QStringList{"No Fit", "Fit To Edges"}));
  // Ratios are matched with a small relative tolerance: an error of 5e-7 is still accepted as
  // 1.85:1, one of 1e-5 is not. NaN matches no entry and ends up as "Custom" too.
  EXPECT_EQ(aspectRatioTitle(1.85 * (1 + 5e-7)), "1.85:1");
  EXPECT_EQ(aspectRatioTitle(1.85 * (1 + 1e-5)), "Custom");
  EXPECT_EQ(aspectRatioTitle(qQNaN()), "Custom");
  // The table has four entries, so index 7 is past its end and gives a fixed text instead of
  // reading out of bounds.
  EXPECT_EQ(VQNameAt(VQEaseTypeNames(), 7), "Unknown");
}
