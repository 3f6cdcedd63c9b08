/*
 * Puts a text field, a stepper, a drag strip and an optional caption together as one number
 * control. Typing, dragging and stepping all go through setValue, which brings the stepper and the
 * text into line, and then call the owner's handler. The number is read back from the field's
 * text, so doubleValue has the precision that is shown. shownText_ and shownValue_ record what was
 * last displayed; they tell a user's entry from a repeated refresh and let a refused entry be
 * undone. A small controller object at the end creates the slider and switches all its parts on or
 * off together.
 */
#include "inspector/VQTextSlider.h"

#include "inspector/VQDoubleStepper.h"
#include "inspector/VQExpression.h"
#include "inspector/VQNumberText.h"
#include "theme/VQColorAdditions.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>

using namespace VQAdditionsQuestionable;

namespace {

constexpr int stripHeight = 6;
constexpr int stepperWidth = 12;
// Ranges wider than this count as unbounded: a drag is then scaled by the screen width and not
// clamped.
constexpr double unboundedRange = 1000000.0;

VQTextSlider::ScreenWidthProvider &screenWidthProvider() {
  static VQTextSlider::ScreenWidthProvider provider;
  return provider;
}

// Gives null when the field sits in some other parent, which the focus handlers check for.
VQTextSlider *sliderOf(QWidget *field) { return qobject_cast<VQTextSlider *>(field->parentWidget()); }

} // namespace

VQTextSliderField::VQTextSliderField(QWidget *parent) : QLineEdit(parent) {
  setFrame(false);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Base, VQTextEditBG());
  palette.setColor(QPalette::Text, VQTextEditFG());
  setPalette(palette);
}

void VQTextSliderField::focusInEvent(QFocusEvent *event) {
  QLineEdit::focusInEvent(event);
  if (VQTextSlider *slider = sliderOf(this))
    slider->setTextFocus(true);
  // The caret goes to the end of the text focusing selected.
  setCursorPosition(int(text().size()));
}

void VQTextSliderField::focusOutEvent(QFocusEvent *event) {
  QLineEdit::focusOutEvent(event);
  if (VQTextSlider *slider = sliderOf(this))
    slider->setTextFocus(false);
}

QString VQTextSlider::Formatter::text(double value) const {
  return VQNumberText::fractionDigits(value, maxFraction) + suffix;
}

// Takes off the suffix without scaling the number: "50%" gives 50, not 0.5.
double VQTextSlider::Formatter::parse(const QString &text) const {
  QString number = text.trimmed();
  if (!suffix.isEmpty() && number.endsWith(suffix))
    number.chop(suffix.size());
  return VQNumberText::leadingDouble(number);
}

VQTextSlider::VQTextSlider(QWidget *parent) : QWidget(parent) {
  setAttribute(Qt::WA_Hover);
  bgColor_ = VQTextEditBG();
  textField_ = new VQTextSliderField(this);
  label_ = new QLabel(this);
  label_->hide();
  QPalette labelPalette = label_->palette();
  labelPalette.setColor(QPalette::WindowText, normalGrey());
  label_->setPalette(labelPalette);
  stepper_ = new VQDoubleStepper(this);
  stepper_->hide();
  connect(textField_, &QLineEdit::editingFinished, this, &VQTextSlider::textChanged);
  // textEdited comes from the user's typing and not from setText, so the red mark survives the
  // text being put back and goes at the next keystroke.
  connect(textField_, &QLineEdit::textEdited, this, [this] {
    if (entryRejected_) {
      entryRejected_ = false;
      update();
    }
  });
  connect(stepper_, &VQDoubleStepper::valueChanged, this, &VQTextSlider::stepperChanged);
  hover_.setHandlers([this](const VQTrackingArea &) { mouseEntered(); }, [this](const VQTrackingArea &) { mouseExited(); });
  formatStr_ = QStringLiteral("%.6g");
  // Any kind other than plain will do here: setFormat returns early when the kind is unchanged,
  // and the call below must take effect.
  numberFormat_ = 1;
  setFormat(VQFormatPlain);
  resize(64, 22);
  // A hidden widget gets its resize event when it is first shown, so the parts are placed here to
  // be valid before that.
  layoutParts();
}

