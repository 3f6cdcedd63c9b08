/*
 * Shows a clip's orientation on three buttons and sends each click as a change of one setting.
 * Values come in through updateValue, where fourIntegers unpacks the vector: element 0 is the
 * rotation count, 1 the X flip and 2 the Y flip. Clicks go out through postUpdate with the same
 * indices, which also pick the parameter name from the record's "labels" list. The order of that
 * list and of the vector must therefore agree.
 */
#include "inspector/VQFramingOptionsCtrl.h"

#include "inspector/VQParamCtrlPlacing.h"
#include "kit/VQVector.h"
#include "nodes/VQParamKeys.h"
#include "theme/VQImage.h"
#include "theme/VQStyleSheet.h"
#include "ui/VQButtons.h"

#include <QLabel>

#include <array>

namespace {

// The orientation's four integers, zeros where the value has fewer.
std::array<int, 4> fourIntegers(const QVariant &value) {
  // Anything but a vector leaves four zeros, which updateValue shows as rotation 0 and both flips
  // off. Components are truncated, so 1.9 becomes 1.
  std::array<int, 4> values{};
  if (VQVector::isVector(value)) {
    const VQVector vector = value.value<VQVector>();
    for (int i = 0; i < 4 && i < vector.count(); ++i)
      values[i] = int(vector.at(i));
  }
  return values;
}

// Button and caption both belong to row. At 86 wide and placed 96 apart by the constructor,
// neighbours keep a gap of 10.
template <class Button> Button *framingButton(QWidget *row, const QString &image, const QString &caption, int x) {
  auto *button = new Button(row);
  button->setImage(VQImage::imageNamed(image));
  button->setText(caption);
  button->setGeometry(x, 4, 86, 24);
  auto *label = new QLabel(caption, row);
  label->setGeometry(x, 30, 86, 16);
  label->setAlignment(Qt::AlignCenter);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, VQStyleSheet::fetchNSColor(QStringLiteral("labelTextNormal")));
  label->setPalette(palette);
  return button;
}

} // namespace

VQFramingOptionsCtrl::VQFramingOptionsCtrl(QObject *parent) : VQParamCtrl(parent) {
  QWidget *row = makeRow();
  rotateButton_ = framingButton<VQ4StateButton>(row, QStringLiteral("RotateTemplate"), tr("Rotate"), contentLeft);
  rotateButton_->awakeFromNib();
  flipXButton_ = framingButton<VQPlatformButton>(row, QStringLiteral("FlipHTemplate"), tr("Flip X"), contentLeft + 96);
  flipYButton_ = framingButton<VQPlatformButton>(row, QStringLiteral("FlipVTemplate"), tr("Flip Y"), contentLeft + 192);
  // The flips must hold their state between clicks, because their handlers send state() as the new
  // value.
  flipXButton_->setButtonType(VQPlatformButton::PushOnPushOff);
  flipYButton_->setButtonType(VQPlatformButton::PushOnPushOff);
  resetButton_ = new VQPlatformButton(row);
  resetButton_->hide();
  connect(rotateButton_, &QAbstractButton::clicked, this, [this] { rotateButtonPressed(rotateButton_); });
  connect(flipXButton_, &QAbstractButton::clicked, this, [this] { flipXPressed(flipXButton_); });
  connect(flipYButton_, &QAbstractButton::clicked, this, [this] { flipYPressed(flipYButton_); });
  keyframingButton()->hide();
}

VQParamCtrl *VQFramingOptionsCtrl::createControllerForInfo(const QVariantMap &info, QWidget *parent) {
  return VQParamCtrlPlacing::made<VQFramingOptionsCtrl>(info, parent);
}

void VQFramingOptionsCtrl::configureWithInfo(const QVariantMap &info) {
  VQParamCtrl::configureWithInfo(info);
  resetButton_->hide();
}

void VQFramingOptionsCtrl::updateValue(const QVariantMap &info) {
  const auto values = fourIntegers(info.value(VQParamKey::value));
  rotateButton_->setCount(values[0]);
  // Any nonzero element counts as flipped.
  flipXButton_->setState(values[1] ? VQPlatformButton::On : VQPlatformButton::Off);
  flipYButton_->setState(values[2] ? VQPlatformButton::On : VQPlatformButton::Off);
  setEnabled(VQParamBool(info.value(VQParamKey::editable), true));
  VQParamCtrl::updateValue(info);
}

void VQFramingOptionsCtrl::setEnabled(bool enabled) {
  // The casts give the braced list one element type; the mixed button pointers would not deduce
  // one.
  for (QAbstractButton *button : {static_cast<QAbstractButton *>(rotateButton_), static_cast<QAbstractButton *>(flipXButton_),
                                  static_cast<QAbstractButton *>(flipYButton_), static_cast<QAbstractButton *>(resetButton_)})
    button->setEnabled(enabled);
}

// The handlers read the button after the click, so the value sent is the new setting and not a
// step.
void VQFramingOptionsCtrl::rotateButtonPressed(QObject *) { postUpdate(rotateButton_->count(), 0); }
void VQFramingOptionsCtrl::flipXPressed(QObject *) { postUpdate(flipXButton_->state(), 1); }
void VQFramingOptionsCtrl::flipYPressed(QObject *) { postUpdate(flipYButton_->state(), 2); }

// The name comes from "labels", not from paramName(): a Y flip uses index 2 and so the third
// label. An index beyond the list gives an invalid QVariant as the name. parentName goes along to
// tell which group the setting belongs to.
void VQFramingOptionsCtrl::postUpdate(int value, int index) {
  sendValueChanged({{VQParamKey::name, paramInfo_.value(VQParamKey::labels).toList().value(index)},
                    {VQParamKey::value, value},
                    {VQParamKey::updateType, VQParamKey::clickEvent},
                    {VQParamKey::parentName, paramInfo_.value(VQParamKey::parentName)}});
}
