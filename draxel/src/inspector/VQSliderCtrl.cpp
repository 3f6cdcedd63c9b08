/*
 * Keeps a slider, a number field and a stepper showing one value, and runs a row of up to three
 * check boxes. Values come in through configureWithInfo, which sets ranges and enabled states, and
 * updateValue, which fills the widgets. User changes go the other way: each handler brings the
 * other widgets into line and sends an event with the value as text. Signals of the slider and the
 * boxes are blocked while code sets them, so showing a value is not reported as an edit.
 */
#include "inspector/VQSliderCtrl.h"

#include "inspector/VQDoubleStepper.h"
#include "inspector/VQKeyFrameView.h"
#include "inspector/VQNumberText.h"
#include "inspector/VQParamCtrlPlacing.h"
#include "inspector/VQTextSlider.h"
#include "inspector/VQTypedEntry.h"
#include "inspector/VQInspectorWidgets.h"
#include "nodes/VQParamKeys.h"
#include "theme/VQButtonAdditions.h"
#include "theme/VQImage.h"
#include "theme/VQPlatformButton.h"
#include "theme/VQStyleSheet.h"
#include "ui/VQCheckBoxes.h"

#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include <cmath>

namespace {

// QSlider is integral: [min, max] maps onto these positions.
constexpr int sliderPositions = 10000;

// Six significant digits, so 0.12345678 is shown and sent as 0.123457.
QString numberText(double value) { return VQNumberText::format("%.6g", value); }


} // namespace

int VQNextPrecisionLevel(int level) { return level >= 3 ? 1 : level + 1; }
QString VQPrecisionImageName(int level) { return QStringLiteral("Inspector-Sensitivity-%1").arg(level); }

VQSliderCtrl::VQSliderCtrl(QObject *parent) : VQParamCtrl(parent) {
  QWidget *row = makeRow();
  slider_ = new QSlider(Qt::Horizontal, row);
  slider_->setRange(0, sliderPositions);
  slider_->setGeometry(contentLeft, 6, 140, 20);
  auto *field = new QLineEdit(row);
  field->setGeometry(contentLeft + 146, 5, 66, 22);
  setTextView(field);
  stepper_ = new VQDoubleStepper(row);
  stepper_->setGeometry(contentLeft + 214, 5, 12, 22);
  precisionButton_ = VQMakeImageButton(row, VQPrecisionImageName(1), QRect(contentLeft + 232, 7, 18, 18));
  resetButton_ = VQMakeImageButton(row, QStringLiteral("ResetTemplate"), QRect(contentLeft + 254, 7, 18, 18));
  makeKeyFrameView();
  // While the knob is held, moves are reported as part of a drag. The release then calls the
  // handler once more with false, which closes the gesture even if the last move was already
  // reported.
  connect(slider_, &QSlider::valueChanged, this, [this] { sliderChanged(slider_->isSliderDown()); });
  connect(slider_, &QSlider::sliderReleased, this, [this] { sliderChanged(false); });
  connect(field, &QLineEdit::editingFinished, this, [this, field] { textChanged(field); });
  connect(stepper_, &VQDoubleStepper::valueChanged, this, &VQSliderCtrl::stepperChanged);
  connect(precisionButton_, &QAbstractButton::clicked, this, [this] { precisionButtonPressed(); });
  connect(resetButton_, &QAbstractButton::clicked, this, [this] { resetButtonPressed(resetButton_); });
}

VQParamCtrl *VQSliderCtrl::createControllerForInfo(const QVariantMap &info, QWidget *parent) {
  return VQParamCtrlPlacing::cached<VQSliderCtrl>(info, parent);
}

// With a range of 0 to 200, position 2500 gives 200 * 2500 / 10000 = 50.
double VQSliderCtrl::sliderValue() const {
  return min_ + (max_ - min_) * slider_->value() / double(sliderPositions);
}

// The inverse of sliderValue(), rounded to a whole position. In a range of 0 to 3, the value 1
// lands on 3333 and would read back as 0.9999, which is why callers give the field and stepper the
// original number. An empty or non-finite range puts the knob at 0.
void VQSliderCtrl::setSliderValue(double value) {
  const double span = max_ - min_;
  const double position = span != 0 && std::isfinite(span) ? (value - min_) / span * sliderPositions : 0.0;
  // Without the blocker, valueChanged would run sliderChanged and send an event holding the
  // rounded position.
  const QSignalBlocker blocker(slider_);
  // Clamping comes before the conversion to int, so a value far outside the range cannot overflow
  // it. A NaN goes to 0.
  slider_->setValue(std::isfinite(position) ? int(std::lround(std::clamp(position, 0.0, double(sliderPositions)))) : 0);
}

