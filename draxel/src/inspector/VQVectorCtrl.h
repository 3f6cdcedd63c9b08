#pragma once
// Numeric parameters of one to four components (a position, a scale, a
// rotation, a rectangle): one text slider per component, with reset,
// precision and optional link buttons and the keyframe widget.

#include "inspector/VQParamCtrl.h"
#include "nodes/VQEventValues.h"

#include <array>

class VQDoubleStepper;
class VQPlatformButton;
class VQTextSlider;
class VQTextSliderCtrl;

// Up to four doubles of a vector or number value, zeros for the rest (and
// for anything else).
inline std::array<double, 4> VQZeroFilledDoubles(const QVariant &value) {
  return VQFourDoubles(value).value_or(std::array<double, 4>{});
}
// A number for one component, a vector of doubles for two to four.
QVariant VQVectorValue(const std::array<double, 4> &components, int vectorSize);

class VQVector4DCtrl : public VQParamCtrl {
  Q_OBJECT
public:
  explicit VQVector4DCtrl(QObject *parent = nullptr);
  static QString dataType() { return QStringLiteral("vector4d"); }
  static VQVector4DCtrl *createCtrl() { return new VQVector4DCtrl; }
  static VQParamCtrl *createControllerForInfo(const QVariantMap &info, QWidget *parent);

  bool supportsAnimation() const override { return true; }
  void configureWithInfo(const QVariantMap &info) override;
  void updateValue(const QVariantMap &info) override;
  bool valueEqual(const QVariantMap &info) const override;
  void setEnabled(bool enabled) override;
  void setFocus(bool focus) override;
  QSize getSize() const override;

  virtual void configureStepper(VQDoubleStepper *stepper);
  virtual void configureSteppers();
  void setUIValue(const QVariant &value);
  QVariant getUIValue(int index) const;
  bool isValueDefault(const QVariant &value) const;

  void valueChanged(QObject *sender, bool dragging);
  void precisionButtonPressed(QObject *sender);
  void xyLinkButtonPressed(QObject *) {}

  int step() const { return step_; }
  VQTextSliderCtrl *textSlider(int index) const { return sliders_[index]; }
  VQTextSliderCtrl *xTextSlider() const { return sliders_[0]; }
  VQTextSliderCtrl *yTextSlider() const { return sliders_[1]; }
  VQTextSliderCtrl *zTextSlider() const { return sliders_[2]; }
  VQTextSliderCtrl *wTextSlider() const { return sliders_[3]; }
  QWidget *placeholder(int index) const { return placeholders_[index]; }
  VQPlatformButton *xyLinkButton() const { return xyLinkButton_; }
  VQPlatformButton *precisionButton() const { return precisionButton_; }
  VQPlatformButton *resetButton() const { return resetButton_; }

protected:
  // The display scale (x applies to the 1st and 3rd component, y to the
  // 2nd and 4th); a zero or non-finite scale counts as 1.
  std::array<double, 2> displayScale(const QVariantMap &info) const;
  double stepperIncrement() const;
  virtual void applyFormats(const QVariantMap &info);
  virtual void layoutRow(int sliderHeight);

  int step_ = 1;
  int dragCount_ = 0;
  std::array<VQTextSliderCtrl *, 4> sliders_{};
  std::array<QWidget *, 4> placeholders_{};
  VQPlatformButton *xyLinkButton_ = nullptr;
  VQPlatformButton *precisionButton_ = nullptr;
  VQPlatformButton *resetButton_ = nullptr;
};

class VQVector4iCtrl : public VQVector4DCtrl {
  Q_OBJECT
public:
  using VQVector4DCtrl::VQVector4DCtrl;
  static QString dataType() { return QStringLiteral("vector4i"); }
  static VQVector4iCtrl *createCtrl() { return new VQVector4iCtrl; }
  static VQParamCtrl *createControllerForInfo(const QVariantMap &info, QWidget *parent);
  void configureStepper(VQDoubleStepper *stepper) override;

protected:
  void applyFormats(const QVariantMap &info) override;
};

class VQRectCtrl : public VQVector4DCtrl {
  Q_OBJECT
public:
  explicit VQRectCtrl(QObject *parent = nullptr);
  static QString dataType() { return QStringLiteral("rect"); }
  static VQRectCtrl *createCtrl() { return new VQRectCtrl; }
  static VQParamCtrl *createControllerForInfo(const QVariantMap &info, QWidget *parent);
  void configureSteppers() override;
  using VQVector4DCtrl::configureStepper;
  void configureStepper(VQDoubleStepper *stepper, double min, double max);
  QSize getSize() const override;

protected:
  // x and y on the first line, width and height under them.
  void layoutRow(int sliderHeight) override;
};
