/*
 * Declares a row of orientation buttons that updateValue sets from one vector value, while each
 * button's handler reports its own element through postUpdate.
 */
#pragma once
// A clip's orientation ("framing"): quarter turns on a four-state button and
// a flip on each axis; each click sends that one setting.

#include "inspector/VQParamCtrl.h"

class QLabel;
class VQ4StateButton;
class VQPlatformButton;

class VQFramingOptionsCtrl : public VQParamCtrl {
  Q_OBJECT
public:
  explicit VQFramingOptionsCtrl(QObject *parent = nullptr);
  static QString dataType() { return QStringLiteral("framing"); }
  static VQParamCtrl *createControllerForInfo(const QVariantMap &info, QWidget *parent);

  QSize getSize() const override { return {440, 50}; }
  void configureWithInfo(const QVariantMap &info) override;
  // Takes the whole orientation at once, unlike the events, which carry a single element.
  void updateValue(const QVariantMap &info) override;
  void setEnabled(bool enabled) override;
  void rotateButtonPressed(QObject *sender);
  void flipXPressed(QObject *sender);
  void flipYPressed(QObject *sender);
  // index is 0 for rotation, 1 for the X flip and 2 for the Y flip, as in the vector.
  void postUpdate(int value, int index);

  VQ4StateButton *rotateButton() const { return rotateButton_; }
  VQPlatformButton *flipXButton() const { return flipXButton_; }
  VQPlatformButton *flipYButton() const { return flipYButton_; }
  VQPlatformButton *resetButton() const { return resetButton_; }

private:
  // The buttons are children of the row made in the constructor, which deletes them.
  VQ4StateButton *rotateButton_ = nullptr;
  VQPlatformButton *flipXButton_ = nullptr;
  VQPlatformButton *flipYButton_ = nullptr;
  VQPlatformButton *resetButton_ = nullptr;
};
