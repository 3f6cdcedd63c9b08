/*
 * Paints the buttons of the dark theme and turns their mouse events into state changes and
 * actions. VQButton's paintEvent lays out image and title and passes the rectangles to virtual
 * steps, which subclasses replace singly, as the glossy button does, or bypass with a paintEvent
 * of their own, as the rounded button does. Layout is done with y pointing up, and down() converts
 * it just before painting. The hover, double-click, four-state and click-hold buttons mainly add
 * to mouse handling; where a handler doesn't call the base class, it has to keep the pressed or
 * down state itself.
 */
#include "ui/VQButtons.h"

#include "kit/VQGeometry.h"
#include "kit/VQTargetAction.h"
#include "theme/VQColorAdditions.h"
#include "theme/VQImageAdditions.h"
#include "ui/VQMenu.h"

#include <QApplication>
#include <QHash>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleHints>
#include <QTimer>

#include <algorithm>

using namespace VQAdditionsQuestionable;

VQButton::VQButton(QWidget *parent) : VQPlatformButton(parent) {}

void VQButton::awakeFromNib() {
  pressed_ = false;
  handleAllDrawing_ = true;
  update();
}

void VQButton::setPressed(bool pressed) {
  pressed_ = pressed;
  update();
}

void VQButton::setHandleAllDrawing(bool handle) {
  handleAllDrawing_ = handle;
  update();
}

QRectF VQButton::down(const QRectF &rect) const { return VQGeometry::flippedRect(rect, height()); }

void VQButton::drawDefaultBorder(QPainter &painter, const QRectF &rect) {
  // Drawn as for a flipped view: the images are given top down.
  painter.save();
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.setOpacity(1.0);
  VQAdditions::drawThreePartImage(painter, rect, VQImage::imageNamed(QStringLiteral("Label-A-SC")),
                                  VQImage::imageNamed(QStringLiteral("Label-A-CF")),
                                  VQImage::imageNamed(QStringLiteral("Label-A-EC")));
  painter.restore();
}

void VQButton::drawBorder(QPainter &painter, const QRectF &rect) { drawDefaultBorder(painter, rect); }

void VQButton::drawBackground(QPainter &painter, const QRectF &rect) {
  // The inset of 2 on each side leaves the border drawn before it visible.
  painter.fillRect(down(rect.adjusted(2, 2, -2, -2)), pressed_ ? pressedGreyBG() : normalGreyBG());
}

void VQButton::drawImage(QPainter &painter, const VQImage &image, const QRectF &rect) {
  VQAdditions::drawInRect(image, painter, down(rect), pressed_ ? pressedGrey() : normalGrey());
}

void VQButton::drawText(QPainter &painter, const VQColoredTitle &title, const QRectF &rect) {
  painter.setPen(title.color);
  painter.setFont(font());
  painter.drawText(down(rect), Qt::AlignLeft | Qt::AlignTop, title.text);
}

