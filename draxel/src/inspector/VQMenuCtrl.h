#pragma once
// Rows that pick one of a few choices: a pop-up menu ("menu"), a pop-up with
// a reset button and an optional icon toggle ("menu-icon-button"), and a
// segmented control ("segmented").

#include "inspector/VQParamCtrl.h"

class QAction;
class VQDarkPopUpButton;
class VQPlatformButton;
class VQSegmentedControl;

// Shared by the menu rows: the entries, and the selection by title.
namespace VQMenuRows {
VQDarkPopUpButton *makePopUp(QWidget *parent, const QRect &frame);
void fill(VQDarkPopUpButton *popUp, const QStringList &titles);
// Selects the item titled by a string value; anything else selects nothing new.
bool selectTitle(VQDarkPopUpButton *popUp, const QVariant &value);
} // namespace VQMenuRows

class VQMenuCtrl : public VQParamCtrl {
  Q_OBJECT
public:
  explicit VQMenuCtrl(QObject *parent = nullptr);
  static QString dataType() { return QStringLiteral("menu"); }
  static VQParamCtrl *createControllerForInfo(const QVariantMap &info, QWidget *parent);

  void configureWithInfo(const QVariantMap &info) override;
  void updateValue(const QVariantMap &info) override;
  void setEnabled(bool enabled) override;
  virtual void optionChanged(QObject *sender);
  VQDarkPopUpButton *optionView() const { return optionView_; }

private:
  VQDarkPopUpButton *optionView_ = nullptr;
};

class VQMenuButtonCtrl : public VQParamCtrl {
  Q_OBJECT
public:
  explicit VQMenuButtonCtrl(QObject *parent = nullptr);
  static QString dataType() { return QStringLiteral("menu-icon-button"); }
  static VQParamCtrl *createControllerForInfo(const QVariantMap &info, QWidget *parent);

  void configureWithInfo(const QVariantMap &info) override;
  void updateValue(const QVariantMap &info) override;
  void setEnabled(bool enabled) override;
  void adjustIconButton();
  void menuChanged(QObject *sender);
  void iconButtonPressed(QObject *sender);
  void resetButtonPressed(QObject *sender) override;

  VQDarkPopUpButton *menuButton() const { return menuButton_; }
  VQPlatformButton *iconButton() const { return iconButton_; }
  VQPlatformButton *precisionButton() const { return precisionButton_; }
  VQPlatformButton *resetButton() const { return resetButton_; }

private:
  VQDarkPopUpButton *menuButton_ = nullptr;
  VQPlatformButton *iconButton_ = nullptr;
  VQPlatformButton *precisionButton_ = nullptr;
  VQPlatformButton *resetButton_ = nullptr;
};

class VQSegmentedCtrl : public VQParamCtrl {
  Q_OBJECT
public:
  explicit VQSegmentedCtrl(QObject *parent = nullptr);
  static QString dataType() { return QStringLiteral("segmented"); }
  static VQParamCtrl *createControllerForInfo(const QVariantMap &info, QWidget *parent);
  // Values 1 and 2 sit on segments 2 and 1.
  static int segmentForValue(int value);

  QSize getSize() const override { return {440, 42}; }
  void updateValue(const QVariantMap &info) override;
  void setEnabled(bool enabled) override;
  void indexChanged(QObject *sender);
  VQSegmentedControl *segmentedCtrl() const { return segmentedCtrl_; }

private:
  VQSegmentedControl *segmentedCtrl_ = nullptr;
};
