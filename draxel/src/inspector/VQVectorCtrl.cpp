/*
 * Shows a vector of up to four components in text sliders and sends the whole vector back on each
 * change. Incoming values pass through setUIValue(), which applies the display scale and degrees;
 * slider changes reach valueChanged(), where getUIValue() undoes both before the event is sent.
 * The conversions read paramInfo_, so it must hold the matching dictionary when they run. The
 * integer and rectangle variants reuse this path and override the stepper setup, the format or the
 * layout.
 */
#include "inspector/VQVectorCtrl.h"

#include "inspector/VQDoubleStepper.h"
#include "inspector/VQInspectorDelegate.h"
#include "inspector/VQInspectorWidgets.h"
#include "inspector/VQKeyFrameView.h"
#include "inspector/VQParamCtrlPlacing.h"
#include "inspector/VQSliderCtrl.h"
#include "inspector/VQTextSlider.h"
#include "kit/VQNumbers.h"
#include "kit/VQVector.h"
#include "nodes/VQParamKeys.h"
#include "theme/VQImage.h"
#include "theme/VQPlatformButton.h"

#include <QLabel>

#include <cmath>
#include <numbers>

namespace {

constexpr double vectorDegreesPerRadian = 180.0 / std::numbers::pi;

// An unknown or missing unit falls back to the plain format.
unsigned formatForUnit(const QString &unit) {
  if (unit == QLatin1String("degree"))
    return VQFormatDegrees;
  if (unit == QLatin1String(".1"))
    return VQFormatOneDecimal;
  if (unit == QLatin1String(".01"))
    return VQFormatTwoDecimals;
  if (unit == QLatin1String("1%"))
    return VQFormatPercent;
  return VQFormatPlain;
}

VQPlatformButton *rowButton(QWidget *parent, const QString &image, const QString &tip) {
  VQPlatformButton *button = VQMakeImageButton(parent, image);
  button->setToolTip(tip);
  return button;
}

bool isDegrees(const QVariantMap &info) { return info.value(VQParamKey::unit).toString() == QLatin1String("degree"); }

} // namespace

// One component is a bare number, not a vector of one. Sizes outside 1 to 3, such as the 0 read
// from a missing vectorSize, give all four components.
QVariant VQVectorValue(const std::array<double, 4> &c, int vectorSize) {
  switch (vectorSize) {
  case 1:
    return c[0];
  case 2:
    return VQVector({c[0], c[1]}).toVariant();
  case 3:
    return VQVector({c[0], c[1], c[2]}).toVariant();
  default:
    return VQVector({c[0], c[1], c[2], c[3]}).toVariant();
  }
}

VQVector4DCtrl::VQVector4DCtrl(QObject *parent) : VQParamCtrl(parent) {
  QWidget *row = makeRow();
  for (int i = 0; i < 4; ++i) {
    // Each slider sits inside a placeholder, so hiding the placeholder hides the slider with it.
    placeholders_[i] = new QWidget(row);
    sliders_[i] = VQTextSliderCtrl::createWithIndex(
        i, [this](VQTextSlider *slider, bool dragging) { valueChanged(slider, dragging); }, placeholders_[i]);
  }
  xyLinkButton_ = rowButton(row, QStringLiteral("LinkTemplate"), QString());
  xyLinkButton_->setButtonType(VQPlatformButton::Toggle);
  xyLinkButton_->setAlternateImage(VQImage::imageNamed(QStringLiteral("Link-On")));
  precisionButton_ = rowButton(row, VQPrecisionImageName(1), QStringLiteral("Toggle Precision"));
  resetButton_ = rowButton(row, QStringLiteral("ResetTemplate"), QString());
  connect(precisionButton_, &QAbstractButton::clicked, this, [this] { precisionButtonPressed(precisionButton_); });
  connect(resetButton_, &QAbstractButton::clicked, this, [this] { resetButtonPressed(resetButton_); });
  makeKeyFrameView();
  // Virtual dispatch does not reach a subclass from a base constructor, so this is the single-line
  // layout even for VQRectCtrl, which lays itself out again.
  layoutRow(26);
}

// The columns are 60 apart and 58 wide, so the fourth ends at 238, just before the link button at
// 240. Only the sliders grow with sliderHeight; the buttons stay at the top.
void VQVector4DCtrl::layoutRow(int sliderHeight) {
  const int top = 4;
  for (int i = 0; i < 4; ++i) {
    placeholders_[i]->setGeometry(contentLeft + i * 60, top, 58, sliderHeight);
    sliders_[i]->view()->setGeometry(0, 0, 58, sliderHeight);
  }
  xyLinkButton_->setGeometry(contentLeft + 240, top + 5, 16, 16);
  precisionButton_->setGeometry(contentLeft + 258, top + 5, 18, 16);
  resetButton_->setGeometry(contentLeft + 278, top + 5, 16, 16);
}

