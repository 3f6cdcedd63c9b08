/*
 * Sends the user's edits through one path: replaceText normalises the line breaks and asks
 * shouldChangeText, then performEdit changes the document and calls didChangeText. Typed text,
 * Return, paste, cut, input-method commits and chosen completions take that path. Deletion keys
 * are carried out by QTextEdit itself, between the same two callbacks. Undo and redo are handed to
 * callbacks because the document's own undo is off. The completion list, while open, sees each key
 * before the text does.
 */
#include "screenplay_editor/VQScreenplayTextView.h"

#include "screenplay_editor/VQScreenplayDocumentLayout.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QStringListModel>
#include <QTextBlock>
#include <QTextDocument>

namespace {
// The standard bindings cover platform shortcuts such as deleting a word; the last test catches
// Backspace and Delete with modifiers that match none of them.
bool isDeletion(QKeyEvent *event) {
  for (QKeySequence::StandardKey key :
       {QKeySequence::Delete, QKeySequence::Backspace, QKeySequence::Cut, QKeySequence::DeleteEndOfWord,
        QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfLine, QKeySequence::DeleteCompleteLine})
    if (event->matches(key)) return true;
  return event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
}

// Ctrl and Meta combinations are left to the shortcut handling. Tab has to be named because
// isPrint is false for it; Return's control character fails here too and is caught by isReturn.
bool isTyping(QKeyEvent *event) {
  if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return false;
  const QString text = event->text();
  return !text.isEmpty() && (text[0].isPrint() || text == QLatin1String("\t"));
}

bool isReturn(QKeyEvent *event) { return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter; }
} // namespace

VQScreenplayTextView::VQScreenplayTextView(QWidget *parent) : QTextEdit(parent) {
  document()->setDocumentLayout(new VQScreenplayDocumentLayout(document()));
  setAcceptRichText(false);
  // The project's history keeps the steps (VQScreenplayTextHistory).
  setUndoRedoEnabled(false);
  // Tab then arrives as a key press, which isTyping accepts as text.
  setTabChangesFocus(false);
  setLineWrapMode(QTextEdit::WidgetWidth);
  setViewportMargins(pageInsetX, pageInsetY, pageInsetX, pageInsetY);
}

void VQScreenplayTextView::setLeftInset(int inset) {
  // An inset of 5 becomes 20, while 60 stays 60. Setting the margins only on a change avoids a
  // needless relayout.
  inset = qMax(inset, int(pageInsetX));
  if (inset != leftInset()) setViewportMargins(inset, pageInsetY, pageInsetX, pageInsetY);
}

QString VQScreenplayTextView::rawText() const {
  // Each paragraph separator is one character and so is its "\n", so an index into this string is
  // also a document position.
  QString text = document()->toRawText();
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  return text;
}

QString VQScreenplayTextView::normalizedLineBreaks(QString text) {
  // The pair has to go first: replacing "\r" on its own beforehand would turn "a\r\nb" into two
  // breaks.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  return text;
}

void VQScreenplayTextView::replaceText(int position, int length, const QString &text) {
  const QString normalized = normalizedLineBreaks(text);
  // The gate sees the normalised text, so the length it counts is the length that would be
  // inserted. Without a gate the edit goes ahead.
  if (shouldChangeText && !shouldChangeText(position, length, normalized)) return;
  performEdit(position, length, normalized);
}

