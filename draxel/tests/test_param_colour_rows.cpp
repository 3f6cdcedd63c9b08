// Colour rows: the dial's arithmetic and gestures, the combo's presets, and
// the colour well with its switch and amount.

#include "param_ctrl_test_support.h"

#include "inspector/VQColorWell.h"
#include "inspector/VQColourCheckboxSliderCtrl.h"
#include "inspector/VQColourDial.h"
#include "inspector/VQColourDialCtrl.h"
#include "inspector/VQDoubleStepper.h"
#include "inspector/VQParamCtrl.h"
#include "inspector/VQTextSlider.h"
#include "kit/VQVector.h"
#include "nodes/VQParamKeys.h"
#include "theme/VQPlatformButton.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>

#include <gtest/gtest.h>

namespace {

// The range is fixed at 0 to 1, so a test can go past it simply by passing a larger value.
QVariantMap dialInfo(double value, double defaultValue = 0) {
  return {{"type", "colour-dial"}, {"name", "gain"}, {"parentName", "ColourRows"}, {"value", value},
          {"defaultValue", defaultValue}, {"minValue", 0}, {"maxValue", 1}, {"step", 1}, {"labels", QStringList{"Gain"}}};
}

// A colour as the parameter dictionaries carry it, a four-part vector in a QVariant, so it can be
// used both in a row's info and in the expected events.
QVariant rgba(double r, double g, double b, double a) { return VQVector({r, g, b, a}).toVariant(); }

// One row for three parameters: name and value are the colour, name2 and value2 the switch, name3
// and value3 the amount. The default is a list in that same order.
QVariantMap fillInfo() {
  return {{"type", "colour-checkbox-slider"}, {"name", "fillColor"}, {"name2", "fillOn"}, {"name3", "fillAmount"},
          {"parentName", "ColourRows"},       {"value", rgba(1, 0, 0, 1)}, {"value2", true}, {"value3", 50.0},
          {"vectorSize", 4},                  {"minValue", 0},            {"maxValue", 100}, {"step", 0.1},
          {"defaultValue", QVariantList{rgba(1, 1, 1, 1), false, 100.0}}, {"labels", QStringList{"Opacity"}}};
}

} // namespace

TEST(ColourDialWidget, DragArithmeticAndMarker) {
  VQColourDial dial;
  dial.resize(70, 70);
  // Movement to the right and downwards both count as positive and are added up, 7 pixels making
  // 0.01. Moving 7 right and 7 up therefore cancels out.
  const struct {
    double dx, dy, change;
  } cases[] = {{7, 0, 0.01}, {0, -7, -0.01}, {7, -7, 0}, {0, 7, 0.01}};
  for (const auto &c : cases) {
    // Each case starts again from 0.5, so the changes of earlier drags don't add up.
    dial.setDoubleValue(0.5);
    dial.mouseDownAt({30, 30});
    dial.mouseDraggedTo({30 + c.dx, 30 + c.dy});
    EXPECT_NEAR(dial.doubleValue(), 0.5 + c.change, 1e-12) << c.dx << "," << c.dy;
  }
  dial.setDoubleValue(0);
  // The range is one full turn: 0 puts the marker at the top of the 70 pixel dial, 0.5 half a turn
  // on at the bottom. Both lie on the vertical through x = 35.
  const QRectF top = dial.dotRect();
  EXPECT_NEAR(top.center().x(), 35, 1e-9);
  EXPECT_LT(top.center().y(), 35);
  dial.setDoubleValue(0.5);
  EXPECT_NEAR(dial.dotRect().center().x(), 35, 1e-9);
  EXPECT_GT(dial.dotRect().center().y(), 35);
  // An empty range: marker at the top, drags change nothing.
  dial.setMaxValue(0);
  dial.mouseDownAt({0, 0});
  dial.mouseDraggedTo({50, 50});
  EXPECT_EQ(dial.doubleValue(), 0);
  // With minimum and maximum both 0, the share of the range would be 0 divided by 0. A marker at x
  // = 35 shows that no such NaN reaches the drawing.
  EXPECT_NEAR(dial.dotRect().center().x(), 35, 1e-9);
}

