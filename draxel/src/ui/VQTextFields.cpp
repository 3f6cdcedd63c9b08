// Text fields and their cells.

#include "ui/VQTextFields.h"

#include "theme/VQColorAdditions.h"
#include "theme/VQImageAdditions.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFrame>

#include <cmath>

using namespace VQAdditionsQuestionable;

namespace {
// Horizontal slack added to a text's measured width in cellSize and taken off again when
// drawWithFrame places its label.
constexpr int kTextMargin = 4; // frame and text margin on each side

// A separate window of the tooltip kind, so the value can be drawn past the field's own edges. The
// field is its parent and deletes it, which keeps the plain field_ pointer valid for as long as
// the tip lives.
class ExpansionTip : public QWidget {
public:
  explicit ExpansionTip(VQTextField *field) : QWidget(field, Qt::ToolTip), field_(field) {}

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    field_->drawWithExpansionFrame(painter, QRectF(rect()));
  }

private:
  VQTextField *field_;
};
} // namespace

VQTextField::VQTextField(QWidget *parent) : QLineEdit(parent) {
  // textEdited comes from user input only, so a setText from setStringValue does not begin an
  // edit.
  connect(this, &QLineEdit::textEdited, this, [this] {
    if (!isEditing_)
      textDidBeginEditing();
    updateGeometry(); // grows with the text
  });
  connect(this, &QLineEdit::editingFinished, this, &VQTextField::textDidEndEditing);
}

void VQTextField::awakeFromNib() { isEditing_ = false; }

// Leaves isEditing_ as it is: when called during an edit, the edit goes on from the new text and
// whatever stands at its end is committed.
void VQTextField::setStringValue(const QString &value) {
  value_ = value;
  setText(value);
  updateGeometry();
}

void VQTextField::setBgImage(const VQImage *image) {
  bgImage_ = image;
  // The image is the field's background: the base fill would hide it.
  QPalette p = palette();
  // Passing null puts back the application's base colour for this widget, not a colour that was
  // set on the field before the image.
  p.setColor(QPalette::Base, image ? QColor(Qt::transparent) : QApplication::palette(this).color(QPalette::Base));
  setPalette(p);
  update();
}

void VQTextField::textDidBeginEditing() { isEditing_ = true; }

void VQTextField::textDidEndEditing() {
  isEditing_ = false;
  value_ = text();
  updateGeometry();
}

// The base class hint is called by name because sizeHint is overridden to call this method, and a
// virtual call would recurse without end. Only its height is used. With no text margins, a text
// 50.3 wide gives 51 + 8 = 59.
QSize VQTextField::cellSize(const QString &text) const {
  const QSize base = QLineEdit::sizeHint();
  const int width = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text))) + 2 * kTextMargin +
                    textMargins().left() + textMargins().right();
  return QSize(width, base.height());
}

QSize VQTextField::sizeHint() const { return cellSize(isEditing_ ? text() : value_); }

// Judges the committed value, not the text being typed. A value needing exactly the field's width
// counts as fitting.
bool VQTextField::isTruncated() const { return cellSize(value_).width() > width(); }

void VQTextField::drawWithExpansionFrame(QPainter &painter, const QRectF &frame) const {
  painter.fillRect(frame, QColor::fromRgbF(0.3f, 0.3f, 0.3f, 1.0f));
  // The text box is inset 2 at each side and moved up by 2, so a frame of (0, 0, 120, 22) gives
  // text in (2, -2, 116, 22).
  const QRectF textRect(std::trunc(frame.x() + 2), std::trunc(frame.y() - 2), frame.width() - 4, frame.height());
  painter.setPen(palette().color(QPalette::Text));
  painter.setFont(font());
  painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, value_);
}

void VQTextField::paintEvent(QPaintEvent *event) {
  if (bgImage_ && !bgImage_->isNull()) {
    // This painter must end before the base class paints, since a widget takes one active painter
    // at a time; the enclosing block sees to that.
    QPainter painter(this);
    // The shift and the negative scale together put the origin at the bottom left with y growing
    // upward, the orientation the image is drawn in.
    painter.translate(0, height());
    painter.scale(1, -1);
    bgImage_->draw(painter, QRectF(rect()));
  }
  QLineEdit::paintEvent(event);
}

