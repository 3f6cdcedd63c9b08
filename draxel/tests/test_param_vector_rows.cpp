// Vector, rectangle, three-vector and timecode rows: display, read-back and events.

#include "param_ctrl_test_support.h"

#include "inspector/VQDoubleStepper.h"
#include "inspector/VQTextSlider.h"
#include "inspector/VQTimecodeCtrl.h"
#include "inspector/VQVector3DCtrl.h"
#include "inspector/VQVectorCtrl.h"
#include "kit/VQVector.h"
#include "nodes/VQParamKeys.h"
#include "theme/VQPlatformButton.h"

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// Wraps the numbers in a VQVector variant, the form in which a row takes its value and sends it
// back, so an expected event can be compared with it directly.
QVariant vec(std::initializer_list<double> values) { return VQVector(values).toVariant(); }

// The default is four zeros whatever the size is, so a row whose compared components are zero
// counts as unchanged. Tests that need other limits, steps or defaults insert or remove keys on
// the returned map.
QVariantMap vectorInfo(const QString &name, const QVariant &value, int size) {
  return {{"name", name},  {"parentName", "VectorRows"}, {"type", "vector4d"}, {"value", value},
          {"vectorSize", size}, {"defaultValue", vec({0, 0, 0, 0})}, {"minValue", -1e6}, {"maxValue", 1e6},
          {"step", 0.1}};
}

// Types text into component i and commits it.
void type(VQVector4DCtrl &ctrl, int i, const QString &text) {
  // Setting the text from code does not count as a finished edit in QLineEdit, so the commit
  // handler is called by hand on the next line.
  ctrl.textSlider(i)->textField()->setText(text);
  ctrl.textSlider(i)->view()->textChanged();
}

// Reads the newest event, so at least one must have been recorded: last() has no valid result on
// an empty list.
std::vector<double> sentVector(const VQRecordingInspectorDelegate &delegate) {
  return delegate.events.last().event.value("value").value<VQVector>().toDoubles();
}

} // namespace