void VQTextSlider::setScreenWidthProvider(ScreenWidthProvider provider) { screenWidthProvider() = std::move(provider); }

// A result of 0 means there is no screen, and mouseDraggedTo then ignores the movement.
double VQTextSlider::screenWidth() {
  if (screenWidthProvider())
    return screenWidthProvider()();
  const QScreen *screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().width() : 0.0;
}

void VQTextSlider::setCaption(const QString &caption) {
  label_->setText(caption);
  label_->setVisible(!caption.isEmpty());
  layoutParts();
}

void VQTextSlider::layoutParts() {
  // isHidden tells whether the label itself was hidden. isVisible would also be false while the
  // window is not yet shown, and the caption would get no room.
  const int captionHeight = label_->isHidden() ? 0 : 13;
  const int w = width(), h = height() - captionHeight;
  focusRect_ = QRect(0, 0, w - 1, h - stripHeight);
  // QRect::bottom is the last row inside the rectangle. At 64 by 22 without a caption the number
  // box covers rows 0 to 15, and the strip starts at 17 with height 5, ending on the last row, 21.
  sliderRect_ = QRect(0, focusRect_.bottom() + 2, w, h - focusRect_.height() - 1);
  textField_->setGeometry(focusRect_.adjusted(3, 2, -3, -2));
  stepper_->setGeometry(w - stepperWidth - 1, 1, stepperWidth, focusRect_.height() - 2);
  label_->setGeometry(0, h, w, captionHeight);
  label_->setAlignment(Qt::AlignCenter);
  // The old area goes first, so that one area of the current size is tracked after each layout.
  hover_.clear();
  hoverArea_ = hover_.addArea(QRectF(rect()));
}

void VQTextSlider::resizeEvent(QResizeEvent *) { layoutParts(); }

void VQTextSlider::setFormat(unsigned kind) {
  if (kind == numberFormat_)
    return;
  numberFormat_ = kind;
  Formatter formatter;
  switch (kind) {
  case VQFormatPercent:
    formatStr_ = QStringLiteral("%.0f%@");
    suffix_ = QStringLiteral("%");
    formatter.maxFraction = 0;
    formatter.suffix = QStringLiteral("%");
    attachedFormatter_ = formatter;
    break;
  case VQFormatDegrees:
    formatStr_ = QStringLiteral("%.4g%@");
    suffix_ = QString(QChar(0x00B0));
    break;
  case VQFormatWhole:
  case VQFormatOneDecimal:
  case VQFormatTwoDecimals:
    formatStr_ = QStringLiteral("%.4g");
    formatter.maxFraction = kind == VQFormatWhole ? 0 : kind == VQFormatOneDecimal ? 1 : 2;
    attachedFormatter_ = formatter;
    break;
  default:
    formatStr_ = QStringLiteral("%.4g");
    break;
  }
  // A formatter attached by an earlier kind stays when this kind has none.
  numberFormatter_ = formatter;
  // The number stays the same while its text changes, so the record is cleared to get past the
  // early return in showValue.
  shownValue_.reset();
  setValue(doubleValue());
}

void VQTextSlider::setValue(double value) { showValue(value); }

void VQTextSlider::showValue(double value) {
  if (stepper_->value() != value || std::isnan(value))
    stepper_->setValue(value);
  // Refreshes at every playhead step mostly repeat the value shown.
  const QString current = textField_->text();
  // All the conditions are needed: text the user has typed differs from shownText_, and a refused
  // entry must lose its mark, even when the value itself is the same.
  if (shownValue_ && *shownValue_ == value && !entryRejected_ && current == shownText_)
    return;
  shownValue_ = value;
  // Just the ending of formatStr_ counts here; the digits come from the formatter's maxFraction.
  // This also keeps a suffix_ left from an earlier kind out of the text.
  const bool withSuffix = formatStr_.endsWith(QLatin1String("%@"));
  const QString text = attachedFormatter_ ? attachedFormatter_->text(value)
                                          : numberFormatter_.text(value) + (withSuffix ? suffix_ : QString());
  shownText_ = text;
  if (entryRejected_) {
    entryRejected_ = false;
    update();
  }
  if (current != text)
    textField_->setText(text);
}

