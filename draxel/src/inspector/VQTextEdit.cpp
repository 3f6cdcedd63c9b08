#include "inspector/VQTextEdit.h"

#include "theme/VQColorAdditions.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QToolTip>

using namespace VQAdditionsQuestionable;

namespace {
QColor fieldBackground() { return QColor::fromRgbF(0.07f, 0.07f, 0.07f, 1.0f); }
} // namespace

VQTextEdit::VQTextEdit(QWidget *parent) : QLineEdit(parent) {
  setFrame(false);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Base, fieldBackground());
  palette.setColor(QPalette::Window, fieldBackground());
  palette.setColor(QPalette::Text, VQTextEditFG());
  setPalette(palette);
  applyMargins();
  connect(this, &QLineEdit::textEdited, this, [this] { editing_ = hasFocus(); });
}

void VQTextEdit::setBezeled(bool bezeled) {
  bezeled_ = bezeled;
  update();
}

void VQTextEdit::changeEvent(QEvent *event) {
  QLineEdit::changeEvent(event);
  if (event->type() == QEvent::ReadOnlyChange) {
    applyMargins();
    update();
  }
}

// The editable field's text sits 4 points in from each side; a read-only
// one reads as a label, flush with its frame.
void VQTextEdit::applyMargins() {
  if (isReadOnly())
    setTextMargins(0, 2, 0, 0);
  else
    setTextMargins(4, 0, 4, 0);
}

void VQTextEdit::sendAction() {
  editing_ = false;
  if (action)
    action(this);
}

void VQTextEdit::focusInEvent(QFocusEvent *event) {
  QLineEdit::focusInEvent(event);
  editing_ = !isReadOnly();
}

void VQTextEdit::focusOutEvent(QFocusEvent *event) {
  QLineEdit::focusOutEvent(event);
  // Another window or a menu taking the keys leaves the edit open.
  if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
    return;
  // Return already committed this edit; any other way out commits it now.
  if (editing_)
    sendAction();
}

void VQTextEdit::keyPressEvent(QKeyEvent *event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  QLineEdit::keyPressEvent(event);
  if (enter && !isReadOnly())
    sendAction();
}

void VQTextEdit::mouseDoubleClickEvent(QMouseEvent *event) {
  QLineEdit::mouseDoubleClickEvent(event);
  if (doubleClickHandler)
    doubleClickHandler();
}

bool VQTextEdit::event(QEvent *event) {
  // The whole text of a field too narrow for it, like an expansion tip.
  if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
    auto *help = static_cast<QHelpEvent *>(event);
    const int room = contentsRect().width() - textMargins().left() - textMargins().right();
    if (fontMetrics().horizontalAdvance(text()) > room)
      QToolTip::showText(help->globalPos(), text(), this);
    else
      QToolTip::hideText();
    return true;
  }
  return QLineEdit::event(event);
}

void VQTextEdit::paintEvent(QPaintEvent *event) {
  QLineEdit::paintEvent(event);
  if (isReadOnly() || !bezeled_)
    return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(VQTextEditStroke(), 0.5));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25));
}
