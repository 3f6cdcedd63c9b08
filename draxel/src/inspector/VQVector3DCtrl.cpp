/*
 * Edits a vector of up to three numbers through line edits and steppers, with the field texts as
 * the working copy of the value. showValue() turns the info's numbers into text, in degrees if the
 * unit asks for it, and getValue() reads the texts back into radians. A typed entry or a stepper
 * change first goes through setField(), then sendEvent() collects the whole vector from the
 * fields. That order matters, since an event sent earlier would carry the old text.
 */
#include "inspector/VQVector3DCtrl.h"

#include "inspector/VQDoubleStepper.h"
#include "inspector/VQInspectorWidgets.h"
#include "inspector/VQNumberText.h"
#include "inspector/VQParamCtrlPlacing.h"
#include "inspector/VQSliderCtrl.h"
#include "inspector/VQTextSlider.h"
#include "inspector/VQTypedEntry.h"
#include "inspector/VQVectorCtrl.h"
#include "kit/VQVector.h"
#include "nodes/VQParamKeys.h"
#include "theme/VQImage.h"
#include "theme/VQPlatformButton.h"

#include <algorithm>
#include <QLineEdit>

#include <cmath>
#include <numbers>

namespace {
// About 57.2958: showValue() multiplies by it and getValue() divides by it.
constexpr double degreesPerRadian = 180.0 / std::numbers::pi;
} // namespace

VQVector3DCtrl::VQVector3DCtrl(QObject *parent) : VQParamCtrl(parent) {
  QWidget *row = makeRow();
  for (int i = 0; i < 3; ++i) {
    auto *field = new QLineEdit(row);
    // Each cell is 78 wide: a 62 wide field, a gap of 1, a 12 wide stepper and 3 left over. The
    // third cell ends at 231, before the precision button at 238.
    field->setGeometry(contentLeft + i * 78, 8, 62, 22);
    setTextAlignment(VQParamKey::center, field);
    enableTextField(field, true);
    // editingFinished can come twice for one edit, on Return and on focus loss; textChanged()
    // relies on VQTypedEntry to drop the second.
    connect(field, &QLineEdit::editingFinished, this, [this, field] { textChanged(field); });
    auto *stepper = new VQDoubleStepper(row);
    stepper->setGeometry(contentLeft + i * 78 + 63, 8, 12, 22);
    connect(stepper, &VQDoubleStepper::valueChanged, this, [this, stepper] { stepperChanged(stepper); });
    fields_[i] = field;
    steppers_[i] = stepper;
  }
  auto button = [row](const QString &image, int x) { return VQMakeImageButton(row, image, QRect(x, 11, 16, 16)); };
  // Level 1 matches the initial step_.
  precisionButton_ = button(VQPrecisionImageName(1), contentLeft + 238);
  resetButton_ = button(QStringLiteral("ResetTemplate"), contentLeft + 258);
  connect(precisionButton_, &QAbstractButton::clicked, this, [this] { precisionButtonPressed(precisionButton_); });
  connect(resetButton_, &QAbstractButton::clicked, this, [this] { resetButtonPressed(resetButton_); });
  makeKeyFrameView();
}

VQParamCtrl *VQVector3DCtrl::createControllerForInfo(const QVariantMap &info, QWidget *parent) {
  return VQParamCtrlPlacing::cached<VQVector3DCtrl>(info, parent);
}

bool VQVector3DCtrl::degrees() const { return paramInfo_.value(VQParamKey::unit).toString() == QLatin1String("degree"); }

// Takes the value in the displayed unit. Going through VQTypedEntry::show() also makes this text
// the one a later commit() compares with.
void VQVector3DCtrl::setField(int index, double value) {
  VQTypedEntry::show(fields_[index], degrees() ? VQNumberText::fractionDigits(value, 3) + QChar(0x00B0)
                                                : VQNumberText::shortest(value));
  steppers_[index]->setValue(value);
}

void VQVector3DCtrl::configureWithInfo(const QVariantMap &info) {
  VQParamCtrl::configureWithInfo(info);
  if (info.isEmpty())
    return;
  // The unit, limits and step used from here on are read from paramInfo_, not from info.
  showValue(info);
  for (VQDoubleStepper *stepper : steppers_)
    configureStepper(stepper);
  resetButton_->setToolTip(QStringLiteral("Reset %1").arg(paramName()));
  precisionButton_->setToolTip(QStringLiteral("Toggle Precision"));
}

