#pragma once
// One to three numbers, each in a field with a stepper beside it; always
// sends three components (radians when the unit is degrees).

#include "inspector/VQParamCtrl.h"

#include <array>

class QLineEdit;
class VQDoubleStepper;
class VQPlatformButton;

class VQVector3DCtrl : public VQParamCtrl {
  Q_OBJECT
public:
  explicit VQVector3DCtrl(QObject *parent = nullptr);
  static QString dataType() { return QStringLiteral("vector3d"); }
  static VQVector3DCtrl *createCtrl() { return new VQVector3DCtrl; }
  static VQParamCtrl *createControllerForInfo(const QVariantMap &info, QWidget *parent);

  bool supportsAnimation() const override { return true; }
  QSize getSize() const override { return {440, 40}; }
  void configureWithInfo(const QVariantMap &info) override;
  void updateValue(const QVariantMap &info) override;
  bool valueEqual(const QVariantMap &info) const override;
  void configureStepper(VQDoubleStepper *stepper);
  QVariant getValue() const;

  void textChanged(QLineEdit *field) override;
  void stepperChanged(QObject *sender);
  void precisionButtonPressed(QObject *sender);

  int step() const { return step_; }
  QLineEdit *field(int index) const { return fields_[index]; }
  VQDoubleStepper *stepper(int index) const { return steppers_[index]; }
  VQPlatformButton *precisionButton() const { return precisionButton_; }
  VQPlatformButton *resetButton() const { return resetButton_; }

private:
  // The fields and the reset button for the info's value.
  void showValue(const QVariantMap &info);
  bool degrees() const;
  void setField(int index, double value);
  void sendEvent(int index);

  int step_ = 1;
  std::array<QLineEdit *, 3> fields_{};
  std::array<VQDoubleStepper *, 3> steppers_{};
  VQPlatformButton *precisionButton_ = nullptr;
  VQPlatformButton *resetButton_ = nullptr;
};
