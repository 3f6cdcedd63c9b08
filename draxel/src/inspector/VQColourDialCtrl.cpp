/*
 * Runs the dial parameters of the inspector: the base controller ties a dial to a text slider, and
 * the derived one adds a stepper and an editable list. Info maps come in through configureWithInfo
 * and updateValue, which bring the controls to the parameter's state. User edits go out through
 * sendValue, after the other controls have been set to the new number, with an update type that
 * marks them as click, drag, release or reset. The dial and the slider share dragCount_ to find
 * the first event of a drag, so it has to be back at 0 when a drag ends.
 */
#include "inspector/VQColourDialCtrl.h"

#include "inspector/VQColourDial.h"
#include "inspector/VQDoubleStepper.h"
#include "inspector/VQInspectorWidgets.h"
#include "inspector/VQKeyFrameView.h"
#include "inspector/VQNumberText.h"
#include "inspector/VQParamCtrlPlacing.h"
#include "inspector/VQSliderCtrl.h"
#include "inspector/VQTextSlider.h"
#include "nodes/VQParamKeys.h"
#include "theme/VQColorAdditions.h"
#include "theme/VQImage.h"
#include "theme/VQPlatformButton.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>

#include <cmath>

namespace {


} // namespace

VQColourDialCtrl::VQColourDialCtrl(QObject *parent) : VQParamCtrl(parent) {
  QWidget *row = makeRow();
  labelView()->setGeometry(0, 2, 140, 18);
  labelView()->setAlignment(Qt::AlignCenter);
  keyframingButton()->setGeometry(110, 0, 24, 20);
  dialView_ = new VQColourDial(row);
  dialView_->setGeometry(35, 24, 70, 70);
  dialView_->setDoubleValue(0);
  dialView_->dragHandler = [this] { syncControls(); };
  // dialChanged is virtual and is looked up when the release happens, so an override in a derived
  // class runs although the dial is wired up here.
  dialView_->action = [this](VQColourDial *dial) { dialChanged(dial); };
  placeholder_ = new QWidget(row);
  placeholder_->setGeometry(30, 100, 80, 40);
  // The dial's steps 0 to 2 map to image numbers 1 to 3.
  precisionButton_ = VQMakeImageButton(row, VQPrecisionImageName(dialView_->step() + 1), QRect(36, 146, 18, 16));
  resetButton_ = VQMakeImageButton(row, QStringLiteral("ResetTemplate"), QRect(88, 146, 16, 16));
  connect(precisionButton_, &QAbstractButton::clicked, this, [this] { precisionButtonPressed(precisionButton_); });
  connect(resetButton_, &QAbstractButton::clicked, this, [this] { resetButtonPressed(resetButton_); });
  if (QByteArray(metaObject()->className()) == "VQColourDialCtrl") {
    textSlider_ = VQTextSliderCtrl::createWithIndex(
        0, [this](VQTextSlider *slider, bool dragging) { valueChanged(slider, dragging); }, placeholder_);
    textSlider_->view()->setGeometry(0, 0, 80, 40);
    makeKeyFrameView();
  }
}

VQParamCtrl *VQColourDialCtrl::createControllerForInfo(const QVariantMap &info, QWidget *parent) {
  return VQParamCtrlPlacing::cached<VQColourDialCtrl>(info, parent);
}

void VQColourDialCtrl::configureWithInfo(const QVariantMap &info) {
  VQParamCtrl::configureWithInfo(info);
  if (info.isEmpty())
    return;
  // The range must be in place before updateValue sets the number, since the dial clamps it: on
  // the dial's starting range of 0 to 1, a value of 5 from a 0 to 10 parameter would become 1.
  dialView_->setMinValue(info.value(VQParamKey::minValue).toDouble());
  dialView_->setMaxValue(info.value(VQParamKey::maxValue).toDouble());
  updateValue(info);
  if (textSlider_) {
    configureStepper(textSlider_->stepper());
    const QStringList labels = info.value(VQParamKey::labels).toStringList();
    if (!labels.isEmpty())
      textSlider_->view()->setCaption(labels.first());
  }
  // Without a usable image the dial keeps the one it has.
  const QVariant bg = info.value(VQParamKey::bg);
  if (bg.canConvert<QImage>() && !bg.value<QImage>().isNull())
    dialView_->setOuterImage(bg.value<QImage>());
  resetButton_->setHidden(info.value(VQParamKey::value).toDouble() == info.value(VQParamKey::defaultValue).toDouble());
  resetButton_->setToolTip(QStringLiteral("Reset %1").arg(capitalized(paramName())));
  precisionButton_->setToolTip(QStringLiteral("Toggle Precision"));
  dragCount_ = 0;
}