double VQTextSlider::doubleValue() const {
  return attachedFormatter_ ? attachedFormatter_->parse(textField_->text()) : VQNumberText::leadingDouble(textField_->text());
}

QString VQTextSlider::stringValue() const { return textField_->text(); }
void VQTextSlider::setStringValue(const QString &text) { setValue(VQNumberText::leadingDouble(text)); }

void VQTextSlider::setTextFocus(bool focused) {
  // The number keeps its own precision while typed into.
  borderType_ = focused ? 1 : 0;
  update();
}

void VQTextSlider::setSliderFocus(bool focused) {
  borderType_ = focused ? 2 : 0;
  update();
}

void VQTextSlider::setBorderType(unsigned type) {
  borderType_ = type;
  update();
}

// The stepper has to be hidden here, because mouseExited does nothing once the slider is disabled.
void VQTextSlider::setSliderEnabled(bool enabled) {
  enabled_ = enabled;
  if (!enabled)
    stepper_->hide();
  setCursor(enabled ? Qt::SizeHorCursor : Qt::ArrowCursor);
  update();
}

void VQTextSlider::processExpressions(QLineEdit *field) {
  const QString result = VQExpression::eval(field->text());
  // setText moves the caret and clears the undo history, so unchanged text is left alone.
  if (result != field->text())
    field->setText(result);
}

void VQTextSlider::callHandler(bool dragging) {
  if (valueChangedHandler_)
    valueChangedHandler_(this, dragging);
}

void VQTextSlider::mouseDownAt(const QPointF &position) {
  if (!enabled_)
    return;
  dragStartPoint_ = position;
  pressed_ = true;
  // Ends any typing in the field.
  if (textField_->hasFocus())
    textField_->clearFocus();
  setFocus(Qt::MouseFocusReason);
}

void VQTextSlider::mouseDraggedTo(const QPointF &position) {
  if (!enabled_)
    return;
  const double screen = screenWidth();
  // Without a screen there is no scale for the movement.
  if (!(screen > 0) || !std::isfinite(screen))
    return;
  setSliderFocus(true);
  const double min = stepper_->minValue(), max = stepper_->maxValue(), inc = stepper_->increment();
  const double range = max - min;
  stepper_->hide();
  const double dx = position.x() - dragStartPoint_.x();
  // With a screen 2000 wide, increment 1 and scale 1, moving 100 to the right adds 100 / 2000 *
  // 200 = 10 in a range of 0 to 200. In an unbounded range the screen width cancels out, and the
  // same movement adds 100, one increment per pixel.
  const double factor = range <= unboundedRange ? range : screen;
  double next = doubleValue() + (dx / screen) * factor * inc * sliderScale_;
  if (range <= unboundedRange)
    next = std::isnan(next) ? min : std::clamp(next, std::min(min, max), std::max(min, max));
  setValue(next);
  callHandler(true);
  // Each movement is measured from the last one, because the value already contains the earlier
  // part of the drag.
  dragStartPoint_ = position;
}

// Tells the owner that the gesture is over, with dragging false. A press released without movement
// also ends in this call.
void VQTextSlider::mouseUpAt() {
  if (!enabled_)
    return;
  pressed_ = false;
  setSliderFocus(false);
  callHandler(false);
}

void VQTextSlider::mouseEntered() {
  if (!enabled_)
    return;
  stepper_->show();
  stepper_->raise();
  update();
}

void VQTextSlider::mouseExited() {
  if (!enabled_)
    return;
  stepper_->hide();
  update();
}

// Percent and degree signs are accepted in every format, so "45°" typed into a plain field is 45.
// Trimming after each cut also allows a space before the unit, as in "5 %".
std::optional<double> VQTextSlider::typedValue(const QString &text) const {
  QString typed = text.trimmed();
  // A unit typed after the number is the unit the field shows: "5%" is 5.
  for (const QString &suffix : {suffix_, attachedFormatter_ ? attachedFormatter_->suffix : QString(),
                                QStringLiteral("%"), QString(QChar(0x00B0))})
    if (!suffix.isEmpty() && typed.endsWith(suffix))
      typed = typed.chopped(suffix.size()).trimmed();
  return VQExpression::evaluate(typed);
}