void VQButton::paintEvent(QPaintEvent *event) {
  if (!handleAllDrawing_) {
    VQPlatformButton::paintEvent(event);
    return;
  }
  QPainter painter(this);
  // B covers the whole widget, so flipping it changes nothing and the border can use it directly;
  // the smaller rectangles inside must go through down().
  const QRectF B(0, 0, width(), height());
  drawBorder(painter, B);
  drawBackground(painter, B);
  // Pressed is tested before disabled, so a pressed button shows the pressed colour even when
  // disabled.
  lastTitleColor_ = pressed_ ? pressedGrey() : (!isEnabled() ? disabledGrey() : normalGrey());
  VQImage image = this->image();
  // The alternate image stands for the Off state; without one the main image serves both states.
  if (state() == Off && !alternateImage().isNull())
    image = alternateImage();
  lastImage_ = image;
  // Cleared first, so a drawing without image or title doesn't leave the rectangles of an earlier
  // one behind.
  lastImageRect_ = lastTitleRect_ = QRectF();
  const QString title = text();
  double titleX = -1;
  if (!image.isNull()) {
    const QSizeF size = image.size();
    // An image alone is centred; beside a title it sits 8 from the left. The title then starts at
    // the image's width plus 12, a gap of 4: an image 16 wide covers 8 to 24 and the title begins
    // at 28.
    const double dx = title.isEmpty() ? (B.width() - size.width()) / 2 : 8;
    lastImageRect_ = QRectF(B.x() + dx, B.y() + (B.height() - size.height()) / 2, size.width(), size.height());
    drawImage(painter, image, lastImageRect_);
    titleX = B.x() + size.width() + 12;
  }
  if (!title.isEmpty()) {
    const QSizeF size = QFontMetricsF(font()).size(Qt::TextSingleLine, title);
    // titleX is still -1 when there is no image, and the title is centred.
    const double x = titleX >= 0 ? titleX : B.x() + (B.width() - size.width()) / 2;
    lastTitleRect_ = QRectF(x, B.y() + (B.height() - size.height()) / 2 + 0.5, size.width(), size.height());
    drawText(painter, VQColoredTitle{title, lastTitleColor_}, lastTitleRect_);
  }
}

void VQGlossyButton::drawGloss(QPainter &painter, const QRectF &rect, const QColor &upper, const QColor &lower) {
  // In a button 40 high the inset leaves 36, so each half is 18 high. Both halves are rounded on
  // all four corners.
  const QRectF R = rect.adjusted(2, 2, -2, -2);
  const QRectF halves[2] = {QRectF(R.x(), R.y(), R.width(), R.height() / 2),
                            QRectF(R.x(), R.y() + R.height() / 2, R.width(), R.height() / 2)};
  const QColor colours[2] = {upper, lower};
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 2; ++i) {
    QPainterPath path;
    path.addRoundedRect(halves[i], 4, 4);
    painter.fillPath(path, colours[i]);
  }
  painter.restore();
}

void VQGlossyButton::drawNormal(QPainter &painter, const QRectF &rect) {
  drawGloss(painter, rect, QColor::fromRgbF(0.3f, 0.3f, 0.3f, 0.2f), QColor::fromRgbF(0.1f, 0.1f, 0.1f, 0.2f));
}

// The shading is reversed against drawNormal: here the upper half is the darker one, which makes
// the button look pushed in.
void VQGlossyButton::drawPressed(QPainter &painter, const QRectF &rect) {
  drawGloss(painter, rect, QColor::fromRgbF(0.05f, 0.05f, 0.05f, 0.2f), QColor::fromRgbF(0.25f, 0.25f, 0.25f, 0.2f));
}

void VQGlossyButton::drawBackground(QPainter &painter, const QRectF &rect) {
  // The gloss halves are given top down (first half on top).
  if (pressed())
    drawPressed(painter, rect);
  else
    drawNormal(painter, rect);
}

void VQGlossyButton::mousePressEvent(QMouseEvent *) {
  if (!isEnabled())
    return;
  setPressed(true);
  // The state changes on the press, so the action sent on release already sees the new one. A
  // double click also arrives here as a press, so two quick clicks toggle twice.
  setState(state() == Off ? On : Off);
  update();
}

void VQGlossyButton::mouseReleaseEvent(QMouseEvent *) {
  // A press on a disabled button never set pressed, so its release sends nothing. The action runs
  // while pressed() is still true.
  if (pressed()) {
    if (target() && !action().isEmpty())
      sendAction();
    setPressed(false);
  }
  update();
}

namespace {
const VQImage &keptImage(const char *name) {
  // Looked up on each use until found, then kept.
  static QHash<QString, VQImage> kept;
  const QString key = QString::fromLatin1(name);
  auto it = kept.find(key);
  if (it == kept.end() || it->isNull())
    it = kept.insert(key, VQImage::imageNamed(key));
  // The reference points into the hash, and a later insertion may move its entries. Use it before
  // asking for another image, as paintEvent does by fetching only one per drawing.
  return *it;
}
} // namespace

