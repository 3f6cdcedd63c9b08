/*
 * Keeps finished tokens in a list and paints them as capsules inside the left text margin, while
 * the line edit's own text holds just the token being typed. Typing restarts a timer that asks the
 * delegate for completions. Return, Enter, a comma, loss of focus or a chosen completion all go
 * through endToken, where the delegate turns the text into an object and may refuse or replace it.
 * Code that changes tokens_ must then call updateMargins and emit tokensChanged, or the text would
 * overlap the capsules and listeners would miss the change.
 */
#include "ui/VQTokenField.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStringListModel>

namespace {
// updateMargins and paintEvent both compute capsule widths from these two and must stay in
// agreement.
constexpr int kCapsulePad = 6;
constexpr int kCapsuleGap = 3;
} // namespace

VQTokenField::VQTokenField(QWidget *parent) : QLineEdit(parent) {
  completionTimer_.setSingleShot(true);
  completionTimer_.setInterval(250);
  connect(&completionTimer_, &QTimer::timeout, this, [this] { showCompletions(); });
  // Each edit restarts the single-shot timer, so completions are asked for only after 250 ms
  // without typing.
  connect(this, &QLineEdit::textEdited, this, [this] { completionTimer_.start(); });
  completions_ = new QStringListModel(this);
  completer_ = new QCompleter(completions_, this);
  // The delegate has already chosen the matches, so the popup lists them without filtering again.
  completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
  completer_->setWidget(this);
  connect(completer_, qOverload<const QString &>(&QCompleter::activated), this, [this](const QString &choice) {
    // setText does not emit textEdited, so the choice does not restart the completion timer.
    setText(choice);
    endToken();
  });
}

// Drops any half-typed text, and does not ask the delegate whether the tokens may be added.
void VQTokenField::setObjectValue(const QVariantList &tokens) {
  tokens_ = tokens;
  clear();
  updateMargins();
  emit tokensChanged();
}

QString VQTokenField::displayString(const QVariant &token) const {
  return delegate_ ? delegate_->displayStringForRepresentedObject(const_cast<VQTokenField *>(this), token)
                   : token.toString();
}

void VQTokenField::showCompletions() {
  const QString typed = text().trimmed();
  if (typed.isEmpty() || !delegate_) return;
  completions_->setStringList(delegate_->completionsForSubstring(this, typed, int(tokens_.size())));
  // The timer can fire after the field was hidden, when a popup would have nothing to belong to.
  if (completions_->rowCount() > 0 && isVisible()) completer_->complete();
}

void VQTokenField::endToken() {
  // A pending timeout would otherwise ask for completions after the token has ended.
  completionTimer_.stop();
  const QString typed = text().trimmed();
  clear();
  if (typed.isEmpty()) return;
  const QVariant object = delegate_ ? delegate_->representedObjectForEditingString(this, typed) : QVariant(typed);
  const int at = int(tokens_.size());
  // The token is in the value while the delegate decides, so it can count it.
  tokens_.append(object);
  const QVariantList accepted = delegate_ ? delegate_->shouldAddObjects(this, {object}, at) : QVariantList{object};
  // The provisional token gives way to the delegate's answer. With 3 tokens, the delegate sees 4
  // and index 3; an empty answer leaves 3, and an answer of two objects leaves 5.
  tokens_.removeLast();
  tokens_.append(accepted);
  updateMargins();
  emit tokensChanged();
}

void VQTokenField::keyPressEvent(QKeyEvent *event) {
  // With the popup open, Return does not end the typed text; a choice arrives through the
  // completer's signal, which ends the token itself.
  if (completer_->popup()->isVisible() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  switch (event->key()) {
  case Qt::Key_Return:
  case Qt::Key_Enter:
    // The token is ended first, so listeners to returnPressed find it in the value.
    endToken();
    emit returnPressed();
    return;
  case Qt::Key_Comma:
    endToken();
    return;
  case Qt::Key_Backspace:
    // Only with no text left does Backspace take away a whole token; otherwise it deletes text as
    // usual.
    if (text().isEmpty() && !tokens_.isEmpty()) {
      tokens_.removeLast();
      updateMargins();
      emit tokensChanged();
      return;
    }
    break;
  default: break;
  }
  QLineEdit::keyPressEvent(event);
}

void VQTokenField::focusOutEvent(QFocusEvent *event) {
  // An open popup means a choice may still come, so the typed text is kept for it.
  if (!completer_->popup()->isVisible()) endToken();
  QLineEdit::focusOutEvent(event);
}

void VQTokenField::updateMargins() {
  int width = 0;
  // Labels 30 and 40 wide give 45 + 55 = 100. Painting starts at x 3, so the second capsule runs
  // from 48 to 100 and ends right at the margin.
  for (const QVariant &token : tokens_)
    width += fontMetrics().horizontalAdvance(displayString(token)) + 2 * kCapsulePad + kCapsuleGap;
  setTextMargins(width, 0, 0, 0);
  update();
}

void VQTokenField::paintEvent(QPaintEvent *event) {
  // The base class paints first, or its background would cover the capsules.
  QLineEdit::paintEvent(event);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const int h = fontMetrics().height() + 2;
  const int y = (height() - h) / 2;
  int x = 3;
  for (const QVariant &token : tokens_) {
    const QString label = displayString(token);
    const int w = fontMetrics().horizontalAdvance(label) + 2 * kCapsulePad;
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(x, y, w, h), h / 2.0, h / 2.0);
    painter.fillPath(capsule, palette().color(QPalette::Highlight).lighter(130));
    painter.setPen(palette().color(QPalette::HighlightedText));
    painter.drawText(QRect(x, y, w, h), Qt::AlignCenter, label);
    x += w + kCapsuleGap;
  }
}
