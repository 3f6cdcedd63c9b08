#pragma once
// One number as a horizontal slider with a field that takes arithmetic, a
// stepper, a precision button, a reset button and the keyframe widget; and
// up to three check boxes, each its own on/off parameter.

#include "inspector/VQParamCtrl.h"

class QAbstractButton;
class QSlider;
class VQDoubleStepper;
class VQPlatformButton;

// Precision levels 1 -> 2 -> 3 -> 1 multiply the step by 1, 10, 100.
int VQNextPrecisionLevel(int level);
QString VQPrecisionImageName(int level);

class VQSliderCtrl : public VQParamCtrl {
  Q_OBJECT
public:
  explicit VQSliderCtrl(QObject *parent = nullptr);
  static QString dataType() { return QStringLiteral("slider"); }
  static VQSliderCtrl *createCtrl() { return new VQSliderCtrl; }
  static VQParamCtrl *createControllerForInfo(const QVariantMap &info, QWidget *parent);

  bool supportsAnimation() const override { return true; }
  void configureWithInfo(const QVariantMap &info) override;
  void updateValue(const QVariantMap &info) override;
  void configureStepper(VQDoubleStepper *stepper);

  // dragging: the slider's knob is held (a press-drag-release gesture).
  void sliderChanged(bool dragging);
  void textChanged(QLineEdit *sender) override;
  void stepperChanged(double value);
  void precisionButtonPressed();
  void resetButtonPressed(QObject *sender) override;

  int step() const { return step_; }
  int dragCount() const { return dragCount_; }
  QSlider *slider() const { return slider_; }
  VQDoubleStepper *stepper() const { return stepper_; }
  VQPlatformButton *precisionButton() const { return precisionButton_; }
  VQPlatformButton *resetButton() const { return resetButton_; }
  // The slider's number for its integral position.
  double sliderValue() const;
  void setSliderValue(double value);

private:
  QString sliderString() const;
  // The reset button is there while the value is not the default.
  void showResetFor(const QVariantMap &info);

  int step_ = 1;
  int dragCount_ = 0;
  double min_ = 0;
  double max_ = 1;
  QSlider *slider_ = nullptr;
  VQDoubleStepper *stepper_ = nullptr;
  VQPlatformButton *precisionButton_ = nullptr;
  VQPlatformButton *resetButton_ = nullptr;
};

class VQCheckBoxCtrl : public VQParamCtrl {
  Q_OBJECT
public:
  explicit VQCheckBoxCtrl(QObject *parent = nullptr);
  static QString dataType() { return QStringLiteral("checkbox"); }
  static VQParamCtrl *createControllerForInfo(const QVariantMap &info, QWidget *parent);

  void configureWithInfo(const QVariantMap &info) override;
  void updateValue(const QVariantMap &info) override;
  void checkButtonPressed(QObject *sender);

  QAbstractButton *check(int index) const { return checks_[index]; }
  VQPlatformButton *resetButton() const { return resetButton_; }

private:
  int shownCount() const;
  QAbstractButton *checks_[3] = {};
  VQPlatformButton *resetButton_ = nullptr;
};