const VQImage &VQRoundedButton::disabledImage() { return keptImage("Button-Rounded-D"); }
const VQImage &VQRoundedButton::normalImage() { return keptImage("Button-Rounded-N"); }
const VQImage &VQRoundedButton::pressedImage() { return keptImage("Button-Rounded-P"); }
const VQImage &VQRoundedButton::highlightImage() { return keptImage("Button-Rounded-H"); }

void VQRoundedButton::awakeFromNib() {
  // The base awakeFromNib is not called, as it would switch handleAllDrawing on.
  setHandleAllDrawing(false);
  setButtonType(MomentaryChange);
  setBordered(false);
  // The height is fixed at 21; position and width stay as loaded.
  setGeometry(x(), y(), width(), 21);
  _updateTitle();
}

void VQRoundedButton::setTitle(const QString &title) {
  setText(title);
  // The cached titles carry their own copy of the text, so they are dropped here and rebuilt by
  // the next paintEvent. Changing the text with setText alone would keep the old titles on show.
  disabledTitle.reset();
  normalTitle.reset();
  pressedTitle.reset();
  hilightTitle.reset();
  update();
}

void VQRoundedButton::_updateTitle() {
  disabledTitle = VQColoredTitle{text(), VQButtonTextDisabled()};
  normalTitle = VQColoredTitle{text(), VQButtonTextNormal()};
  pressedTitle = VQColoredTitle{text(), VQButtonTextPressed()};
  hilightTitle = VQColoredTitle{text(), VQButtonTextHighlight()};
}

void VQRoundedButton::paintEvent(QPaintEvent *) {
  if (!disabledTitle || !normalTitle || !pressedTitle || !hilightTitle)
    _updateTitle();
  const VQImage *image;
  const VQColoredTitle *title;
  // The order decides the look: a default button keeps the highlight image even while pressed or
  // disabled, and pressed comes before enabled.
  if (keyEquivalent_ == QLatin1String("\r")) {
    image = &highlightImage();
    title = &*hilightTitle;
  } else if (pressed() || isDown()) {
    image = &pressedImage();
    title = &*pressedTitle;
  } else if (isEnabled()) {
    image = &normalImage();
    title = &*normalTitle;
  } else {
    image = &disabledImage();
    title = &*disabledTitle;
  }
  QPainter painter(this);
  image->draw(painter, QRectF(rect())); // stretched over the whole button
  painter.setPen(title->color);
  painter.setFont(font());
  painter.drawText(rect(), Qt::AlignCenter, title->text);
  lastShown_ = {*image, *title};
}

// The companions are found by name: "Play-Normal" leads to "Play-Down" and "Play-Hover". An image
// without a name sets no companions and doesn't turn tracking on, so hovering leaves it unchanged.
void VQHoverButton::loadImage(const VQImage &image) {
  normalImage = image;
  setImage(image);
  const QString name = image.name();
  if (name.isEmpty())
    return;
  const VQImage down = VQImage::imageNamed(QString(name).replace(QStringLiteral("-Normal"), QStringLiteral("-Down")));
  // A missing "-Down" image leaves the previous alternate image in place.
  if (!down.isNull())
    setAlternateImage(down);
  hoverImage = VQImage::imageNamed(QString(name).replace(QStringLiteral("-Normal"), QStringLiteral("-Hover")));
  tracking_ = true;
}

void VQHoverButton::enterEvent(QEnterEvent *event) {
  if (tracking_ && !hoverImage.isNull())
    setImage(hoverImage);
  VQPlatformButton::enterEvent(event);
}

void VQHoverButton::leaveEvent(QEvent *event) {
  if (tracking_ && !normalImage.isNull())
    setImage(normalImage);
  VQPlatformButton::leaveEvent(event);
}