void VQColourDialCtrl::updateValue(const QVariantMap &info) {
  const double value = info.value(VQParamKey::value).toDouble();
  dialView_->setDoubleValue(value);
  if (textSlider_)
    textSlider_->setValue(value);
  // An exact comparison: the button hides when both values convert to the same double.
  resetButton_->setHidden(value == info.value(VQParamKey::defaultValue).toDouble());
  // A missing flag counts as editable.
  setEnabled(VQParamBool(info.value(VQParamKey::editable), true));
  VQParamCtrl::updateValue(info);
}

bool VQColourDialCtrl::valueEqual(const QVariantMap &info) const {
  // Compared as numbers, so the text "1.0" equals 1; a missing or unreadable value counts as 0.
  return info.value(VQParamKey::value).toDouble() == paramInfo_.value(VQParamKey::value).toDouble();
}

void VQColourDialCtrl::setEnabled(bool enabled) {
  if (textSlider_)
    textSlider_->setEnabled(enabled);
  dialView_->setEnabled(enabled);
  resetButton_->setEnabled(enabled);
  // A read-only parameter hides the precision button, while the reset button is merely disabled.
  precisionButton_->setVisible(enabled);
  // Only a keyframe widget in its row: one left out of it must not become a window.
  if (keyFrameView() && keyFrameView()->parentWidget())
    keyFrameView()->setVisible(enabled);
}

void VQColourDialCtrl::setFocus(bool focus) {
  if (textSlider_)
    textSlider_->setFocus(focus);
}

void VQColourDialCtrl::configureStepper(VQDoubleStepper *stepper) {
  if (!stepper)
    return;
  stepper->setMinValue(paramInfo_.value(VQParamKey::minValue).toDouble());
  stepper->setMaxValue(paramInfo_.value(VQParamKey::maxValue).toDouble());
  // The increment halves with each finer dial step: a parameter step of 0.1 gives 0.1 at dial step
  // 2, 0.05 at 1 and 0.025 at 0.
  stepper->setIncrement(paramInfo_.value(VQParamKey::step).toDouble() * std::pow(2.0, dialView_->step() - 2));
}

void VQColourDialCtrl::sendValue(const QString &value, const QString &updateType) {
  sendValueChanged(baseEvent(value, updateType));
}

void VQColourDialCtrl::syncControls() {
  if (textSlider_)
    textSlider_->setValue(dialView_->doubleValue());
  ++dragCount_;
  // The first step of a drag goes out as a click and the later ones as drags. With this class's
  // dialChanged, three steps and a release send click, drag, drag, release.
  sendValue(dialView_->stringValue(), dragCount_ == 1 ? VQParamKey::clickEvent : VQParamKey::dragEvent);
}

void VQColourDialCtrl::valueChanged(QObject *sender, bool dragging) {
  auto *slider = qobject_cast<VQTextSlider *>(sender);
  if (!slider)
    return;
  dialView_->setDoubleValue(slider->doubleValue());
  // Sends the dial's number, not the slider's, so it is inside the range: 12 on a 0 to 10 dial
  // goes out as 10. processEvent picks the update type from the dragging flag and the shared
  // count.
  sendValue(dialView_->stringValue(), processEvent(dragging, &dragCount_));
}

void VQColourDialCtrl::dialChanged(QObject *sender) {
  if (!qobject_cast<VQColourDial *>(sender))
    return;
  // Cleared so that the next drag starts with a click again.
  dragCount_ = 0;
  if (textSlider_)
    textSlider_->setValue(dialView_->doubleValue());
  sendValue(dialView_->stringValue(), VQParamKey::releaseEvent);
}

