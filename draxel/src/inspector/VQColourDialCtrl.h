/*
 * Declares two controllers that show one number on a dial and report its changes as events with an
 * update type. The base class holds the dial, the buttons and the drag count; the derived one adds
 * a stepper and an editable list and replaces what happens at configuration and when the dial is
 * released. Drag steps run through the same syncControls in both.
 */
#pragma once
// One number of the colour node on a dial: with a text slider showing the
// same number ("colour-dial"), or with a stepper and a box of presets
// ("colour-dial-combo").

#include "inspector/VQParamCtrl.h"

class QComboBox;
class VQColourDial;
class VQDoubleStepper;
class VQPlatformButton;
class VQTextSlider;
class VQTextSliderCtrl;

class VQColourDialCtrl : public VQParamCtrl {
  Q_OBJECT
public:
  explicit VQColourDialCtrl(QObject *parent = nullptr);
  static QString dataType() { return QStringLiteral("colour-dial"); }
  // Made without a parent, so the caller must give it one or delete it.
  static VQColourDialCtrl *createCtrl() { return new VQColourDialCtrl; }
  static VQParamCtrl *createControllerForInfo(const QVariantMap &info, QWidget *parent);

  bool supportsAnimation() const override { return true; }
  // Leaves room for the fixed positions set in the constructor, where the lowest control ends at
  // 162.
  QSize getSize() const override { return {140, 170}; }
  void configureWithInfo(const QVariantMap &info) override;
  void updateValue(const QVariantMap &info) override;
  bool valueEqual(const QVariantMap &info) const override;
  void setEnabled(bool enabled) override;
  void setFocus(bool focus) override;
  // Takes the dial's step into account, so it must be called again after that step changes.
  void configureStepper(VQDoubleStepper *stepper);

  // The dial's drag steps, the slider's changes and the dial's release.
  void syncControls();
  void valueChanged(QObject *sender, bool dragging);
  virtual void dialChanged(QObject *sender);
  void resetButtonPressed(QObject *sender) override;
  void precisionButtonPressed(QObject *sender);

  VQColourDial *dialView() const { return dialView_; }
  VQTextSliderCtrl *textSlider() const { return textSlider_; }
  VQPlatformButton *precisionButton() const { return precisionButton_; }
  VQPlatformButton *resetButton() const { return resetButton_; }
  int dragCount() const { return dragCount_; }

protected:
  void sendValue(const QString &value, const QString &updateType);

  // 0 between drags and 1 after the first event of a dial drag. Protected because the derived
  // class clears it in its own dialChanged.
  int dragCount_ = 0;
  VQColourDial *dialView_ = nullptr;
  QWidget *placeholder_ = nullptr;
  VQPlatformButton *precisionButton_ = nullptr;
  VQPlatformButton *resetButton_ = nullptr;
  // The methods test this for null before using it, and new code must do the same.
  VQTextSliderCtrl *textSlider_ = nullptr;
};

class VQColourDialComboCtrl : public VQColourDialCtrl {
  Q_OBJECT
public:
  explicit VQColourDialComboCtrl(QObject *parent = nullptr);
  static QString dataType() { return QStringLiteral("colour-dial-combo"); }
  static VQColourDialComboCtrl *createCtrl() { return new VQColourDialComboCtrl; }
  static VQParamCtrl *createControllerForInfo(const QVariantMap &info, QWidget *parent);

  bool supportsAnimation() const override { return false; }
  void configureWithInfo(const QVariantMap &info) override;
  void dialChanged(QObject *sender) override;
  void stepperChanged(QObject *sender);
  void comboChanged(QObject *sender);

  QComboBox *comboView() const { return comboView_; }
  VQDoubleStepper *stepperView() const { return stepperView_; }

private:
  QComboBox *comboView_ = nullptr;
  VQDoubleStepper *stepperView_ = nullptr;
};