void VQTextSlider::textChanged() {
  const QString typed = textField_->text();
  // Editing ends twice for one entry (Return, then focus leaving); a field
  // showing what it was given has nothing to commit.
  if (typed == shownText_)
    return;
  const std::optional<double> value = typedValue(typed);
  if (!value) {
    rejectEntry();
    return;
  }
  // This also makes the field's text equal to shownText_, which stops the second end of the same
  // edit at the check above.
  setValue(*value + 0.0); // a typed -0 is 0
  callHandler(false);
  update();
}

// The owner's handler is not called, so its value stays. With shownText_ back in the field, the
// focus leaving later does not beep again.
void VQTextSlider::rejectEntry() {
  textField_->setText(shownText_);
  entryRejected_ = true;
  QApplication::beep();
  update();
}

// A step is a complete change, so it is reported with dragging false.
void VQTextSlider::stepperChanged(double value) {
  setValue(value);
  callHandler(false);
  update();
}

void VQTextSlider::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton)
    mouseDownAt(event->position());
}

void VQTextSlider::mouseMoveEvent(QMouseEvent *event) {
  hover_.mouseMoved(event->position());
  // pressed_ is set by a press that mouseDownAt accepted, so a movement that began elsewhere or
  // while disabled changes nothing.
  if (pressed_ && (event->buttons() & Qt::LeftButton))
    mouseDraggedTo(event->position());
}

void VQTextSlider::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton && pressed_)
    mouseUpAt();
}

void VQTextSlider::enterEvent(QEnterEvent *event) { hover_.mouseMoved(event->position()); }
void VQTextSlider::leaveEvent(QEvent *) { hover_.mouseLeft(); }

void VQTextSlider::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The stepper is visible while the pointer is over the slider, so its visibility doubles as the
  // hover state.
  QColor border = stepper_->isVisible() ? QColor(Qt::gray) : VQTextEditStroke();
  double width = 0.5;
  if (borderType_ == 2) {
    border = VQSliderFocus();
    width = 2.0;
  } else if (borderType_ == 1) {
    border = VQTextFocus();
    width = 2.0;
  }
  // Tested last, so that the red of a refused entry wins over the focus colours.
  if (entryRejected_) {
    border = VQArcColorRed();
    width = 2.0;
  }
  painter.setBrush(bgColor_);
  painter.setPen(QPen(border, width));
  // Inset by 1 because half of a pen 2 wide falls outside the outline and would spill over the
  // box.
  painter.drawRoundedRect(QRectF(focusRect_).adjusted(1, 1, -1, -1), 3, 3);
  if (enabled_) {
    // The drag strip under the number.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 28));
    painter.drawRoundedRect(QRectF(sliderRect_).adjusted(4, 1, -4, -1), 1.5, 1.5);
  }
}

// The slider is a child of the given parent, not of this object, so deleting the controller does
// not delete it.
VQTextSliderCtrl::VQTextSliderCtrl(QWidget *parent) : QObject(parent), view_(new VQTextSlider(parent)) {}

VQTextSliderCtrl *VQTextSliderCtrl::createWithIndex(int index, VQTextSlider::Handler handler, QWidget *parent) {
  auto *ctrl = new VQTextSliderCtrl(parent);
  ctrl->view_->setItemIndex(index);
  ctrl->view_->setValueChangedHandler(std::move(handler));
  return ctrl;
}

// enabled_ starts empty, so the first call is applied whichever state it asks for.
void VQTextSliderCtrl::setEnabled(bool enabled) {
  // Refreshes repeat the state; palettes are costly to set again.
  if (enabled_ == enabled)
    return;
  enabled_ = enabled;
  const QColor colour = enabled ? VQTextEditBG() : VQTextEditBGDisabled();
  QPalette palette = view_->textField()->palette();
  palette.setColor(QPalette::Base, colour);
  view_->textField()->setPalette(palette);
  view_->textField()->setReadOnly(!enabled);
  view_->stepper()->setEnabled(enabled);
  view_->setSliderEnabled(enabled);
  // The painted box gets the same colour as the field, or the field would stand out as a patch
  // inside it.
  view_->setBgColor(colour);
}