QString VQSliderCtrl::sliderString() const { return numberText(sliderValue()); }

void VQSliderCtrl::configureStepper(VQDoubleStepper *stepper) {
  if (!stepper)
    return;
  stepper->setMinValue(paramInfo_.value(VQParamKey::minValue).toDouble());
  stepper->setMaxValue(paramInfo_.value(VQParamKey::maxValue).toDouble());
  // A step of 0.1 at precision level 3 gives 0.1 * 10^2 = 10.
  stepper->setIncrement(paramInfo_.value(VQParamKey::step).toDouble() * std::pow(10.0, step_ - 1));
}

void VQSliderCtrl::configureWithInfo(const QVariantMap &info) {
  // The range is stored before the base call, so anything there that places the knob already uses
  // the new one.
  min_ = info.value(VQParamKey::minValue).toDouble();
  max_ = info.value(VQParamKey::maxValue).toDouble();
  VQParamCtrl::configureWithInfo(info);
  if (info.isEmpty())
    return;
  // A slider without this key is read-only, whereas the check boxes below default to editable.
  const bool editable = VQParamBool(info.value(VQParamKey::editable), false);
  textView()->setAlignment(Qt::AlignCenter);
  enableTextField(textView(), editable);
  slider_->setEnabled(editable);
  stepper_->setEnabled(editable);
  // step_ is not reset here, so the chosen precision level carries over to the next parameter.
  configureStepper(stepper_);
  showResetFor(info);
  resetButton_->setEnabled(editable);
  precisionButton_->setVisible(editable);
  if (keyFrameView() && !editable)
    keyframingButton()->hide();
  labelView()->setToolTip(info.value(VQParamKey::toolTip).toString());
  resetButton_->setToolTip(QStringLiteral("Reset %1").arg(capitalized(paramName())));
  precisionButton_->setToolTip(QStringLiteral("Toggle Precision"));
  dragCount_ = 0;
}

void VQSliderCtrl::updateValue(const QVariantMap &info) {
  const double value = info.value(VQParamKey::value).toDouble();
  // 12.5 is shown as "12.5 %" with the percent unit and as "12.50" with any other.
  const QString text = info.value(VQParamKey::unit).toString() == QLatin1String("%") ? VQNumberText::format("%.1f %%", value)
                                                                                      : VQNumberText::format("%.2f", value);
  setSliderValue(value);
  stepper_->setValue(value);
  VQTypedEntry::show(textView(), text);
  showResetFor(info);
  VQParamCtrl::updateValue(info);
}

void VQSliderCtrl::showResetFor(const QVariantMap &info) {
  // An exact comparison. A missing default counts as 0, so the button then shows for any value
  // other than 0.
  resetButton_->setVisible(info.value(VQParamKey::defaultValue).toDouble() != info.value(VQParamKey::value).toDouble());
}

// The value is read back from the knob, so it moves in steps of 1/10000 of the range: 0.01 for a
// range of 0 to 100. processEvent picks the event from the drag state and dragCount_.
void VQSliderCtrl::sliderChanged(bool dragging) {
  const QString text = sliderString();
  VQTypedEntry::show(textView(), text);
  stepper_->setValue(sliderValue());
  sendValueChanged(baseEvent(text, processEvent(dragging, &dragCount_)));
}

void VQSliderCtrl::textChanged(QLineEdit *sender) {
  const std::optional<double> value = VQTypedEntry::commit(sender, QStringLiteral("%"));
  // No value from the field means nothing to send, and the slider and stepper stay as they were.
  if (!value)
    return;
  const QString text = numberText(*value);
  VQTypedEntry::show(sender, text);
  setSliderValue(*value);
  stepper_->setValue(*value);
  sendValueChanged(baseEvent(text, VQParamKey::clickEvent));
}

void VQSliderCtrl::stepperChanged(double value) {
  setSliderValue(value);
  const QString text = numberText(value);
  VQTypedEntry::show(textView(), text);
  sendValueChanged(baseEvent(text, VQParamKey::clickEvent));
}