TEST(VectorRow, ScaleDegreesAndLink) {
  auto host = vqMakeInspectorHost();
  VQRecordingInspectorDelegate delegate;
  VQVector4DCtrl ctrl;
  ctrl.view()->setParent(host.get());
  ctrl.setDelegate(&delegate);

  QVariantMap info = vectorInfo("position", vec({0.5, 0.25, 0.1, 0.2}), 4);
  // Two scale factors serve four components in turn: x and z use 1920, y and w use 1080. So 0.1
  // shows as 0.1 * 1920 = 192 and 0.2 as 0.2 * 1080 = 216.
  info.insert(VQParamKey::scale, QVariantList{1920, 1080});
  ctrl.configureWithInfo(info);
  EXPECT_EQ(ctrl.xTextSlider()->doubleValue(), 960);
  EXPECT_EQ(ctrl.yTextSlider()->doubleValue(), 270);
  EXPECT_EQ(ctrl.zTextSlider()->doubleValue(), 192);
  EXPECT_EQ(ctrl.wTextSlider()->doubleValue(), 216);
  // The typed number is in displayed units and is divided by the scale before it is sent: 480 /
  // 1920 = 0.25. The other three components go out as they were configured.
  type(ctrl, 0, QStringLiteral("480"));
  // Exactly one event also shows that configuring the row sends nothing. The assertion stops the
  // test before events[0] is read from an empty list.
  ASSERT_EQ(delegate.events.size(), 1);
  EXPECT_EQ(delegate.events[0].event,
            (QVariantMap{{"name", "position"}, {"parentName", "VectorRows"}, {"value", vec({0.25, 0.25, 0.1, 0.2})},
                         {"vectorSize", 4}, {"vectorIndex", 0}, {"updateType", "clickEvent"}}));

  // A zero or non-finite scale counts as 1.
  info.insert(VQParamKey::scale, QVariantList{0, qQNaN()});
  ctrl.configureWithInfo(info);
  EXPECT_EQ(ctrl.xTextSlider()->doubleValue(), 0.5);
  EXPECT_EQ(ctrl.yTextSlider()->doubleValue(), 0.25);

  // The dictionary holds radians and the field shows degrees, so pi / 2 reads as 90. A typed 45 is
  // turned back into pi / 4, compared with a tolerance because of the floating-point conversion.
  QVariantMap rotation = vectorInfo("rotation", vec({std::numbers::pi / 2, 0}), 2);
  rotation.insert(VQParamKey::unit, QStringLiteral("degree"));
  ctrl.configureWithInfo(rotation);
  EXPECT_EQ(ctrl.xTextSlider()->view()->stringValue(), QStringLiteral("90\u00b0"));
  type(ctrl, 0, QStringLiteral("45"));
  EXPECT_NEAR(sentVector(delegate)[0], std::numbers::pi / 4, 1e-12);
  // A row configured with two components sends two, not padded to the four that the control can
  // show.
  EXPECT_EQ(sentVector(delegate).size(), 2u);

  QVariantMap scale = vectorInfo("scale", vec({1, 1, 1, 1}), 4);
  scale.insert(VQParamKey::showLock, true);
  ctrl.configureWithInfo(scale);
  // With the link on, an edit of x is copied to y: typing 2 over four ones sends 2, 2, 1, 1.
  ctrl.xyLinkButton()->setState(VQPlatformButton::On);
  type(ctrl, 0, QStringLiteral("2"));
  EXPECT_EQ(sentVector(delegate), (std::vector<double>{2, 2, 1, 1}));
  ctrl.updateValue(scale); // the refresh after the edit
  // The link joins x and y and leaves the rest alone. Editing z while it is on changes z by itself
  // and gives 1, 1, 3, 1.
  type(ctrl, 2, QStringLiteral("3"));
  EXPECT_EQ(sentVector(delegate), (std::vector<double>{1, 1, 3, 1}));
  ctrl.xyLinkButton()->setState(VQPlatformButton::Off);
  // Puts the ones back after the z edit, so that the next vector shows the effect of the x edit
  // alone.
  ctrl.updateValue(scale);
  type(ctrl, 0, QStringLiteral("2"));
  EXPECT_EQ(sentVector(delegate), (std::vector<double>{2, 1, 1, 1}));
}

// An update must take the scale and the default from the dictionary it is given, not keep those
// from configuring. The first dictionary has no scale and a zero default, so stale settings would
// show 0.5 and leave the reset button visible.
TEST(VectorRow, UpdateUsesTheNewDictionary) {
  auto host = vqMakeInspectorHost();
  VQVector4DCtrl ctrl;
  ctrl.view()->setParent(host.get());
  ctrl.configureWithInfo(vectorInfo("position", vec({1, 2, 0, 0}), 2));
  QVariantMap next = vectorInfo("position", vec({0.5, 0.5, 0, 0}), 2);
  next.insert(VQParamKey::scale, QVariantList{100, 10});
  next.insert(VQParamKey::defaultValue, vec({0.5, 0.5, 0, 0}));
  ctrl.updateValue(next);
  // 0.5 * 100 = 50 for x and 0.5 * 10 = 5 for y.
  EXPECT_EQ(ctrl.xTextSlider()->doubleValue(), 50);
  EXPECT_EQ(ctrl.yTextSlider()->doubleValue(), 5);
  EXPECT_TRUE(ctrl.resetButton()->isHidden());
}

