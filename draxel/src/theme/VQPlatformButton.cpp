/*
 * Keeps a three-valued state beside Qt's checked flag and paints an image in place of the normal
 * button face. A click on a checkable type first passes through nextCheckState and setState, then
 * clicked sends the action, so the receiver already sees the new state.
 */
#include "theme/VQPlatformButton.h"

#include "kit/VQTargetAction.h"
#include "theme/VQImageAdditions.h"

#include <QPainter>
#include <QStyleOptionButton>

VQPlatformButton::VQPlatformButton(QWidget *parent) : QPushButton(parent) {
  connect(this, &QAbstractButton::clicked, this, &VQPlatformButton::clickedOnce);
}

void VQPlatformButton::setState(int state) {
  if (state == Mixed && !allowsMixedState_)
    state = On;
  // Folds other integers into the three states, so 5 becomes On.
  state = state < 0 ? Mixed : (state > 0 ? On : Off);
  if (state == state_)
    return;
  state_ = state;
  QSignalBlocker blocker(this); // setChecked would come back through nextCheckState
  // Qt's flag has two values only: Mixed is stored as unchecked, and state_ alone tells it from
  // Off.
  setChecked(state_ == On);
  // Signals must flow again before stateChanged is emitted, or the blocker would swallow it.
  blocker.unblock();
  update();
  emit stateChanged(state_);
}

void VQPlatformButton::setButtonType(ButtonType type) {
  type_ = type;
  // Types that keep a state toggle; the momentary ones return to off.
  setCheckable(type == PushOnPushOff || type == Toggle || type == Switch || type == Radio || type == OnOff);
  update();
}

void VQPlatformButton::setImage(const VQImage &image) {
  image_ = image;
  // The size hint can come from this image, so the layout has to ask again. The alternate image
  // does not affect the hint.
  updateGeometry();
  update();
}

void VQPlatformButton::setAlternateImage(const VQImage &image) {
  alternateImage_ = image;
  update();
}

void VQPlatformButton::setImageOnly(bool imageOnly) {
  imageOnly_ = imageOnly;
  updateGeometry();
  update();
}

void VQPlatformButton::setImageTint(const QColor &tint) {
  imageTint_ = tint;
  update();
}

void VQPlatformButton::setBordered(bool bordered) {
  bordered_ = bordered;
  setFlat(!bordered);
  update();
}

bool VQPlatformButton::sendAction() { return VQTargetAction::sendAction(action_, target_, this); }

// Toggle follows the stored state and MomentaryChange follows the mouse press. Without an
// alternate image the main one stays. The reference points at a member, so it is good only while
// the button lives.
const VQImage &VQPlatformButton::shownImage() const {
  const bool alternate = (type_ == Toggle || type_ == MomentaryChange) &&
                         (type_ == Toggle ? state_ == On : isDown());
  return alternate && !alternateImage_.isNull() ? alternateImage_ : image_;
}

QSize VQPlatformButton::sizeHint() const {
  if (imageOnly_ && !image_.isNull())
    return image_.size().toSize();
  return QPushButton::sizeHint();
}

void VQPlatformButton::nextCheckState() {
  // Qt asks on every click; momentary types keep their state. Mixed goes to
  // on, then on and off alternate.
  if (isCheckable())
    setState(state_ == On ? Off : On);
}

void VQPlatformButton::clickedOnce() { sendAction(); }

void VQPlatformButton::paintEvent(QPaintEvent *event) {
  // With neither an image nor image-only mode, Qt paints the whole button.
  if (!imageOnly_ && image_.isNull()) {
    QPushButton::paintEvent(event);
    return;
  }
  QPainter painter(this);
  if (bordered_) {
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, this);
  }
  const VQImage &shown = shownImage();
  if (shown.isNull())
    return;
  QSizeF size = shown.size();
  // Images are only ever shrunk: one of 32 x 16 in a 16 x 16 button becomes 16 x 8, drawn 4 down
  // from the top.
  if (size.width() > width() || size.height() > height())
    size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
  const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
  const QColor tint = imageTint_.isValid() ? imageTint_ : palette().color(QPalette::ButtonText);
  VQAdditions::drawInRect(shown, painter, target, tint);
}
