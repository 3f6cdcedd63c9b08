// The text slider: drag arithmetic, formats, typed arithmetic, stepper and
// hover, and the update types its owner derives from the gesture.

#include "param_ctrl_test_support.h"

#include "inspector/VQDoubleStepper.h"
#include "inspector/VQParamCtrl.h"
#include "inspector/VQTextSlider.h"

#include <QApplication>
#include <QEnterEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Drives a text slider by direct calls or by real Qt events and checks its value, its shown text
// and the updates it reports. The slider calls back with a dragging flag, and processEvent() turns
// that flag and the running dragCount into a type name that is added to types. A gesture therefore
// leaves a readable trace, such as click, drag, release for two steps. The screen width sets the
// scale of a drag and comes from a provider shared by all sliders, so the fixture installs its own
// and removes it when destroyed. Tests that check several actions clear types in between.
struct SliderFixture {
  explicit SliderFixture(double screenWidth, double min = 0, double max = 100, double inc = 1) {
    VQTextSlider::setScreenWidthProvider([screenWidth] { return screenWidth; });
    // The callback holds this and writes to types and dragCount, so a fixture must stay where it
    // was built for as long as its slider can report.
    ctrl = VQTextSliderCtrl::createWithIndex(
        2, [this](VQTextSlider *, bool dragging) { types << VQParamCtrl::processEvent(dragging, &dragCount); },
        host.get());
    slider()->resize(80, 28);
    slider()->stepper()->setMinValue(min);
    slider()->stepper()->setMaxValue(max);
    slider()->stepper()->setIncrement(inc);
  }
  ~SliderFixture() { VQTextSlider::setScreenWidthProvider({}); }
  VQTextSlider *slider() const { return ctrl->view(); }
  // Press at x, drag by each step, release.
  void drag(double x, const std::vector<double> &steps) {
    // The middle of the strip is used so that the press starts a drag and does not land in the
    // text field.
    const double y = slider()->sliderRect().center().y();
    slider()->mouseDownAt({x, y});
    // x adds up, so each step is a distance from the last position. A press at 10 with steps of 72
    // and 72 visits 82 and then 154.
    for (double step : steps)
      slider()->mouseDraggedTo({x += step, y});
    slider()->mouseUpAt();
  }

  std::unique_ptr<QWidget> host = vqMakeInspectorHost();
  VQTextSliderCtrl *ctrl = nullptr;
  QStringList types;
  int dragCount = 0;
};

} // namespace

TEST(TextSliderDrag, MovesByRangeOverScreenWidth) {
  // The value moves by step / screen * (max - min): 144 / 1440 * 100 = 10, so 20 becomes 30. From
  // 95 the same drag would reach 105 and stops at 100. With limits of a billion either way that
  // scale would be useless, so each point moves by inc instead: 1 + 5 * 0.1 = 1.5.
  const struct {
    double screen, min, max, inc, start;
    std::vector<double> steps;
    double expected;
  } cases[] = {
      {1440, 0, 100, 1, 20, {144}, 30},           // a tenth of the screen: a tenth of the range
      {1440, 0, 100, 1, 20, {72, 72}, 30},        // steps add only their own movement
      {1440, 0, 100, 1, 95, {144}, 100},          // clamped at the maximum
      {1440, 0, 100, 1, 5, {-1440}, 0},           // and at the minimum
      {1440, -1e9, 1e9, 0.1, 1, {5}, 1.5},        // unbounded: each point moves by inc
      {1440, -1e9, 1e9, 0.1, 1, {0, 0}, 1},       // vertical-only movement changes nothing
  };
  for (const auto &c : cases) {
    SliderFixture f(c.screen, c.min, c.max, c.inc);
    f.slider()->setValue(c.start);
    f.drag(10, c.steps);
    EXPECT_NEAR(f.slider()->doubleValue(), c.expected, 1e-9) << c.start;
    QStringList expected{QStringLiteral("clickEvent")};
    // The first step is reported as the click and only later ones as drags, so n steps give n - 1
    // drag events. Steps of zero are reported as well, although the value stays put.
    for (size_t i = 1; i < c.steps.size(); ++i)
      expected << QStringLiteral("dragEvent");
    expected << QStringLiteral("releaseEvent");
    EXPECT_EQ(f.types, expected);
  }
}