TEST(VectorRow, DefaultsSizesAndPrecision) {
  auto host = vqMakeInspectorHost();
  VQVector4DCtrl ctrl;
  ctrl.view()->setParent(host.get());
  // The reset button is hidden when the value equals the default over the row's size. A 1 in z is
  // ignored at size 2, while a NaN in y equals nothing and keeps the button visible. Size 5
  // reaches past the four defaults and counts as changed; a missing value and a plain 0.0 count as
  // default.
  const struct {
    QVariant value;
    int size;
    bool resetHidden;
  } cases[] = {
      {vec({0, 0, 0, 0}), 4, true},  {vec({0, 0, 1, 0}), 2, true},   {vec({0, qQNaN(), 0, 0}), 2, false},
      {vec({0, 0, 0, 0}), 5, false}, {QVariant(), 4, true},          {0.0, 1, true},
  };
  for (const auto &c : cases) {
    ctrl.configureWithInfo(vectorInfo("offset", c.value, c.size));
    EXPECT_EQ(ctrl.resetButton()->isHidden(), c.resetHidden) << c.size;
  }
  QVariantMap labelled = vectorInfo("offset", vec({1, 2}), 2);
  labelled.insert(VQParamKey::labels, QStringList{"X", "Y"});
  ctrl.configureWithInfo(labelled);
  // Labels make the row 10 points taller, 46 against 36. The row is configured again without them
  // below to check that the extra height goes away on a reused control.
  EXPECT_EQ(ctrl.getSize(), QSize(440, 46));
  EXPECT_FALSE(ctrl.placeholder(1)->isHidden());
  EXPECT_TRUE(ctrl.placeholder(2)->isHidden());
  EXPECT_EQ(ctrl.xTextSlider()->label()->text(), QStringLiteral("X"));
  ctrl.configureWithInfo(vectorInfo("offset", vec({1, 2}), 2));
  EXPECT_EQ(ctrl.getSize(), QSize(440, 36));

  QList<double> increments;
  for (int i = 0; i < 3; ++i) {
    // The increment is read before each press, so the list starts with the state after
    // configuring. With a step of 0.1 the three settings are half, one and two times the step.
    increments << ctrl.xTextSlider()->stepper()->increment();
    ctrl.precisionButtonPressed(ctrl.precisionButton());
  }
  EXPECT_EQ(increments, (QList<double>{0.05, 0.1, 0.2}));
  // step() is not the 0.1 from the dictionary; it reads 1 after the three presses.
  EXPECT_EQ(ctrl.step(), 1);

  VQVector4iCtrl whole;
  QVariantMap counts = vectorInfo("count", vec({1.4, 2}), 2);
  // The integer row shows 1.4 as 1 and its precision settings grow by tens, 1, 10 and 100, instead
  // of halving and doubling the step.
  counts.insert(VQParamKey::step, 1);
  whole.configureWithInfo(counts);
  EXPECT_EQ(whole.xTextSlider()->view()->stringValue(), QStringLiteral("1"));
  increments.clear();
  for (int i = 0; i < 3; ++i) {
    increments << whole.xTextSlider()->stepper()->increment();
    whole.precisionButtonPressed(whole.precisionButton());
  }
  EXPECT_EQ(increments, (QList<double>{1, 10, 100}));

  VQRectCtrl crop;
  QVariantMap rect = vectorInfo("crop", vec({0, 0, 1, 1}), 4);
  // vectorInfo supplies limits of a million either way, so they have to be removed before the
  // rectangle's own limits of 0 to 1 can apply.
  rect.remove(VQParamKey::minValue);
  rect.remove(VQParamKey::maxValue);
  crop.configureWithInfo(rect);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(crop.textSlider(i)->stepper()->minValue(), 0);
    EXPECT_EQ(crop.textSlider(i)->stepper()->maxValue(), 1);
  }
  EXPECT_EQ(crop.getSize(), QSize(440, 82));

  QVariantMap locked = vectorInfo("offset", vec({1, 2}), 2);
  locked.insert(VQParamKey::editable, false);
  ctrl.configureWithInfo(locked);
  EXPECT_TRUE(ctrl.xTextSlider()->textField()->isReadOnly());
  // The value 1, 2 differs from the default, so the reset button stays in place but is disabled,
  // whereas the precision button disappears.
  EXPECT_FALSE(ctrl.resetButton()->isEnabled());
  EXPECT_TRUE(ctrl.precisionButton()->isHidden());
}