// Qt delivers the second press as a double click; a third press is a plain
// press, so a triple click calls the handler once, at its second click.
void VQTextField::mouseDoubleClickEvent(QMouseEvent *event) {
  // The base class goes first, so its word selection is already made when the handler runs.
  QLineEdit::mouseDoubleClickEvent(event);
  if (doubleClickHandler_)
    doubleClickHandler_();
}

void VQTextField::enterEvent(QEnterEvent *event) {
  QLineEdit::enterEvent(event);
  // The tip shows the committed value, which during an edit may differ from the visible text, so
  // none is shown then.
  if (isEditing_ || !isTruncated())
    return;
  if (!tip_)
    tip_ = new ExpansionTip(this);
  // A window is placed in screen coordinates, hence the mapping. It covers the field exactly but
  // is as wide as the whole value: for a field 100 wide and a value needing 140, the tip is 140
  // wide at the field's height.
  tip_->setGeometry(QRect(mapToGlobal(QPoint(0, 0)), QSize(cellSize(value_).width(), height())));
  tip_->show();
}

void VQTextField::leaveEvent(QEvent *event) {
  QLineEdit::leaveEvent(event);
  if (tip_)
    tip_->hide();
}

QRectF VQTextFieldCell::adjustedFrameToVerticallyCenterText(const QRectF &frame, const QFont &font) {
  const QFontMetricsF metrics(font);
  const double lineHeight = metrics.ascent() + metrics.descent();
  // Rounding down leaves at least one line plus 1 of height. A frame 22 high with a line of 15
  // gets an inset of 3 and keeps 16; a frame 10 high gets -3 and grows to 16.
  const double inset = std::floor((frame.height() - lineHeight) / 2 - 0.5);
  return frame.adjusted(0, inset, 0, -inset);
}

void VQTextFieldCell::drawWithFrame(QPainter &painter, const QRectF &frame, const QString &text, const QFont &font,
                                    const QColor &color) {
  VQAdditions::drawThreePartImage(painter, frame, VQImage::imageNamed(QStringLiteral("ClipLabel-A-SC")),
                                  VQImage::imageNamed(QStringLiteral("ClipLabel-A-CF")),
                                  VQImage::imageNamed(QStringLiteral("ClipLabel-A-EC")));
  painter.setFont(font);
  painter.setPen(color);
  // Aligned to the top because the adjusted frame already does the centring.
  painter.drawText(adjustedFrameToVerticallyCenterText(frame, font).adjusted(kTextMargin, 0, -kTextMargin, 0),
                   Qt::AlignLeft | Qt::AlignTop, text);
}

// Moves the title only when it has height to spare; text that fills or overflows titleRect keeps
// that rectangle, so its first line stays in view. Empty text counts as height 0.
QRectF VQCenteredTextFieldCell::titleRectForBounds(const QRectF &bounds, const QRectF &titleRect, const QString &text,
                                                   const QFont &font) {
  const double h =
      text.isEmpty() ? 0 : QFontMetricsF(font).boundingRect(titleRect, Qt::TextWordWrap, text).height();
  if (titleRect.height() <= h)
    return titleRect;
  QRectF rect = titleRect;
  rect.translate(2, 0);
  // setY moves the top edge and keeps the bottom, which changes the height, so setHeight has to
  // follow. For bounds 40 high from y 0 and text 16 high, the top lands at 11.5.
  rect.setY(bounds.y() + (bounds.height() - h) / 2 - 0.5);
  rect.setHeight(h);
  return rect;
}

void VQCenteredTextFieldCell::drawInterior(QPainter &painter, const QRectF &frame, const QString &text, QFont font,
                                           const QColor &color, bool highlightedDark) {
  painter.save();
  // The font is taken by value, so this change does not reach the caller's font.
  font.setStyleStrategy(QFont::NoSubpixelAntialias);
  painter.setFont(font);
  painter.setPen(highlightedDark ? QApplication::palette().color(QPalette::HighlightedText) : color);
  // The 2 inset here and the 2 shift in titleRectForBounds add up: centred text starts 4 from the
  // left and may run to the frame's right edge.
  painter.drawText(titleRectForBounds(frame, frame.adjusted(2, 0, -2, 0), text, font),
                   Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
  painter.restore();
}

void VQDarkTextField::awakeFromNib() {
  QPalette p = palette();
  p.setColor(QPalette::Text, VQTextNormal());
  setPalette(p);
}
