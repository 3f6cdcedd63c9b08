/*
 * Runs an inspector row that edits a colour and, where the record has them, an on/off flag and a
 * number, with a button to reset. configureWithInfo fits the row to a record, updateValue loads
 * values into the widgets, and user actions go out as events made by baseEvent and sent by
 * sendValueChanged. In the record, value belongs to the colour, value2 to the check box and value3
 * to the slider, with name2 and name3 naming the last two. The handlers read paramInfo_, so it has
 * to describe the record on show when they run.
 */
#include "inspector/VQColourCheckboxSliderCtrl.h"

#include "inspector/VQColorWell.h"
#include "inspector/VQDoubleStepper.h"
#include "inspector/VQKeyFrameView.h"
#include "inspector/VQParamCtrlPlacing.h"
#include "inspector/VQTextSlider.h"
#include "inspector/VQVectorCtrl.h"
#include "kit/VQVector.h"
#include "nodes/VQParamKeys.h"
#include "theme/VQImage.h"
#include "theme/VQPlatformButton.h"
#include "ui/VQCheckBoxes.h"

#include <algorithm>
#include <QCheckBox>

#include <cmath>

// Converts to RGB first, so a colour given in another model such as HSV compares correctly. An
// invalid colour counts as opaque white.
std::array<double, 4> VQColourComponents(const QColor &color) {
  const QColor rgb = color.toRgb();
  if (!rgb.isValid())
    return {1, 1, 1, 1};
  return {rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
}

namespace {

// The comparison is exact, with no tolerance. A NaN on either side makes the arrays differ,
// because NaN equals nothing.
bool sameComponents(const std::array<double, 4> &a, const std::array<double, 4> &b) {
  for (int i = 0; i < 4; ++i)
    if (!(a[i] == b[i]))
      return false;
  return true;
}

// Forces components into 0 to 1: 1.4 becomes 1, -0.2 becomes 0. Non-finite values become 0 before
// the clamp, which would let a NaN through.
QColor colourOf(const std::array<double, 4> &c) {
  const auto unit = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
  return QColor::fromRgbF(float(unit(c[0])), float(unit(c[1])), float(unit(c[2])), float(unit(c[3])));
}

} // namespace

VQColourCheckboxSliderCtrl::VQColourCheckboxSliderCtrl(QObject *parent) : VQParamCtrl(parent) {
  QWidget *row = makeRow();
  activeButton_ = new VQDarkCheckBox(row);
  activeButton_->setGeometry(contentLeft, 8, 20, 20);
  colorWell_ = new VQColorWell(row);
  colorWell_->setGeometry(contentLeft + 24, 6, 52, 24);
  // The slider gets a holder of its own, so that hiding the holder removes the slider and its
  // caption together.
  sliderPlaceholder_ = new QWidget(row);
  sliderPlaceholder_->setGeometry(contentLeft + 84, 4, 80, 40);
  textSlider_ = VQTextSliderCtrl::createWithIndex(
      0, [this](VQTextSlider *slider, bool dragging) { sliderChanged(slider, dragging); }, sliderPlaceholder_);
  textSlider_->view()->setGeometry(0, 0, 80, 40);
  resetButton_ = new VQPlatformButton(row);
  resetButton_->setImage(VQImage::imageNamed(QStringLiteral("ResetTemplate")));
  resetButton_->setImageOnly(true);
  resetButton_->setBordered(false);
  resetButton_->setGeometry(contentLeft + 172, 10, 16, 16);
  connect(activeButton_, &QAbstractButton::clicked, this, [this] { activeButtonPressed(activeButton_); });
  connect(colorWell_, &VQColorWell::colorChanged, this, [this] { colourChanged(colorWell_); });
  connect(resetButton_, &QAbstractButton::clicked, this, [this] { resetButtonPressed(resetButton_); });
  makeKeyFrameView();
}

VQParamCtrl *VQColourCheckboxSliderCtrl::createControllerForInfo(const QVariantMap &info, QWidget *parent) {
  return VQParamCtrlPlacing::cached<VQColourCheckboxSliderCtrl>(info, parent);
}

void VQColourCheckboxSliderCtrl::configureStepper(VQDoubleStepper *stepper) {
  if (!stepper)
    return;
  stepper->setMinValue(paramInfo_.value(VQParamKey::minValue).toDouble());
  stepper->setMaxValue(paramInfo_.value(VQParamKey::maxValue).toDouble());
  // The record's step is scaled by a power of ten: step_ 2 uses it unchanged, 1 gives a tenth of
  // it and 3 ten times as much.
  stepper->setIncrement(std::pow(10.0, step_ - 2) * paramInfo_.value(VQParamKey::step).toDouble());
}

void VQColourCheckboxSliderCtrl::configureWithInfo(const QVariantMap &info) {
  VQParamCtrl::configureWithInfo(info);
  if (info.isEmpty())
    return;
  // configureStepper, like isValueDefault further down, reads paramInfo_ and not info, so both
  // rely on what the base call above left there.
  configureStepper(textSlider_->stepper());
  const QStringList labels = info.value(VQParamKey::labels).toStringList();
  if (!labels.isEmpty())
    textSlider_->view()->setCaption(labels.first());
  if (info.value(VQParamKey::unit).toString() == QLatin1String("degree"))
    textSlider_->setFormat(VQFormatDegrees);
  // The presence of the key decides, not its content: a value2 of false still shows the check box,
  // unticked.
  activeButton_->setHidden(!info.contains(VQParamKey::value2));
  sliderPlaceholder_->setHidden(!info.contains(VQParamKey::value3));
  resetButton_->setHidden(isValueDefault(info.value(VQParamKey::value)));
  resetButton_->setToolTip(QStringLiteral("Reset %1").arg(capitalized(paramName())));
  dragCount_ = 0;
}

void VQColourCheckboxSliderCtrl::updateValue(const QVariantMap &info) {
  const std::array<double, 4> colour = VQZeroFilledDoubles(info.value(VQParamKey::value));
  // An unchanged colour is left alone so the open dialog is not disturbed.
  if (!sameComponents(colour, VQColourComponents(colorWell_->color())))
    colorWell_->setColor(colourOf(colour));
  if (info.contains(VQParamKey::value2))
    activeButton_->setChecked(info.value(VQParamKey::value2).toBool());
  if (info.contains(VQParamKey::value3))
    textSlider_->setValue(info.value(VQParamKey::value3).toDouble());
  // isValueDefault takes the vector size and the default from paramInfo_, so the new record is
  // swapped in for the test. The old one goes back before the base class handles the update, so
  // that it does not find the new record already in place.
  const QVariantMap previous = paramInfo_;
  paramInfo_ = info;
  resetButton_->setHidden(isValueDefault(info.value(VQParamKey::value)));
  paramInfo_ = previous;
  setEnabled(VQParamBool(info.value(VQParamKey::editable), true));
  VQParamCtrl::updateValue(info);
}

// Compares only the first vectorSize components. With a size of 3, the value 1, 0, 0, 0.5 matches
// the default 1, 0, 0, 1 because the fourth is not looked at. The default is stored as a list
// whose first entry is the colour. A size outside 1 to 4 gives false, which keeps the reset button
// visible.
bool VQColourCheckboxSliderCtrl::isValueDefault(const QVariant &value) const {
  const int n = paramInfo_.value(VQParamKey::vectorSize).toInt();
  if (n < 1 || n > 4)
    return false;
  const auto a = VQZeroFilledDoubles(value);
  const auto b = VQZeroFilledDoubles(paramInfo_.value(VQParamKey::defaultValue).toList().value(0));
  for (int i = 0; i < n; ++i)
    if (!(a[i] == b[i]))
      return false;
  return true;
}

bool VQColourCheckboxSliderCtrl::valueEqual(const QVariantMap &info) const {
  return info.value(VQParamKey::value) == paramInfo_.value(VQParamKey::value);
}

void VQColourCheckboxSliderCtrl::setEnabled(bool enabled) {
  textSlider_->setEnabled(enabled);
  colorWell_->setEnabled(enabled);
  activeButton_->setEnabled(enabled);
  resetButton_->setEnabled(enabled);
  // Only a keyframe widget in its row: one left out of it must not become a window.
  if (keyFrameView() && keyFrameView()->parentWidget())
    keyFrameView()->setVisible(enabled);
}

void VQColourCheckboxSliderCtrl::setFocus(bool focus) { textSlider_->setFocus(focus); }

void VQColourCheckboxSliderCtrl::activeButtonPressed(QObject *sender) {
  if (sender != activeButton_)
    return;
  QVariantMap event = baseEvent(activeButton_->isChecked(), VQParamKey::clickEvent);
  // baseEvent describes the row as a whole, so the name is replaced to direct the change at the
  // flag's parameter. sliderChanged does the same with name3.
  event.insert(VQParamKey::name, paramInfo_.value(VQParamKey::name2));
  sendValueChanged(event);
}

void VQColourCheckboxSliderCtrl::sliderChanged(QObject *sender, bool dragging) {
  if (sender != textSlider_->view())
    return;
  // A gesture's first event makes the undo step, as in every numeric row.
  QVariantMap event = baseEvent(textSlider_->doubleValue(), processEvent(dragging, &dragCount_));
  event.insert(VQParamKey::name, paramInfo_.value(VQParamKey::name3));
  sendValueChanged(event);
}

void VQColourCheckboxSliderCtrl::colourChanged(QObject *sender) {
  // The colour dialog is not modal and can stay open after its row has been hidden or taken out of
  // its parent. A pick that arrives then is dropped and does not change a record that is no longer
  // on show.
  if (sender != colorWell_ || !view() || !view()->parentWidget() || !view()->isVisible())
    return;
  const auto colour = VQColourComponents(colorWell_->color());
  // A pick equal to the record's colour sends nothing, so it causes no needless change event.
  if (sameComponents(colour, VQZeroFilledDoubles(paramInfo_.value(VQParamKey::value))))
    return;
  QVariantMap event = baseEvent(VQVector({colour[0], colour[1], colour[2], colour[3]}).toVariant(), VQParamKey::clickEvent);
  // The event carries four components whatever the parameter uses, so the vector size goes with
  // it.
  event.insert(VQParamKey::vectorSize, paramInfo_.value(VQParamKey::vectorSize));
  sendValueChanged(event);
}

void VQColourCheckboxSliderCtrl::resetButtonPressed(QObject *sender) {
  if (!qobject_cast<QAbstractButton *>(sender))
    return;
  // A single event resets the row: it carries the whole default list, whose first entry is the
  // colour, and the names of the other two parameters so that the receiver can tell which ones
  // belong to it.
  QVariantMap event = baseEvent(paramInfo_.value(VQParamKey::defaultValue), VQParamKey::resetEvent);
  event.insert(VQParamKey::name2, paramInfo_.value(VQParamKey::name2));
  event.insert(VQParamKey::name3, paramInfo_.value(VQParamKey::name3));
  event.insert(VQParamKey::vectorSize, paramInfo_.value(VQParamKey::vectorSize));
  sendValueChanged(event);
}
