// Slider and check-box rows: what they show and the events their gestures send.

#include "param_ctrl_test_support.h"

#include "inspector/VQDoubleStepper.h"
#include "inspector/VQParamCtrl.h"
#include "inspector/VQSliderCtrl.h"
#include "nodes/VQParamKeys.h"
#include "theme/VQPlatformButton.h"

#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Range 0 to 100, step 0.5 and default 1. The tests below rely on these numbers: the step drives
// the stepper and the default decides whether the reset button shows.
QVariantMap sliderInfo(double value, const QString &unit = QString()) {
  return {{"name", "opacity"}, {"parentName", "SliderRows"}, {"type", "slider"}, {"value", value},
          {"minValue", 0},     {"maxValue", 100},            {"step", 0.5},      {"defaultValue", 1},
          {"unit", unit},      {"editable", true}};
}

// A full event, compared key for key. The value is a variant, so its type counts as well as its
// digits: the slider sends text.
QVariantMap event(const QVariant &value, const char *updateType) {
  return {{"name", "opacity"}, {"parentName", "SliderRows"}, {"value", value}, {"updateType", updateType}};
}

} // namespace

TEST(SliderRow, ShowsValueAndCyclesPrecision) {
  auto host = vqMakeInspectorHost();
  VQSliderCtrl ctrl;
  // The controller is a local here, so only its view goes to the host. Being declared after the
  // host, the controller is destroyed first.
  ctrl.view()->setParent(host.get());
  // The unit changes the rounding: 12.34 shows one decimal with a unit and two without.
  ctrl.configureWithInfo(sliderInfo(12.34, QStringLiteral("%")));
  EXPECT_EQ(ctrl.textView()->text(), QStringLiteral("12.3 %"));
  ctrl.configureWithInfo(sliderInfo(12.34));
  EXPECT_EQ(ctrl.textView()->text(), QStringLiteral("12.34"));
  // The slider works in whole hundredths: 12.34 * 100 = 1234.
  EXPECT_EQ(ctrl.slider()->value(), 1234);
  EXPECT_FALSE(ctrl.resetButton()->isHidden());
  EXPECT_EQ(ctrl.resetButton()->toolTip(), QStringLiteral("Reset Opacity"));
  EXPECT_EQ(ctrl.precisionButton()->toolTip(), QStringLiteral("Toggle Precision"));
  QList<double> increments;
  for (int i = 0; i < 3; ++i) {
    ctrl.precisionButtonPressed();
    increments << ctrl.stepper()->increment();
  }
  // Three presses run through the step 0.5 times 10, times 100 and times 1, giving 5, 50 and 0.5
  // again. step() then reads 1, so it is not the stepper's increment.
  EXPECT_EQ(increments, (QList<double>{5, 50, 0.5}));
  EXPECT_EQ(ctrl.step(), 1);

  QVariantMap readOnly = sliderInfo(1);
  // Removing the key, not setting it to false, shows that a slider without it is read-only. Rating
  // and check-box rows without the key still take clicks.
  readOnly.remove(VQParamKey::editable);
  ctrl.configureWithInfo(readOnly);
  EXPECT_FALSE(ctrl.slider()->isEnabled());
  EXPECT_TRUE(ctrl.textView()->isReadOnly());
  EXPECT_TRUE(ctrl.precisionButton()->isHidden());
  EXPECT_TRUE(ctrl.resetButton()->isHidden()); // value equals the default
}

TEST(SliderRow, GestureEvents) {
  auto host = vqMakeInspectorHost();
  VQRecordingInspectorDelegate delegate;
  VQSliderCtrl ctrl;
  ctrl.view()->setParent(host.get());
  ctrl.setDelegate(&delegate);
  // Configuring after the delegate is attached must stay silent: the expected list starts with the
  // first drag move.
  ctrl.configureWithInfo(sliderInfo(10));

  // Dragging the knob: press, two moves, release.
  ctrl.slider()->setSliderDown(true);
  // The first move after the press counts as a click and later ones as drags. 2000 hundredths are
  // sent as 20.
  ctrl.slider()->setValue(2000);
  ctrl.slider()->setValue(2500);
  ctrl.slider()->setSliderDown(false);
  // A click on the track without a drag.
  ctrl.slider()->setValue(3000);
  // Typed text is worked out as a sum: 2/4 gives 0.5. One step of 0.5 then makes 1, and reset
  // sends the default 1 with six decimals.
  ctrl.textView()->setText(QStringLiteral("2/4"));
  ctrl.textChanged(ctrl.textView());
  ctrl.stepper()->stepBy(1);
  ctrl.resetButtonPressed(ctrl.resetButton());
  const QList<QVariantMap> expected{
      event("20", "clickEvent"), event("25", "dragEvent"), event("25", "releaseEvent"), event("30", "clickEvent"),
      event("0.5", "clickEvent"), event("1", "clickEvent"), event("1.000000", "resetEvent"),
  };
  ASSERT_EQ(delegate.events.size(), expected.size());
  for (int i = 0; i < expected.size(); ++i)
    EXPECT_EQ(delegate.events[i].event, expected[i]) << i;
  // The release has to bring the drag count back to zero.
  EXPECT_EQ(ctrl.dragCount(), 0);
}

TEST(CheckBoxRow, BoxesAndTheirNames) {
  auto host = vqMakeInspectorHost();
  VQRecordingInspectorDelegate delegate;
  // Three names, labels and values are given, but vectorSize 2 leaves the third box hidden even
  // though its value is true.
  const QVariantMap info{{"type", "checkbox"}, {"name", "flipX"},        {"name2", "flipY"},
                         {"name3", "flipZ"},   {"parentName", "Orient"}, {"vectorSize", 2},
                         {"labels", QStringList{"Horizontal", "Vertical", "Depth"}},
                         {"value", QVariantList{true, false, true}}};
  VQParamCtrl *ctrl = VQParamCtrl::createControllerForInfo(info, host.get());
  auto *boxes = qobject_cast<VQCheckBoxCtrl *>(ctrl);
  ASSERT_NE(boxes, nullptr);
  boxes->setDelegate(&delegate);
  EXPECT_FALSE(boxes->check(0)->isHidden());
  EXPECT_FALSE(boxes->check(1)->isHidden());
  EXPECT_TRUE(boxes->check(2)->isHidden());
  EXPECT_TRUE(boxes->check(0)->isChecked());
  EXPECT_EQ(boxes->check(1)->text(), QStringLiteral("Vertical"));
  QTest::mouseClick(boxes->check(1), Qt::LeftButton);
  ASSERT_EQ(delegate.events.size(), 1);
  // The second box answers under name2, and ticking it sends the text 1, not a bool. The other
  // boxes' states are not in the event.
  EXPECT_EQ(delegate.events[0].event,
            (QVariantMap{{"name", "flipY"}, {"value", "1"}, {"parentName", "Orient"}, {"updateType", "clickEvent"}}));
  QVariantMap locked = info;
  locked.insert(VQParamKey::editable, false);
  boxes->configureWithInfo(locked);
  EXPECT_FALSE(boxes->check(0)->isEnabled());
}