TEST(ColourDialRow, GesturesAndPrecision) {
  auto host = vqMakeInspectorHost();
  VQRecordingInspectorDelegate delegate;
  // The value 2.0 lies beyond the maximum of 1, to show which part of the row clamps it.
  auto *ctrl = qobject_cast<VQColourDialCtrl *>(VQParamCtrl::createControllerForInfo(dialInfo(2.0), host.get()));
  ASSERT_NE(ctrl, nullptr);
  ctrl->setDelegate(&delegate);
  // Clamped by the dial, not by the slider.
  EXPECT_EQ(ctrl->dialView()->doubleValue(), 1);
  EXPECT_EQ(ctrl->textSlider()->doubleValue(), 2);
  EXPECT_FALSE(ctrl->resetButton()->isHidden());

  VQColourDial *dial = ctrl->dialView();
  // Two movements and a release make the first three update types expected below.
  dial->mouseDownAt({10, 10});
  dial->mouseDraggedTo({3, 10});
  dial->mouseDraggedTo({0, 10});
  dial->mouseUpAt();
  dial->mouseDownAt({10, 10});
  dial->mouseUpAt(); // a click without movement
  // Setting the text from code doesn't count as finishing an edit, so the slider's textChanged is
  // called by hand to commit it.
  ctrl->textSlider()->textField()->setText(QStringLiteral("0.25"));
  ctrl->textSlider()->view()->textChanged();
  // The second releaseEvent comes from the click without movement, which sends no clickEvent of
  // its own. The last clickEvent is the typed number.
  EXPECT_EQ(delegate.updateTypes(), (QStringList{"clickEvent", "dragEvent", "releaseEvent", "releaseEvent", "clickEvent"}));
  // The number goes out as text, "0.25", and so does the default in the reset below.
  EXPECT_EQ(delegate.events.last().event,
            (QVariantMap{{"name", "gain"}, {"parentName", "ColourRows"}, {"value", "0.25"}, {"updateType", "clickEvent"}}));

  // Each press moves on to the next precision, and the stepper's increment follows it: 0.25, 0.5,
  // then 1.
  QList<double> increments;
  for (int i = 0; i < 3; ++i) {
    ctrl->precisionButtonPressed(ctrl->precisionButton());
    increments << ctrl->textSlider()->stepper()->increment();
  }
  EXPECT_EQ(increments, (QList<double>{0.25, 0.5, 1}));
  // The dial keeps a step of its own, which is 2 when the stepper's is 1.
  EXPECT_EQ(dial->step(), 2);

  delegate.events.clear();
  ctrl->resetButtonPressed(ctrl->resetButton());
  EXPECT_EQ(delegate.events[0].event,
            (QVariantMap{{"name", "gain"}, {"parentName", "ColourRows"}, {"value", "0"}, {"updateType", "resetEvent"}}));
  // A row without a default has nothing to go back to, so its reset button is hidden. The same
  // control is configured again, which shows that the button follows the new info.
  QVariantMap noDefault = dialInfo(0);
  noDefault.remove(VQParamKey::defaultValue);
  ctrl->configureWithInfo(noDefault);
  EXPECT_TRUE(ctrl->resetButton()->isHidden());
}

TEST(ColourDialRow, ComboPresetsAreUndoSteps) {
  auto host = vqMakeInspectorHost();
  VQRecordingInspectorDelegate delegate;
  QVariantMap info = dialInfo(0.5);
  info.insert(VQParamKey::type, QStringLiteral("colour-dial-combo"));
  info.insert(VQParamKey::valueOptions, QStringList{"0", "0.5", "1"});
  auto *ctrl = qobject_cast<VQColourDialComboCtrl *>(VQParamCtrl::createControllerForInfo(info, host.get()));
  ASSERT_NE(ctrl, nullptr);
  ctrl->setDelegate(&delegate);
  EXPECT_EQ(ctrl->comboView()->count(), 3);
  EXPECT_EQ(ctrl->comboView()->currentText(), QStringLiteral("0.5"));
  // Changing the edit text from code activates nothing in the combo box, so comboChanged is called
  // by hand.
  ctrl->comboView()->setEditText(QStringLiteral("1"));
  ctrl->comboChanged(ctrl->comboView());
  // The chosen preset reaches the dial as well, so the parts of the row show one value.
  EXPECT_EQ(ctrl->dialView()->doubleValue(), 1);
  ctrl->stepperView()->stepBy(-1);
  // The preset and the stepper each send a complete clickEvent, with no drag or release belonging
  // to it, so each stands as a step of its own.
  EXPECT_EQ(delegate.updateTypes(), (QStringList{"clickEvent", "clickEvent"}));
  EXPECT_EQ(delegate.events[0].event,
            (QVariantMap{{"name", "gain"}, {"parentName", "ColourRows"}, {"value", "1"}, {"updateType", "clickEvent"}}));
}