void VQVector3DCtrl::updateValue(const QVariantMap &info) {
  showValue(info);
  VQParamCtrl::updateValue(info);
}

void VQVector3DCtrl::showValue(const QVariantMap &info) {
  const int n = info.value(VQParamKey::vectorSize).toInt();
  // A size outside 1 to 3 leaves the fields and the reset button as they were.
  if (n >= 1 && n <= 3) {
    const auto values = VQZeroFilledDoubles(info.value(VQParamKey::value));
    const auto defaults = VQZeroFilledDoubles(info.value(VQParamKey::defaultValue));
    bool isDefault = true;
    for (int i = 0; i < 3; ++i) {
      fields_[i]->setVisible(i < n);
      steppers_[i]->setVisible(i < n);
      if (i < n) {
        // Compares the stored numbers exactly, before the conversion to degrees, so rounding in
        // the text cannot make a changed value look like the default.
        isDefault = isDefault && values[i] == defaults[i];
        setField(i, degrees() ? values[i] * degreesPerRadian : values[i]);
      }
    }
    resetButton_->setHidden(isDefault);
  }
}

bool VQVector3DCtrl::valueEqual(const QVariantMap &info) const {
  return info.value(VQParamKey::value) == paramInfo_.value(VQParamKey::value);
}

void VQVector3DCtrl::configureStepper(VQDoubleStepper *stepper) {
  if (!stepper)
    return;
  stepper->setMinValue(paramInfo_.value(VQParamKey::minValue).toDouble());
  stepper->setMaxValue(paramInfo_.value(VQParamKey::maxValue).toDouble());
  // Each level is a factor of ten: with a step of 0.1, level 1 moves by 0.01 and level 2 by 0.1.
  stepper->setIncrement(paramInfo_.value(VQParamKey::step).toDouble() * std::pow(10.0, step_ - 2));
}

// Reads hidden fields as well, so the result has three components whatever the vector size. In
// degrees a text of 90° gives 90 / 57.2958, about 1.5708.
QVariant VQVector3DCtrl::getValue() const {
  std::vector<double> c;
  for (QLineEdit *field : fields_) {
    const double v = VQNumberText::leadingDouble(field->text());
    c.push_back(degrees() ? v / degreesPerRadian : v);
  }
  return VQVector('d', c).toVariant();
}

void VQVector3DCtrl::sendEvent(int index) {
  // Each edit is one undo step.
  QVariantMap event = baseEvent(getValue(), VQParamKey::clickEvent);
  event.insert(VQParamKey::vectorSize, paramInfo_.value(VQParamKey::vectorSize));
  event.insert(VQParamKey::vectorIndex, index);
  sendValueChanged(event);
}

void VQVector3DCtrl::textChanged(QLineEdit *field) {
  const int index = int(std::find(fields_.begin(), fields_.end(), field) - fields_.begin());
  const std::optional<double> value = VQTypedEntry::commit(field, QString(QChar(0x00B0)));
  // An index of 3 means the field is not one of this control's.
  if (!value || index >= 3)
    return;
  // Rewrites the entry as a formatted number, so "45+45" becomes 90 with its unit, and marks it as
  // shown so that the next editingFinished sends nothing.
  setField(index, *value);
  sendEvent(index);
}

void VQVector3DCtrl::stepperChanged(QObject *sender) {
  auto *stepper = qobject_cast<VQDoubleStepper *>(sender);
  if (!stepper)
    return;
  const int index = int(std::find(steppers_.begin(), steppers_.end(), stepper) - steppers_.begin());
  // The text must be updated before sendEvent(), which reads the fields and not the steppers.
  if (index < 3)
    setField(index, stepper->value());
  sendEvent(index < 3 ? index : 0);
}

void VQVector3DCtrl::precisionButtonPressed(QObject *sender) {
  if (!qobject_cast<QAbstractButton *>(sender))
    return;
  // The new level has to be set first, as both the image and the increments are derived from it.
  step_ = VQNextPrecisionLevel(step_);
  precisionButton_->setImage(VQImage::imageNamed(VQPrecisionImageName(step_)));
  for (VQDoubleStepper *stepper : steppers_)
    configureStepper(stepper);
}
