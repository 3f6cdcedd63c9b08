/*
 * Declares a controller for one inspector row that joins a checkbox, a colour well, a text slider
 * and a reset button into a single parameter. Values come in as a QVariantMap through
 * configureWithInfo and updateValue, and the controls have their own handlers, which take the
 * sender as a plain QObject. The free function after the class gives a colour as four doubles.
 */
#pragma once
// A colour with an optional on/off switch and an optional amount (a text
// style's fill, outline, background or shadow; a transition's fade colour).

#include "inspector/VQParamCtrl.h"

#include <QColor>

#include <array>

// This header holds just pointers to these types, so a source file that uses what the accessors
// return must include their own headers.
class QCheckBox;
class VQColorWell;
class VQDoubleStepper;
class VQPlatformButton;
class VQTextSliderCtrl;

class VQColourCheckboxSliderCtrl : public VQParamCtrl {
  Q_OBJECT
public:
  explicit VQColourCheckboxSliderCtrl(QObject *parent = nullptr);
  static QString dataType() { return QStringLiteral("colour-checkbox-slider"); }
  // Made without a parent, so the caller must give it one or delete it.
  static VQColourCheckboxSliderCtrl *createCtrl() { return new VQColourCheckboxSliderCtrl; }
  static VQParamCtrl *createControllerForInfo(const QVariantMap &info, QWidget *parent);

  bool supportsAnimation() const override { return true; }
  // Fixed, whatever the info holds.
  QSize getSize() const override { return {440, 46}; }
  void configureWithInfo(const QVariantMap &info) override;
  void updateValue(const QVariantMap &info) override;
  bool valueEqual(const QVariantMap &info) const override;
  void setEnabled(bool enabled) override;
  void setFocus(bool focus) override;
  void configureStepper(VQDoubleStepper *stepper);
  bool isValueDefault(const QVariant &value) const;

  void activeButtonPressed(QObject *sender);
  void sliderChanged(QObject *sender, bool dragging);
  void colourChanged(QObject *sender);
  void resetButtonPressed(QObject *sender) override;

  VQTextSliderCtrl *textSlider() const { return textSlider_; }
  VQColorWell *colorWell() const { return colorWell_; }
  QWidget *sliderPlaceholder() const { return sliderPlaceholder_; }
  QCheckBox *activeButton() const { return activeButton_; }
  VQPlatformButton *resetButton() const { return resetButton_; }

private:
  int step_ = 1;
  int dragCount_ = 0;
  VQTextSliderCtrl *textSlider_ = nullptr;
  VQColorWell *colorWell_ = nullptr;
  QWidget *sliderPlaceholder_ = nullptr;
  QCheckBox *activeButton_ = nullptr;
  VQPlatformButton *resetButton_ = nullptr;
};

// The colour's sRGB components; opaque white when it has none.
std::array<double, 4> VQColourComponents(const QColor &color);