TEST(VectorRow, DragSendsOneUndoStep) {
  auto host = vqMakeInspectorHost();
  VQRecordingInspectorDelegate delegate;
  // The provider is static and therefore shared by all sliders. It fixes the width that the drag
  // is measured against, and is cleared after the gesture so that later tests do not inherit it.
  VQTextSlider::setScreenWidthProvider([] { return 1000.0; });
  VQVector4DCtrl ctrl;
  ctrl.view()->setParent(host.get());
  ctrl.setDelegate(&delegate);
  ctrl.configureWithInfo(vectorInfo("position", vec({0, 0, 0, 0}), 4));
  VQTextSlider *slider = ctrl.yTextSlider()->view();
  slider->mouseDownAt({5, 30});
  slider->mouseDraggedTo({10, 30});
  slider->mouseDraggedTo({20, 30});
  slider->mouseUpAt();
  VQTextSlider::setScreenWidthProvider({});
  // Four mouse calls must read as one gesture: a single click opens it, a single release closes
  // it, and the movement lies between them.
  EXPECT_EQ(delegate.updateTypes(), (QStringList{"clickEvent", "dragEvent", "releaseEvent"}));
  EXPECT_EQ(delegate.events[0].event.value("vectorIndex"), 1);
}

TEST(Vector3DRow, FieldsSteppersAndEvents) {
  auto host = vqMakeInspectorHost();
  VQRecordingInspectorDelegate delegate;
  VQVector3DCtrl ctrl;
  ctrl.view()->setParent(host.get());
  ctrl.setDelegate(&delegate);
  // One component may arrive as a plain number instead of a vector. Field and stepper both hold
  // degrees, so pi gives 180 in each, and since the value equals the default there is nothing to
  // reset.
  QVariantMap info{{"name", "position"}, {"parentName", "Vector3"}, {"type", "vector3d"}, {"vectorSize", 1},
                   {"value", std::numbers::pi}, {"defaultValue", std::numbers::pi}, {"unit", "degree"},
                   {"minValue", -1000}, {"maxValue", 1000}, {"step", 1}};
  ctrl.configureWithInfo(info);
  EXPECT_EQ(ctrl.field(0)->text(), QStringLiteral("180\u00b0"));
  EXPECT_EQ(ctrl.stepper(0)->value(), 180);
  EXPECT_TRUE(ctrl.field(1)->isHidden());
  EXPECT_TRUE(ctrl.resetButton()->isHidden());
  EXPECT_EQ(ctrl.resetButton()->toolTip(), QStringLiteral("Reset position"));

  info.insert(VQParamKey::vectorSize, 2);
  info.insert(VQParamKey::value, vec({0, 0}));
  ctrl.configureWithInfo(info);
  ctrl.field(1)->setText(QStringLiteral("90"));
  ctrl.textChanged(ctrl.field(1));
  ASSERT_EQ(delegate.events.size(), 1);
  const QVariantMap event = delegate.events[0].event;
  EXPECT_EQ(event.value("vectorIndex"), 1);
  EXPECT_EQ(event.value("updateType"), QStringLiteral("clickEvent"));
  const std::vector<double> sent = event.value("value").value<VQVector>().toDoubles();
  // This row sends three components even when its size is 2, unlike the vector row above. The size
  // is asserted before sent[1] is read.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_NEAR(sent[1], std::numbers::pi / 2, 1e-12);
  // The stepper must follow a typed value, or its next step would start from the old number.
  EXPECT_EQ(ctrl.stepper(1)->value(), 90);

  QList<double> increments;
  // A step of 1 gives a tenth, one and ten times the step. Three presses return to the finest
  // setting, which is why the single step below moves the field from 0 to 0.1.
  for (int i = 0; i < 3; ++i) {
    increments << ctrl.stepper(0)->increment();
    ctrl.precisionButtonPressed(ctrl.precisionButton());
  }
  EXPECT_EQ(increments, (QList<double>{0.1, 1, 10}));
  ctrl.stepper(0)->stepBy(1);
  EXPECT_EQ(delegate.events.size(), 2);
  EXPECT_EQ(ctrl.field(0)->text(), QStringLiteral("0.1\u00b0"));
}