// Changes only the stepper's increment; the slider's resolution stays the same.
void VQSliderCtrl::precisionButtonPressed() {
  step_ = VQNextPrecisionLevel(step_);
  precisionButton_->setImage(VQImage::imageNamed(VQPrecisionImageName(step_)));
  configureStepper(stepper_);
}

void VQSliderCtrl::resetButtonPressed(QObject *sender) {
  if (!qobject_cast<QAbstractButton *>(sender))
    return;
  // The default goes out as text with a reset event, 0.5 as "0.500000". The widgets are not
  // changed here.
  sendValueChanged(baseEvent(VQNumberText::format("%f", paramInfo_.value(VQParamKey::defaultValue).toDouble()),
                             VQParamKey::resetEvent));
}

VQCheckBoxCtrl::VQCheckBoxCtrl(QObject *parent) : VQParamCtrl(parent) {
  QWidget *row = makeRow();
  // All three boxes are made once, and configureWithInfo shows as many as the parameter needs.
  // They report through clicked, which setChecked does not emit.
  for (int i = 0; i < 3; ++i) {
    auto *box = new VQDarkCheckBox(row);
    box->awakeFromNib();
    box->setGeometry(contentLeft + i * 100, 6, 98, 20);
    connect(box, &QAbstractButton::clicked, this, [this, box] { checkButtonPressed(box); });
    checks_[i] = box;
  }
  resetButton_ = new VQPlatformButton(row);
  resetButton_->hide();
  keyframingButton()->hide();
}

VQParamCtrl *VQCheckBoxCtrl::createControllerForInfo(const QVariantMap &info, QWidget *parent) {
  return VQParamCtrlPlacing::made<VQCheckBoxCtrl>(info, parent);
}

// The clamp keeps a vector size outside 0 to 3 from indexing past checks_.
int VQCheckBoxCtrl::shownCount() const { return std::clamp(paramInfo_.value(VQParamKey::vectorSize).toInt(), 0, 3); }

void VQCheckBoxCtrl::configureWithInfo(const QVariantMap &info) {
  VQParamCtrl::configureWithInfo(info);
  if (info.isEmpty())
    return;
  const QStringList labels = info.value(VQParamKey::labels).toStringList();
  const QColor colour = VQStyleSheet::fetchNSColor(QStringLiteral("labelTextNormal"));
  for (int i = 0; i < 3; ++i) {
    checks_[i]->setVisible(i < shownCount());
    if (i < shownCount()) {
      checks_[i]->setText(labels.value(i));
      QPalette palette = checks_[i]->palette();
      palette.setColor(QPalette::ButtonText, colour);
      palette.setColor(QPalette::WindowText, colour);
      checks_[i]->setPalette(palette);
    }
  }
  resetButton_->hide();
}

void VQCheckBoxCtrl::updateValue(const QVariantMap &info) {
  const QVariantList values = info.value(VQParamKey::value).toList();
  const bool editable = VQParamBool(info.value(VQParamKey::editable), true);
  // The count comes from the info passed in, not from paramInfo_ as in shownCount().
  const int shown = std::clamp(info.value(VQParamKey::vectorSize).toInt(), 0, 3);
  for (int i = 0; i < 3; ++i) {
    checks_[i]->setEnabled(editable);
    if (i < shown) {
      const QSignalBlocker blocker(checks_[i]);
      // A list that is too short unchecks the rest: size 2 with one true value checks the first
      // box and clears the second.
      checks_[i]->setChecked(values.value(i).toBool());
    }
  }
  VQParamCtrl::updateValue(info);
}

// Each box reports under its own parameter name, which replaces the one from baseEvent. Turning on
// the second box sends the name stored under name2 with the value "1".
void VQCheckBoxCtrl::checkButtonPressed(QObject *sender) {
  static const QString names[] = {VQParamKey::name, VQParamKey::name2, VQParamKey::name3};
  QString name, value;
  for (int i = 0; i < 3; ++i) {
    if (sender == checks_[i]) {
      name = paramInfo_.value(names[i]).toString();
      value = checks_[i]->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    }
  }
  QVariantMap event = baseEvent(value, VQParamKey::clickEvent);
  event.insert(VQParamKey::name, name);
  sendValueChanged(event);
}