void VQHoverButton::mousePressEvent(QMouseEvent *event) {
  // The hover image gives way to the normal one for the press and comes back only when the pointer
  // enters again.
  if (!normalImage.isNull())
    setImage(normalImage);
  VQPlatformButton::mousePressEvent(event);
}

void VQAnimButton::enterEvent(QEnterEvent *event) {
  // Handlers are optional, and they run before the base class sees the event.
  if (tracking_ && showHandler)
    showHandler();
  VQPlatformButton::enterEvent(event);
}

void VQAnimButton::leaveEvent(QEvent *event) {
  if (tracking_ && hideHandler)
    hideHandler();
  VQPlatformButton::leaveEvent(event);
}

void VQDoubleClickButton::mousePressEvent(QMouseEvent *event) {
  // Back to 1 on each press, so the ordinary action of the coming release isn't taken for the
  // extra one.
  clickCount_ = 1;
  pressClicks_ = counter_.press(event->button(), event->position(), qint64(event->timestamp()));
  // Qt has already recognised the second press of a double click.
  if (event->type() == QEvent::MouseButtonDblClick)
    pressClicks_ = std::max(pressClicks_, 2);
  VQPlatformButton::mousePressEvent(event);
}

void VQDoubleClickButton::mouseReleaseEvent(QMouseEvent *event) {
  counter_.release(event->button(), event->position(), qint64(event->timestamp()));
  VQPlatformButton::mouseReleaseEvent(event); // the ordinary action, through clicked
  // After tracking: the extra action of a double click.
  if (pressClicks_ >= 2 && target() && !action().isEmpty()) {
    // Set before sending, so the target can tell this action from the ordinary one that has just
    // gone out. It stays 2 until the next press.
    clickCount_ = 2;
    sendAction();
  }
}

void VQ4StateButton::mousePressEvent(QMouseEvent *event) {
  // Counts run 0, 1, 2, 3 and back to 0. A negative count set from outside climbs instead: -2
  // becomes -1, then 0. The count changes before the base class handles the press, so whatever
  // that triggers sees the new value.
  count_ = (count_ + 1) % 4; // the sign of the dividend, as C's remainder
  VQPlatformButton::mousePressEvent(event);
}

void VQDarkButton::awakeFromNib() {
  QPalette p = palette();
  // All three groups get the same colour, so the title doesn't dim when the button is disabled or
  // its window inactive.
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    p.setColor(group, QPalette::ButtonText, VQTextNormal());
  setPalette(p);
  alternateTitleColor_ = VQTextNormalAlt();
}

void VQClickHoldButton::paintEvent(QPaintEvent *) {
  if (image().isNull())
    return;
  QPainter painter(this);
  // Only the image is painted, stretched to the button less 4 on each side; title and border are
  // not drawn.
  image().draw(painter, QRectF(rect()).adjusted(4, 4, -4, -4));
}

void VQClickHoldButton::mousePressEvent(QMouseEvent *) {
  mouseDown = true;
  menuDisplayed = false;
  // Numbers the press so that its timer can recognise it. If the button is released and pressed
  // again before the first timer fires, mouseDown is true once more, but the numbers differ and
  // the old timer does nothing.
  const int eventId = ++mouseDownEventID;
  setDown(true);
  QPointer<VQClickHoldButton> self(this);
  QTimer::singleShot(QApplication::styleHints()->mouseDoubleClickInterval(), this, [self, eventId] {
    if (!self || !self->mouseDown || self->mouseDownEventID != eventId)
      return;
    // Set even when there is no menu, so a long hold never ends in the click action.
    self->menuDisplayed = true;
    if (self->menu_)
      self->menu_->popup(self->mapToGlobal(QPoint(0, self->height())));
  });
}

void VQClickHoldButton::mouseReleaseEvent(QMouseEvent *) {
  // This alone disarms a timer still waiting, so a short click opens no menu.
  mouseDown = false;
  if (!menuDisplayed && doClickAction) {
    selectedItem_ = -1;
    sendAction();
  }
  setDown(false);
}