// With position 10 and the text "INT.", a caretOffset of 2 puts the caret at 12; -1 puts it at 14,
// and so does 9, which is cut to the text's length.
void VQScreenplayTextView::performEdit(int position, int length, const QString &text, int caretOffset) {
  // characterCount includes the final paragraph separator. For "abc" it is 4, so end is 3, and a
  // request for position 2, length 5 is cut to length 1.
  const int end = document()->characterCount() - 1;
  position = qBound(0, position, end);
  length = qBound(0, length, end - position);
  // The restyling keeps every length, so the caret's place is known before it.
  const int caret = position + (caretOffset >= 0 ? qMin(caretOffset, int(text.size())) : int(text.size()));
  {
    // The edited lines are laid out once, after the restyling.
    const VQScreenplayDocumentLayout::Hold hold(document()->documentLayout());
    // Typing at the caret starts from the caret: a cursor placed anew would
    // shape the line once more to find where it stands.
    QTextCursor cursor = textCursor();
    // The view's own cursor serves only for a plain insertion at the caret. Otherwise a new cursor
    // selects the range to be replaced.
    if (cursor.hasSelection() || cursor.position() != position || length > 0) {
      cursor = QTextCursor(document());
      cursor.setPosition(position);
      cursor.setPosition(position + length, QTextCursor::KeepAnchor);
    }
    // Its own edit block: the undo stack never merges it with the keystroke before.
    cursor.beginEditBlock();
    // insertText replaces the selection, so an empty text deletes it, and each "\n" starts a new
    // block.
    cursor.insertText(text);
    cursor.endEditBlock();
    if (didChangeText) didChangeText(false);
  }
  // Placed after the hold has ended, so that scrolling to the caret works with the new line boxes.
  QTextCursor cursor(document());
  cursor.setPosition(caret);
  setTextCursor(cursor);
  ensureCursorVisible();
}

void VQScreenplayTextView::undoText() {
  if (undoRequested) undoRequested();
}

void VQScreenplayTextView::redoText() {
  if (redoRequested) redoRequested();
}

// The copy comes first, since the edit removes the selection. If the gate refuses, the text is
// still on the clipboard.
void VQScreenplayTextView::cutText() {
  const QTextCursor cursor = textCursor();
  if (isReadOnly() || !cursor.hasSelection()) return;
  copy();
  replaceText(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart(), QString());
}

// Returns whether the key was used up by the list. False lets keyPressEvent go on with it as
// usual.
bool VQScreenplayTextView::completionKeyPressed(QKeyEvent *event) {
  if (!completer_ || !completer_->popup()->isVisible()) return false;
  QAbstractItemView *popup = completer_->popup();
  const int rows = popup->model() ? popup->model()->rowCount() : 0;
  const int row = popup->currentIndex().isValid() ? popup->currentIndex().row() : 0;
  switch (event->key()) {
  case Qt::Key_Return:
  case Qt::Key_Enter:
  case Qt::Key_Tab: {
    const QString word = popup->model()->index(row, 0).data().toString();
    popup->hide();
    if (!word.isEmpty()) insertCompletion(word);
    return true;
  }
  case Qt::Key_Escape:
    popup->hide();
    return true;
  case Qt::Key_Up:
  case Qt::Key_Down:
    // Wraps at both ends: with 5 rows, Up from row 0 gives (0 + 4) % 5 = 4 and Down from row 4
    // gives 0. Adding rows - 1 avoids a negative remainder, and the guard avoids a division by
    // zero.
    if (rows > 0) popup->setCurrentIndex(popup->model()->index((row + (event->key() == Qt::Key_Up ? rows - 1 : 1)) % rows, 0));
    return true;
  default:
    // Typing goes on in the text; the list closes and is asked for again.
    popup->hide();
    return false;
  }
}

void VQScreenplayTextView::keyPressEvent(QKeyEvent *event) {
  // With the list open, the keys that choose from it never reach the text.
  if (completionKeyPressed(event)) return event->accept();
  if (event->matches(QKeySequence::Undo)) return undoText();
  if (event->matches(QKeySequence::Redo)) return redoText();
  if (event->matches(QKeySequence::Cut)) return cutText();
  // Escape gets here only with the list closed, as completionKeyPressed takes it otherwise.
  if (event->key() == Qt::Key_Escape || (event->key() == Qt::Key_Space && (event->modifiers() & Qt::ControlModifier)))
    return complete();
  const QTextCursor cursor = textCursor();
  const int start = cursor.selectionStart(), length = cursor.selectionEnd() - cursor.selectionStart();
  if (isReturn(event) || isTyping(event)) {
    if (isReadOnly()) return;
    replaceText(start, length, isReturn(event) ? QStringLiteral("\n") : event->text());
    return;
  }
  if (isDeletion(event)) {
    if (isReadOnly()) return;
    const int from = length > 0 ? start : qMax(0, start - 1);
    if (shouldChangeText && !shouldChangeText(from, length > 0 ? length : 1, QString())) return;
    {
      const VQScreenplayDocumentLayout::Hold hold(document()->documentLayout());
      // A key that deletes nothing, such as Backspace at the start of the text, leaves the
      // revision as it was, and no change is reported.
      const int before = document()->revision();
      QTextEdit::keyPressEvent(event);
      if (document()->revision() != before && didChangeText) didChangeText(false);
    }
    // The caret was shown against the boxes from before the deletion.
    ensureCursorVisible();
    return;
  }
  // Caret movement, copying and the like stay with QTextEdit; its paste comes back through
  // insertFromMimeData.
  QTextEdit::keyPressEvent(event);
}