TEST(ColourCheckboxSliderRow, SwitchAmountColourAndReset) {
  auto host = vqMakeInspectorHost();
  VQRecordingInspectorDelegate delegate;
  auto *ctrl = qobject_cast<VQColourCheckboxSliderCtrl *>(VQParamCtrl::createControllerForInfo(fillInfo(), host.get()));
  ASSERT_NE(ctrl, nullptr);
  ctrl->setDelegate(&delegate);
  // Switch and amount are visible because the info carries value2 and value3. The end of this test
  // takes them away.
  EXPECT_FALSE(ctrl->activeButton()->isHidden());
  EXPECT_FALSE(ctrl->sliderPlaceholder()->isHidden());
  EXPECT_EQ(ctrl->colorWell()->color(), QColor(Qt::red));
  EXPECT_FALSE(ctrl->resetButton()->isHidden());

  // The switch starts on, so one click sends false.
  ctrl->activeButton()->click();
  // The well reports continuously: each change is sent, an unchanged colour is not.
  QColorDialog *panel = ctrl->colorWell()->colorPanel();
  EXPECT_TRUE(panel->testOption(QColorDialog::ShowAlphaChannel));
  // The panel must not block the window, because the row goes on working while it is open.
  EXPECT_FALSE(panel->isModal());
  ctrl->colorWell()->takeColor(QColor::fromRgbF(0, 0, 1, 0.5));
  ctrl->colorWell()->takeColor(QColor::fromRgbF(0, 0, 1, 0.5)); // reported twice
  ctrl->colorWell()->takeColor(QColor::fromRgbF(1, 0, 0, 1));   // the stored colour
  VQTextSlider::setScreenWidthProvider([] { return 1000.0; });
  VQTextSlider *slider = ctrl->textSlider()->view();
  // One movement and a release, which give a clickEvent and a releaseEvent for the amount.
  slider->mouseDownAt({5, 30});
  slider->mouseDraggedTo({15, 30});
  slider->mouseUpAt();
  VQTextSlider::setScreenWidthProvider({});
  ctrl->resetButtonPressed(ctrl->resetButton());
  // One event from the switch, one from the three colour reports, two from the slider and one from
  // the reset. Neither the repeated blue nor the stored red adds any.
  ASSERT_EQ(delegate.events.size(), 5) << delegate.describe();
  EXPECT_EQ(delegate.events[0].event,
            (QVariantMap{{"name", "fillOn"}, {"parentName", "ColourRows"}, {"value", false}, {"updateType", "clickEvent"}}));
  // QColor keeps its components as 16-bit integers, so an alpha of 0.5 reads back as 32768 /
  // 65535. The expected alpha therefore goes through a QColor too.
  EXPECT_EQ(delegate.events[1].event, (QVariantMap{{"name", "fillColor"}, {"parentName", "ColourRows"},
                                                   {"value", rgba(0, 0, 1, QColor::fromRgbF(0, 0, 1, 0.5).alphaF())},
                                                   {"vectorSize", 4}, {"updateType", "clickEvent"}}));
  // Each part reports under its own parameter name, with only its own value.
  EXPECT_EQ(delegate.events[2].event.value("name"), QStringLiteral("fillAmount"));
  EXPECT_EQ(delegate.events[2].event.value("updateType"), QStringLiteral("clickEvent"));
  EXPECT_EQ(delegate.events[3].event.value("updateType"), QStringLiteral("releaseEvent"));
  // The reset is a single event that names all three parameters and carries the whole default
  // list, so they go back together.
  EXPECT_EQ(delegate.events[4].event,
            (QVariantMap{{"name", "fillColor"}, {"name2", "fillOn"}, {"name3", "fillAmount"}, {"parentName", "ColourRows"},
                         {"value", fillInfo().value("defaultValue")}, {"vectorSize", 4}, {"updateType", "resetEvent"}}));

  // Without a switch or an amount those parts are hidden; a row not on screen sends nothing.
  QVariantMap fade = fillInfo();
  fade.remove(VQParamKey::value2);
  fade.remove(VQParamKey::value3);
  ctrl->configureWithInfo(fade);
  EXPECT_TRUE(ctrl->activeButton()->isHidden());
  EXPECT_TRUE(ctrl->sliderPlaceholder()->isHidden());
  delegate.events.clear();
  ctrl->view()->hide();
  // The colour panel is a window of its own and may still report when the row is hidden. Green
  // differs from the stored red, so it is the hiding that keeps the event back.
  ctrl->colorWell()->takeColor(Qt::green);
  EXPECT_TRUE(delegate.events.isEmpty());
}