VQParamCtrl *VQVector4DCtrl::createControllerForInfo(const QVariantMap &info, QWidget *parent) {
  return VQParamCtrlPlacing::cached<VQVector4DCtrl>(info, parent);
}

// Depends on whether paramInfo_ has the labels key, so the key must be up to date before this is
// called.
QSize VQVector4DCtrl::getSize() const { return {440, paramInfo_.contains(VQParamKey::labels) ? 46 : 36}; }

std::array<double, 2> VQVector4DCtrl::displayScale(const QVariantMap &info) const {
  std::array<double, 2> scale{1, 1};
  const QVariantList list = info.value(VQParamKey::scale).toList();
  for (int i = 0; i < 2 && i < list.size(); ++i) {
    const double s = list[i].toDouble();
    // getUIValue() divides by these factors, so a zero must not get through. Missing entries stay
    // 1.
    if (s != 0 && std::isfinite(s))
      scale[i] = s;
  }
  return scale;
}

double VQVector4DCtrl::stepperIncrement() const {
  // Each level doubles the increment: with a step of 0.1, level 1 moves by 0.05 and level 2 by
  // 0.1.
  return paramInfo_.value(VQParamKey::step).toDouble() * std::pow(2.0, step_ - 2);
}

// Virtual, so that configureSteppers() picks up a subclass's own increment.
void VQVector4DCtrl::configureStepper(VQDoubleStepper *stepper) {
  if (!stepper)
    return;
  stepper->setMinValue(paramInfo_.value(VQParamKey::minValue).toDouble());
  stepper->setMaxValue(paramInfo_.value(VQParamKey::maxValue).toDouble());
  stepper->setIncrement(stepperIncrement());
}

void VQVector4DCtrl::configureSteppers() {
  for (VQTextSliderCtrl *slider : sliders_)
    configureStepper(slider->stepper());
}

void VQVector4DCtrl::applyFormats(const QVariantMap &info) {
  const unsigned format = formatForUnit(info.value(VQParamKey::unit).toString());
  for (VQTextSliderCtrl *slider : sliders_)
    slider->setFormat(format);
}

void VQVector4DCtrl::configureWithInfo(const QVariantMap &info) {
  // Brings the labels into paramInfo_ early, because getSize() is asked below, before the base
  // class is given the info.
  paramInfo_.insert(VQParamKey::labels, info.value(VQParamKey::labels));
  // getSize() tests for the key and not its value, so the invalid entry just inserted for missing
  // labels has to go again.
  if (!info.contains(VQParamKey::labels))
    paramInfo_.remove(VQParamKey::labels);
  view()->setFixedSize(getSize());
  VQParamCtrl::configureWithInfo(info);
  if (info.isEmpty())
    return;
  // Sliders beyond the vector size are hidden but keep their place, so the buttons do not move.
  const int n = info.value(VQParamKey::vectorSize).toInt();
  for (int i = 0; i < 4; ++i)
    placeholders_[i]->setVisible(i < n);
  configureSteppers();
  const QStringList labels = info.value(VQParamKey::labels).toStringList();
  for (int i = 0; i < 4; ++i)
    sliders_[i]->view()->setCaption(i < labels.size() ? labels[i] : QString());
  // Captions need 12 more pixels of slider height.
  layoutRow(labels.isEmpty() ? 26 : 38);
  resetButton_->setHidden(isValueDefault(info.value(VQParamKey::value)));
  // Has to follow the line that shows or hides the reset button, or a changed value would bring
  // the button back. A missing key leaves the buttons alone.
  if (info.contains(VQParamKey::showButtons) && !info.value(VQParamKey::showButtons).toBool()) {
    resetButton_->hide();
    precisionButton_->hide();
    keyframingButton()->hide();
  }
  // Visibility matters beyond looks: getUIValue() ignores the link while the button is hidden.
  xyLinkButton_->setVisible(info.value(VQParamKey::showLock).toBool());
  // A count left from a drag on the previous parameter must not carry over.
  dragCount_ = 0;
  resetButton_->setToolTip(QStringLiteral("Reset %1").arg(capitalized(paramName())));
  precisionButton_->setToolTip(QStringLiteral("Toggle Precision"));
}