TEST(TimecodeRow, UnitsAndEdits) {
  // The middle field is tested in every unit. At 24 frames per second 1.5 seconds is 36 frames or
  // 1 second and 12 frames. Typed frames are divided by the timescale, so 48 is sent as 2.000000
  // and 1 as 0.041667, while typed seconds go out as entered. A timescale of 0 shows 0 frames.
  const struct {
    const char *unit;
    double timescale;
    double seconds;
    const char *shown;
    const char *typed;
    const char *sent;
  } cases[] = {
      {"Frames", 24, 1.5, "36", "48", "2.000000"},
      {"Seconds", 24, 1.5, "1.5000", "2.5", "2.5"},
      {"Timecode", 24, 1.5, "00:00:01:12", "00:00:02:00", "2"},
      {"Frames", 0, 1.5, "0", "48", ""},
      {"Frames", 24, 1.0 / 48, "0", "1", "0.041667"}, // half a frame rounds to even
  };
  auto host = vqMakeInspectorHost();
  for (const auto &c : cases) {
    VQRecordingInspectorDelegate delegate;
    const QVariantMap info{{"type", "timecode"}, {"name", "timing"}, {"vectorSize", 3},
                           {"labels", QStringList{"In", "Out", "Duration"}},
                           {"value", QVariantList{0, c.seconds, c.seconds}}, {"timeunit", c.unit},
                           {"timescale", c.timescale}, {"editable", true}};
    // The factory chooses the class from the dictionary's type; the cast gives null if it made
    // another kind of row.
    auto *ctrl = qobject_cast<VQTimecodeCtrl *>(VQParamCtrl::createControllerForInfo(info, host.get()));
    ASSERT_NE(ctrl, nullptr);
    ctrl->setDelegate(&delegate);
    EXPECT_EQ(ctrl->field(1)->text(), QString::fromLatin1(c.shown)) << c.unit;
    ctrl->field(1)->setText(QString::fromLatin1(c.typed));
    ctrl->textChanged(ctrl->field(1));
    ASSERT_EQ(delegate.events.size(), 1);
    EXPECT_EQ(delegate.events[0].method, QStringLiteral("clipChanged"));
    // The event names the edited field by its label, Out, instead of the row's name, and carries
    // the value as text. The number of decimals is therefore part of the comparison.
    EXPECT_EQ(delegate.events[0].event,
              (QVariantMap{{"name", "Out"}, {"value", QString::fromLatin1(c.sent)}, {"updateType", "clickEvent"}}))
        << c.unit << " " << c.typed << "\n" << delegate.describe();
    EXPECT_FALSE(ctrl->field(2)->isHidden());
    // The control has a fourth field and caption even at size 3; they are hidden, not absent.
    EXPECT_TRUE(ctrl->field(3)->isHidden());
    EXPECT_TRUE(ctrl->caption(3)->isHidden());
    EXPECT_EQ(ctrl->caption(2)->text(), QStringLiteral("Duration"));
  }
  // With no editable key the timecode fields are read-only, and with no labels the captions are
  // hidden.
  QVariantMap readOnly{{"type", "timecode"}, {"name", "timing"}, {"vectorSize", 2}, {"value", QVariantList{1, 2}},
                       {"timeunit", "Seconds"}, {"timescale", 25}};
  VQTimecodeCtrl ctrl;
  ctrl.configureWithInfo(readOnly);
  EXPECT_TRUE(ctrl.field(0)->isReadOnly());
  EXPECT_TRUE(ctrl.caption(0)->isHidden());
}
