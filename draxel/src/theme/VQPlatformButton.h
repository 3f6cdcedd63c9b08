#pragma once
// A push button with the platform's button model: a state (on 1, off 0,
// mixed -1), an image and an alternate image, a button type that decides how
// a click changes the state and which image shows, a bordered flag, and a
// target/action sent on every click.

#include "theme/VQImage.h"

#include <QByteArray>
#include <QPointer>
#include <QPushButton>

class VQPlatformButton : public QPushButton {
  Q_OBJECT
public:
  enum ButtonType {
    MomentaryLight = 0,
    PushOnPushOff = 1,
    Toggle = 2,
    Switch = 3,
    Radio = 4,
    MomentaryChange = 5,
    OnOff = 6,
    MomentaryPushIn = 7,
  };
  enum State { Mixed = -1, Off = 0, On = 1 };

  explicit VQPlatformButton(QWidget *parent = nullptr);

  int state() const { return state_; }
  void setState(int state);
  bool allowsMixedState() const { return allowsMixedState_; }
  void setAllowsMixedState(bool allows) { allowsMixedState_ = allows; }

  ButtonType buttonType() const { return type_; }
  void setButtonType(ButtonType type);

  const VQImage &image() const { return image_; }
  void setImage(const VQImage &image);
  const VQImage &alternateImage() const { return alternateImage_; }
  void setAlternateImage(const VQImage &image);
  // Whether the title is drawn; false shows the image only.
  bool imageOnly() const { return imageOnly_; }
  void setImageOnly(bool imageOnly);
  // The colour template images are drawn in; invalid uses the button text colour.
  const QColor &imageTint() const { return imageTint_; }
  void setImageTint(const QColor &tint);

  bool isBordered() const { return bordered_; }
  void setBordered(bool bordered);

  QObject *target() const { return target_; }
  void setTarget(QObject *target) { target_ = target; }
  const QByteArray &action() const { return action_; }
  void setAction(const QByteArray &action) { action_ = action; }
  // Sends the action as a click does; false when nothing took it.
  bool sendAction();

  // The image the button shows in its current state.
  const VQImage &shownImage() const;

  QSize sizeHint() const override;

signals:
  void stateChanged(int state);

protected:
  void paintEvent(QPaintEvent *event) override;
  void nextCheckState() override;

private:
  void clickedOnce();

  int state_ = Off;
  bool allowsMixedState_ = false;
  ButtonType type_ = MomentaryPushIn;
  VQImage image_;
  VQImage alternateImage_;
  bool imageOnly_ = false;
  QColor imageTint_;
  bool bordered_ = true;
  QPointer<QObject> target_;
  QByteArray action_;
};