void VQVector4DCtrl::updateValue(const QVariantMap &info) {
  // Shown with the new dictionary's scale, unit, default and size.
  applyFormats(info);
  // setUIValue() and isValueDefault() read paramInfo_, so the new dictionary stands in for it
  // during these calls. The old one is put back before setEnabled() and the base class run, so
  // those still see the previous state.
  const QVariantMap previous = paramInfo_;
  paramInfo_ = info;
  setUIValue(info.value(VQParamKey::value));
  resetButton_->setHidden(isValueDefault(info.value(VQParamKey::value)));
  paramInfo_ = previous;
  setEnabled(VQParamBool(info.value(VQParamKey::editable), true));
  VQParamCtrl::updateValue(info);
}

// Applies the scale first and then degrees: a stored pi/2 with scale 1 shows as 90, and a plain
// 0.25 with scale 2 as 0.5.
void VQVector4DCtrl::setUIValue(const QVariant &value) {
  std::array<double, 4> c = VQZeroFilledDoubles(value);
  const auto scale = displayScale(paramInfo_);
  const bool degrees = isDegrees(paramInfo_);
  for (int i = 0; i < 4; ++i) {
    c[i] *= scale[i % 2];
    if (degrees)
      c[i] *= vectorDegreesPerRadian;
    sliders_[i]->setValue(c[i]);
  }
}

// The inverse of setUIValue(). index is the component that was edited; it decides which way a
// linked pair is copied.
QVariant VQVector4DCtrl::getUIValue(int index) const {
  std::array<double, 4> c{};
  const auto scale = displayScale(paramInfo_);
  const bool degrees = isDegrees(paramInfo_);
  for (int i = 0; i < 4; ++i) {
    c[i] = sliders_[i]->doubleValue() / scale[i % 2];
    if (degrees)
      c[i] /= vectorDegreesPerRadian;
  }
  // isHidden() asks whether the button itself was hidden, so the link also works while the window
  // is not on screen.
  if (!xyLinkButton_->isHidden() && xyLinkButton_->state() == VQPlatformButton::On) {
    // The copy is made after the scale is removed, so the stored components become equal, not the
    // displayed ones. With a scale of 1 and 2, setting x to 3 gives 3 and 3, which setUIValue()
    // would show as 3 and 6. Editing z or w leaves x and y alone.
    if (index == 0)
      c[1] = c[0];
    else if (index == 1)
      c[0] = c[1];
  }
  return VQVectorValue(c, paramInfo_.value(VQParamKey::vectorSize).toInt());
}

bool VQVector4DCtrl::isValueDefault(const QVariant &value) const {
  const int n = paramInfo_.value(VQParamKey::vectorSize).toInt();
  // Without a usable size nothing counts as the default, so the reset button stays available.
  if (n < 1 || n > 4)
    return false;
  const auto a = VQZeroFilledDoubles(value);
  // A missing default reads as zeros, so an all-zero value then counts as the default.
  const auto b = VQZeroFilledDoubles(paramInfo_.value(VQParamKey::defaultValue));
  for (int i = 0; i < n; ++i)
    if (!(a[i] == b[i])) // NaN differs from everything
      return false;
  return true;
}

bool VQVector4DCtrl::valueEqual(const QVariantMap &info) const {
  return info.value(VQParamKey::value) == paramInfo_.value(VQParamKey::value);
}

void VQVector4DCtrl::setEnabled(bool enabled) {
  for (VQTextSliderCtrl *slider : sliders_)
    slider->setEnabled(enabled);
  // Reset is greyed out when disabled, while precision disappears, and it stays hidden when
  // showButtons is false.
  resetButton_->setEnabled(enabled);
  precisionButton_->setVisible(enabled && !(paramInfo_.contains(VQParamKey::showButtons) &&
                                            !paramInfo_.value(VQParamKey::showButtons).toBool()));
  // Only a keyframe widget in its row: one left out of it must not become a window.
  if (keyFrameView() && keyFrameView()->parentWidget())
    keyFrameView()->setVisible(enabled);
}

void VQVector4DCtrl::setFocus(bool focus) {
  for (VQTextSliderCtrl *slider : sliders_)
    slider->setFocus(focus);
}

void VQVector4DCtrl::valueChanged(QObject *sender, bool dragging) {
  auto *slider = qobject_cast<VQTextSlider *>(sender);
  if (!slider)
    return;
  const int index = slider->itemIndex();
  // processEvent() gets the address of dragCount_, which carries the drag's state from one
  // callback to the next.
  const QString updateType = processEvent(dragging, &dragCount_);
  const QVariant value = getUIValue(index);
  if (!value.isValid())
    return;
  QVariantMap event = baseEvent(value, updateType);
  // The event holds the full vector; vectorIndex tells the receiver which component was edited.
  event.insert(VQParamKey::vectorSize, paramInfo_.value(VQParamKey::vectorSize));
  event.insert(VQParamKey::vectorIndex, index);
  sendValueChanged(event);
}