void VQColourDialCtrl::resetButtonPressed(QObject *sender) {
  if (!qobject_cast<QAbstractButton *>(sender))
    return;
  // The default is sent as stored, while the dial may show it clamped. The reset button is not
  // hidden here; that happens when updateValue or configureWithInfo gets the new value.
  const double value = paramInfo_.value(VQParamKey::defaultValue).toDouble();
  dialView_->setDoubleValue(value);
  if (textSlider_)
    textSlider_->setValue(value);
  sendValue(VQNumberText::shortest(value), VQParamKey::resetEvent);
}

void VQColourDialCtrl::precisionButtonPressed(QObject *sender) {
  if (!qobject_cast<QAbstractButton *>(sender))
    return;
  const int step = dialView_->step();
  // Steps run 2, 0, 1, 2, so the first press on a new dial goes from the coarsest to the finest.
  dialView_->setStep(step >= 2 ? 0 : step + 1);
  precisionButton_->setImage(VQImage::imageNamed(VQPrecisionImageName(dialView_->step() + 1)));
  // The increment depends on the dial's step, so it has to be worked out again.
  if (textSlider_)
    configureStepper(textSlider_->stepper());
}

VQColourDialComboCtrl::VQColourDialComboCtrl(QObject *parent) : VQColourDialCtrl(parent) {
  comboView_ = new QComboBox(view());
  comboView_->setEditable(true);
  comboView_->setGeometry(30, 104, 66, 22);
  QPalette palette = comboView_->palette();
  palette.setColor(QPalette::Base, VQAdditionsQuestionable::VQTextEditBG());
  comboView_->setPalette(palette);
  stepperView_ = new VQDoubleStepper(view());
  stepperView_->setGeometry(98, 104, 12, 22);
  // Wide limits that do not follow the parameter's range, which the dial applies by itself.
  stepperView_->setMinValue(-1e6);
  stepperView_->setMaxValue(1e6);
  connect(stepperView_, &VQDoubleStepper::valueChanged, this, [this] { stepperChanged(stepperView_); });
  // Return in the box and a choice from its list both activate it.
  connect(comboView_, &QComboBox::activated, this, [this] { comboChanged(comboView_); });
}

VQParamCtrl *VQColourDialComboCtrl::createControllerForInfo(const QVariantMap &info, QWidget *parent) {
  return VQParamCtrlPlacing::cached<VQColourDialComboCtrl>(info, parent);
}

void VQColourDialComboCtrl::configureWithInfo(const QVariantMap &info) {
  VQColourDialCtrl::configureWithInfo(info);
  if (info.isEmpty())
    return;
  const QSignalBlocker blocker(comboView_);
  comboView_->clear();
  for (const QVariant &option : info.value(VQParamKey::valueOptions).toList())
    comboView_->addItem(option.toString());
  // Adding to an empty list selects its first entry and puts it in the edit field, so the
  // parameter's own value has to be written after the loop.
  comboView_->setEditText(info.value(VQParamKey::value).toString());
}

void VQColourDialComboCtrl::dialChanged(QObject *sender) {
  if (!qobject_cast<VQColourDial *>(sender))
    return;
  dragCount_ = 0;
  stepperView_->setValue(dialView_->doubleValue());
  // setEditText does not emit activated, so this does not come back through comboChanged.
  comboView_->setEditText(dialView_->stringValue());
  // Each preset edit is one undo step.
  sendValue(dialView_->stringValue(), VQParamKey::clickEvent);
}

void VQColourDialComboCtrl::stepperChanged(QObject *sender) {
  auto *stepper = qobject_cast<VQDoubleStepper *>(sender);
  if (!stepper)
    return;
  const QString text = VQNumberText::shortest(stepper->value());
  dialView_->setDoubleValue(stepper->value());
  comboView_->setEditText(text);
  sendValue(text, VQParamKey::clickEvent);
}

void VQColourDialComboCtrl::comboChanged(QObject *sender) {
  auto *combo = qobject_cast<QComboBox *>(sender);
  if (!combo)
    return;
  // The stepper and the dial get the parsed number, but the event carries the text as typed or
  // chosen.
  const double value = VQNumberText::leadingDouble(combo->currentText());
  stepperView_->setValue(value);
  dialView_->setDoubleValue(value);
  sendValue(combo->currentText(), VQParamKey::clickEvent);
}