TEST(TextSliderDrag, NoScreenOrDisabledChangesNothing) {
  // A width of zero gives no scale to divide by, so the drag must leave the value alone.
  SliderFixture noScreen(0);
  noScreen.slider()->setValue(20);
  noScreen.drag(10, {144});
  EXPECT_EQ(noScreen.slider()->doubleValue(), 20);
  // The release alone reports a click; no drag step was sent.
  EXPECT_EQ(noScreen.types, QStringList{QStringLiteral("clickEvent")});

  SliderFixture disabled(1440);
  disabled.ctrl->setEnabled(false);
  // Setting the value from code still works on a disabled slider. Only the drag, which would have
  // led to 30, is ignored.
  disabled.slider()->setValue(20);
  disabled.drag(10, {144});
  disabled.slider()->mouseEntered();
  EXPECT_EQ(disabled.slider()->doubleValue(), 20);
  EXPECT_TRUE(disabled.types.isEmpty());
  EXPECT_TRUE(disabled.slider()->stepper()->isHidden());
  EXPECT_TRUE(disabled.slider()->textField()->isReadOnly());
}

TEST(TextSliderDrag, RealMouseEventsOnTheStrip) {
  SliderFixture f(800);
  f.slider()->setValue(50);
  const int y = f.slider()->sliderRect().center().y();
  QTest::mousePress(f.slider(), Qt::LeftButton, {}, QPoint(10, y));
  // A move is caused by no button, hence Qt::NoButton, but it must list the left button as held to
  // count as part of the drag.
  QMouseEvent move(QEvent::MouseMove, QPointF(90, y), f.slider()->mapToGlobal(QPointF(90, y)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(f.slider(), &move);
  // The border type follows the state: 2 during a drag, 0 at rest, and 1 while the text has focus,
  // as the format test shows.
  EXPECT_EQ(f.slider()->borderType(), 2u);
  QTest::mouseRelease(f.slider(), Qt::LeftButton, {}, QPoint(90, y));
  // The pointer went from 10 to 90, so 80 / 800 * 100 = 10 is added to 50.
  EXPECT_EQ(f.slider()->doubleValue(), 60);
  EXPECT_EQ(f.slider()->borderType(), 0u);
  EXPECT_EQ(f.types, (QStringList{"clickEvent", "releaseEvent"}));
}

TEST(TextSliderFormat, ShowsEachKind) {
  SliderFixture f(800);
  VQTextSlider *slider = f.slider();
  slider->setValue(1.23456789);
  EXPECT_EQ(slider->stringValue(), QStringLiteral("1.235"));
  // The value read back is the rounded one that is shown, not the 1.23456789 that was set.
  EXPECT_EQ(slider->doubleValue(), 1.235);
  // Typing keeps the number's own precision.
  slider->setTextFocus(true);
  EXPECT_EQ(slider->stringValue(), QStringLiteral("1.235"));
  EXPECT_EQ(slider->borderType(), 1u);
  slider->setTextFocus(false);
  // Ties go to the even digit: 2.5 shows 2, 3.5 shows 4 and 2.125 shows 2.12. These numbers are
  // exact in binary, so they are true ties. A small negative number that rounds to nothing shows
  // 0, without a sign or trailing zeros.
  const struct {
    unsigned kind;
    double value;
    const char *shown;
  } cases[] = {
      {VQFormatDegrees, 45, "45\u00b0"}, {VQFormatPercent, 50, "50%"},   {VQFormatWhole, 2.5, "2"},
      {VQFormatWhole, 3.5, "4"},         {VQFormatOneDecimal, 0.25, "0.2"}, {VQFormatTwoDecimals, 2.125, "2.12"},
      {VQFormatTwoDecimals, -0.001, "0"},
  };
  for (const auto &c : cases) {
    slider->setFormat(c.kind);
    slider->setValue(c.value);
    EXPECT_EQ(slider->stringValue(), QString::fromUtf8(c.shown)) << c.kind << " " << c.value;
  }
}

TEST(TextSliderFormat, TypedArithmeticAndStepper) {
  SliderFixture f(800);
  VQTextSlider *slider = f.slider();
  slider->setValue(1);
  // The entries run in order on one slider. "3*" and "(2" cannot be evaluated, so the 90 from the
  // entry before them stays.
  const struct {
    const char *typed;
    double value;
  } cases[] = {{"3*4", 12}, {"2/4", 0.5}, {"90\u00b0", 90}, {"3*", 90}, {"(2", 90}};
  for (const auto &c : cases) {
    slider->textField()->setText(QString::fromUtf8(c.typed));
    slider->textChanged();
    EXPECT_EQ(slider->doubleValue(), c.value) << c.typed;
  }
  f.types.clear();
  slider->setValue(99.5);
  // 99.5 + 1 would be 100.5, so the step stops at the maximum of 100. It counts as one click, like
  // a finished edit.
  slider->stepper()->stepBy(1);
  EXPECT_EQ(slider->doubleValue(), 100);
  EXPECT_EQ(f.types, QStringList{QStringLiteral("clickEvent")});

  // The field commits once when editing ends, by Return or by focus loss.
  f.types.clear();
  slider->textField()->setFocus();
  slider->textField()->selectAll();
  QTest::keyClicks(slider->textField(), QStringLiteral("7+1"));
  QTest::keyClick(slider->textField(), Qt::Key_Return);
  // Return has already committed the 8, and losing focus ends editing again. Only one click may be
  // reported for the two.
  slider->textField()->clearFocus();
  EXPECT_EQ(slider->doubleValue(), 8);
  EXPECT_EQ(f.types, QStringList{QStringLiteral("clickEvent")});
}

TEST(TextSliderFormat, StepperShowsWhileHovering) {
  SliderFixture f(800);
  VQTextSlider *slider = f.slider();
  EXPECT_TRUE(slider->stepper()->isHidden());
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), slider->mapToGlobal(QPointF(5, 5)));
  QApplication::sendEvent(slider, &enter);
  EXPECT_FALSE(slider->stepper()->isHidden());
  // A drag hides it.
  f.drag(10, {8});
  EXPECT_TRUE(slider->stepper()->isHidden());
  // The pointer enters again so that the stepper is showing; otherwise the check after the leave
  // event would pass with nothing to hide.
  QApplication::sendEvent(slider, &enter);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(slider, &leave);
  EXPECT_TRUE(slider->stepper()->isHidden());
}

TEST(TextSliderFormat, AFocusedFieldShowsItsWholeNumber) {
  // The width of a vector row's component.
  SliderFixture f(800, -1e6, 1e6);
  // The fixture's limits are widened to a million either way because 1920 and -540.25 would be
  // clamped by the default 0 to 100.
  VQTextSlider *slider = f.slider();
  slider->resize(58, 26);
  f.host->show();
  VQTextSliderField *field = slider->textField();
  for (double value : {60.0, 1920.0, -540.25, 0.125}) {
    slider->setValue(value);
    field->setFocus();
    slider->setTextFocus(true);
    // The room is what is left of the field after its text margins, less 4 more. The focused text
    // must fit in it whole, or its start or end would scroll out of view.
    const int room = field->contentsRect().width() - field->textMargins().left() - field->textMargins().right() - 4;
    EXPECT_LE(field->fontMetrics().horizontalAdvance(field->text()), room) << field->text().toStdString();
    slider->setTextFocus(false);
  }
}