void VQVector4DCtrl::precisionButtonPressed(QObject *sender) {
  if (!qobject_cast<QAbstractButton *>(sender))
    return;
  // Must change before configureSteppers(), which derives the increments from it.
  step_ = VQNextPrecisionLevel(step_);
  precisionButton_->setImage(VQImage::imageNamed(VQPrecisionImageName(step_)));
  configureSteppers();
}

VQParamCtrl *VQVector4iCtrl::createControllerForInfo(const QVariantMap &info, QWidget *parent) {
  return VQParamCtrlPlacing::cached<VQVector4iCtrl>(info, parent);
}

void VQVector4iCtrl::configureStepper(VQDoubleStepper *stepper) {
  if (!stepper)
    return;
  VQVector4DCtrl::configureStepper(stepper);
  // Replaces the increment the base class just set, using powers of ten that start at 1. With a
  // step of 1, level 1 moves by 1 and level 2 by 10, where the base class would give 0.5 and 1.
  stepper->setIncrement(paramInfo_.value(VQParamKey::step).toDouble() * std::pow(10.0, step_ - 1));
}

void VQVector4iCtrl::applyFormats(const QVariantMap &info) {
  VQVector4DCtrl::applyFormats(info);
  // Runs after the base class so that the whole-number format wins over the one chosen for the
  // unit.
  for (VQTextSliderCtrl *slider : sliders_)
    slider->setFormat(VQFormatWhole);
}

// Repeats the sizing and layout because the base constructor could not reach this class's
// overrides.
VQRectCtrl::VQRectCtrl(QObject *parent) : VQVector4DCtrl(parent) {
  view()->setFixedSize(getSize());
  layoutRow(26);
}

void VQRectCtrl::layoutRow(int sliderHeight) {
  static const char *captions[] = {"X", "Y", "W", "H"};
  for (int i = 0; i < 4; ++i) {
    // i % 2 picks the column and i / 2 the line. The fourth slider at height 26 starts at x 110
    // and y 40 and ends at 66; at height 38 it ends at 90, within the 92 that getSize() gives with
    // labels.
    placeholders_[i]->setGeometry(contentLeft + (i % 2) * 110, 4 + (i / 2) * (sliderHeight + 10), 100, sliderHeight);
    sliders_[i]->view()->setGeometry(0, 0, 100, sliderHeight);
    sliders_[i]->view()->setToolTip(QString::fromLatin1(captions[i]));
  }
  xyLinkButton_->setGeometry(contentLeft + 222, 9, 16, 16);
  precisionButton_->setGeometry(contentLeft + 242, 9, 18, 16);
  resetButton_->setGeometry(contentLeft + 264, 9, 16, 16);
}

VQParamCtrl *VQRectCtrl::createControllerForInfo(const QVariantMap &info, QWidget *parent) {
  return VQParamCtrlPlacing::cached<VQRectCtrl>(info, parent);
}

QSize VQRectCtrl::getSize() const { return {440, paramInfo_.contains(VQParamKey::labels) ? 92 : 82}; }

// Takes the limits as arguments because they differ between the horizontal and vertical
// components, which the single-argument overload cannot express.
void VQRectCtrl::configureStepper(VQDoubleStepper *stepper, double min, double max) {
  if (!stepper)
    return;
  stepper->setMinValue(min);
  stepper->setMaxValue(max);
  stepper->setIncrement(stepperIncrement());
}

// Limits are pairs: the first entry serves x and width, the second y and height. A maximum of 1920
// and 1080 therefore limits the width to 1920 and the height to 1080. Missing limits or entries
// become 0 and 1, as does a plain number, which converts to an empty list.
void VQRectCtrl::configureSteppers() {
  const QVariant minValue = paramInfo_.value(VQParamKey::minValue);
  const QVariant maxValue = paramInfo_.value(VQParamKey::maxValue);
  const QVariantList mins = minValue.isValid() ? minValue.toList() : QVariantList{0, 0};
  const QVariantList maxs = maxValue.isValid() ? maxValue.toList() : QVariantList{1, 1};
  for (int i = 0; i < 4; ++i)
    configureStepper(sliders_[i]->stepper(), mins.value(i % 2).toDouble(), maxs.value(i % 2, 1).toDouble());
}