// Events of a composition still in progress go to QTextEdit, which displays the preedit text. A
// commit that leaves no preedit replaces the selection through the gate.
void VQScreenplayTextView::inputMethodEvent(QInputMethodEvent *event) {
  if (event->commitString().isEmpty() || !event->preeditString().isEmpty() || isReadOnly())
    return QTextEdit::inputMethodEvent(event);
  const QTextCursor cursor = textCursor();
  replaceText(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart(), event->commitString());
  event->accept();
}

bool VQScreenplayTextView::canInsertFromMimeData(const QMimeData *source) const {
  return source && source->hasText() && !isReadOnly();
}

void VQScreenplayTextView::insertFromMimeData(const QMimeData *source) {
  if (!canInsertFromMimeData(source)) return;
  const QTextCursor cursor = textCursor();
  replaceText(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart(), source->text());
}

void VQScreenplayTextView::focusOutEvent(QFocusEvent *event) {
  QTextEdit::focusOutEvent(event);
  if (didEndEditing) didEndEditing();
}

void VQScreenplayTextView::contextMenuEvent(QContextMenuEvent *event) {
  if (!screenplayMenu) return QTextEdit::contextMenuEvent(event);
  screenplayMenu->popup(event->globalPos());
}

void VQScreenplayTextView::complete() {
  if (!completions || isReadOnly()) return;
  QTextCursor cursor = textCursor();
  // Selects back from the caret, so with the caret after "HOU" in "HOUSE" the partial word is
  // "HOU".
  cursor.movePosition(QTextCursor::StartOfWord, QTextCursor::KeepAnchor);
  const QString partial = cursor.selectedText();
  if (partial.isEmpty()) return;
  const QStringList words = completions(partial);
  if (words.isEmpty()) return;
  if (!completer_) {
    completer_ = new QCompleter(this);
    completer_->setWidget(this);
    // The callback has already chosen the words, so the completer must not filter them again.
    completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    connect(completer_, qOverload<const QString &>(&QCompleter::activated), this,
            &VQScreenplayTextView::insertCompletion);
  }
  // The model is a child of the completer, which deletes such a model when the next one is set.
  completer_->setModel(new QStringListModel(words, completer_));
  completer_->popup()->setCurrentIndex(completer_->completionModel()->index(0, 0));
  QRect rect = cursorRect();
  // The caret's rectangle is too narrow for a list, so the width is taken from the entries plus
  // the scroll bar.
  rect.setWidth(completer_->popup()->sizeHintForColumn(0) + completer_->popup()->verticalScrollBar()->sizeHint().width());
  completer_->complete(rect);
}

bool VQScreenplayTextView::isCompleting() const { return completer_ && completer_->popup()->isVisible(); }

QAbstractItemView *VQScreenplayTextView::completionPopup() const { return completer_ ? completer_->popup() : nullptr; }

void VQScreenplayTextView::insertCompletion(const QString &word) {
  QTextCursor cursor = textCursor();
  const int end = cursor.position();
  cursor.movePosition(QTextCursor::StartOfWord, QTextCursor::KeepAnchor);
  // The cursor now stands at the word's start and end is the old caret: "HOU" from 5 to 8 becomes
  // replaceText(5, 3, word). Letters after the caret stay.
  replaceText(cursor.position(), end - cursor.position(), word);
}
