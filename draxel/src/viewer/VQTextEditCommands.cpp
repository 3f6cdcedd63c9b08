// The text editor's commands: typing, deleting, the clipboard, select all,
// the caret moves, and the keys and input-method commits that reach them.
#include "viewer/VQTextEditOSC.h"

#include "viewer/VQOSC.h"
#include "nodes/VQTextNode.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QtDebug>

#include <algorithm>

namespace {
const QString kAttributedMime = QStringLiteral("application/x-velmora-attributed-text");

// The last copied attributed text: our own format is read in this process only.
vq_attributed_string &copiedText() {
  // Built on first use and kept until the process ends; copy() overwrites it.
  static vq_attributed_string copied;
  return copied;
}

// text with range replaced by replacement. Typed characters (inherit) take the
// attributes of the first replaced character, or of the one before (after, at
// the start) when nothing is replaced.
vq_attributed_string replaced(const vq_attributed_string &text, VQTextRange range,
                              const vq_attributed_string &replacement, bool inherit = false) {
  const std::u16string &old = text.text();
  // substr throws when its start is past the end, so range must lie within text. The callers clamp
  // the selection before they get here.
  std::u16string units = old.substr(0, range.location);
  units += replacement.text();
  units += old.substr(range.end());
  vq_attributed_string result(units);
  const uint64_t added = replacement.length();
  for (const vq_attributed_string::run &run : text.runs()) {
    const uint64_t from = run.range.location, to = run.range.location + run.range.length;
    // A run that crosses the range is split: this keeps the part before it, the next step the part
    // after it.
    if (from < range.location) result.add_attributes({from, std::min(to, range.location) - from}, run.attributes);
    if (to > range.end()) {
      const uint64_t start = std::max(from, range.end());
      // What follows the range shifts by added - range.length. In "abcdef" with range {2, 3} and
      // two new units, a run over all six gives {0, 2} above and {5 - 3 + 2, 1} = {4, 1} here.
      result.add_attributes({start - range.length + added, to - start}, run.attributes);
    }
  }
  if (inherit && added > 0 && text.length() > 0) {
    // source is an index into the old text, so the attributes are read from text and not from
    // result.
    const uint64_t source = range.length > 0 ? range.location : range.location > 0 ? range.location - 1 : 0;
    result.add_attributes({range.location, added}, text.attributes_at(source));
  } else {
    for (const vq_attributed_string::run &run : replacement.runs())
      result.add_attributes({range.location + run.range.location, run.range.length}, run.attributes);
  }
  return result;
}

// Runs are cut to the range and moved to the part's own origin: run {2, 6} with range {4, 3}
// becomes {0, 3}. Runs outside the range end up with from >= to and are dropped.
vq_attributed_string substring(const vq_attributed_string &text, VQTextRange range) {
  vq_attributed_string part(text.text().substr(range.location, range.length));
  for (const vq_attributed_string::run &run : text.runs()) {
    const uint64_t from = std::max(run.range.location, range.location);
    const uint64_t to = std::min(run.range.location + run.range.length, range.end());
    if (from < to) part.add_attributes({from - range.location, to - from}, run.attributes);
  }
  return part;
}
} // namespace

// Hands the owner the whole text, not the change. Both callers release lock_ before they come
// here.
void VQTextEditOSC::textDidChange() {
  if (VQOSC *owner = parentOSC())
    owner->textChanged({{QStringLiteral("string"), QVariant::fromValue(attrString())},
                        {QStringLiteral("sender"), senderValue()}});
}

void VQTextEditOSC::insertText(const QString &typed) {
  const std::u16string units = typed.toStdU16String();
  VQTextRange range;
  {
    std::lock_guard hold(lock_);
    clampToText();
    range = selectedRange_;
    if (attrString_.length() == 0) {
      vq_attributed_string first(units);
      // An empty text has no character to inherit from, so the first typed text gets the editor's
      // default font and colour.
      vq_text_attributes a;
      a.font = vq_text_font{"Helvetica", "", fontSize};
      a.foreground = vq_text_color::rgb(textFg.redF(), textFg.greenF(), textFg.blueF(), textFg.alphaF());
      first.add_attributes({0, first.length()}, a);
      attrString_ = first;
      range = {};
    } else {
      attrString_ = replaced(attrString_, range, vq_attributed_string(units), true);
    }
  }
  // The text is reported before the caret moves: the owner rebuilds this
  // editor's text from its graph when it posts the new selection.
  textDidChange();
  // The length is read again because the owner may have replaced the text meanwhile. Typing two
  // units over {3, 4} puts the caret at 5.
  moveCursor(int(std::min<uint64_t>(range.location + units.size(), attrString().length())));
}

void VQTextEditOSC::insertLineBreak() {
  qDebug("insertLineBreak");
  // Going through insertText() makes the break replace the selection and inherit attributes like a
  // typed character.
  insertText(QString(QChar(u'\n')));
}

// range is not clamped here, so the caller must pass one that lies in the text. The caret ends
// where the range began.
void VQTextEditOSC::deleteRange(VQTextRange range) {
  {
    std::lock_guard hold(lock_);
    attrString_ = replaced(attrString_, range, vq_attributed_string());
  }
  textDidChange();
  moveCursor(int(range.location));
}

void VQTextEditOSC::deleteBackward() {
  VQTextRange range;
  {
    std::lock_guard hold(lock_);
    clampToText();
    range = selectedRange_;
    // A selection is deleted as it stands; only an empty one is widened to the character before
    // the caret.
    if (range.length == 0) {
      // Nothing precedes the caret at the start, and returning also keeps the index range.location
      // - 1 below within the text.
      if (range.location == 0 || startPos_ == 0) return;
      // A surrogate pair goes as one character.
      const std::u16string &units = attrString_.text();
      const bool pair = range.location >= 2 && QChar::isLowSurrogate(units[range.location - 1]) &&
                        QChar::isHighSurrogate(units[range.location - 2]);
      // With the caret at 5, a pair in units 3 and 4 gives {3, 2}, a plain unit gives {4, 1}.
      // Removing half a pair would leave invalid UTF-16.
      range = {range.location - (pair ? 2 : 1), pair ? 2u : 1u};
    }
  }
  deleteRange(range);
}

void VQTextEditOSC::deleteForward() {
  VQTextRange range;
  {
    std::lock_guard hold(lock_);
    clampToText();
    range = selectedRange_;
    if (range.length == 0) {
      const std::u16string &units = attrString_.text();
      // At the end there is nothing to delete, and units[range.location] below would name no
      // character.
      if (range.location >= units.size()) return;
      const bool pair = range.location + 1 < units.size() && QChar::isHighSurrogate(units[range.location]) &&
                        QChar::isLowSurrogate(units[range.location + 1]);
      // Only the length grows; the location stays, so the caret does not move after the deletion.
      range.length = pair ? 2 : 1;
    }
  }
  deleteRange(range);
}

void VQTextEditOSC::copy() {
  vq_attributed_string part;
  {
    std::lock_guard hold(lock_);
    clampToText();
    // With nothing selected the clipboard keeps its present content.
    if (selectedRange_.length == 0) return;
    part = substring(attrString_, selectedRange_);
  }
  copiedText() = part;
  auto *data = new QMimeData;
  data->setText(QString::fromStdU16String(part.text()));
  // Only the process id travels under this type; the attributes themselves stay in copiedText().
  data->setData(kAttributedMime, QByteArray::number(QCoreApplication::applicationPid()));
  // The clipboard takes ownership of data, so it is not deleted here.
  QGuiApplication::clipboard()->setMimeData(data);
}

void VQTextEditOSC::cut() {
  // Without this check deleteBackward() would remove the character before the caret when nothing
  // is selected.
  if (selectedRange().length == 0) return;
  copy();
  deleteBackward();
}

void VQTextEditOSC::paste() {
  // startPos_ is -1 while no caret is placed, and then there is no position to paste at.
  if (startPos_ == -1) return;
  const QMimeData *data = QGuiApplication::clipboard()->mimeData();
  if (!data || !data->hasText()) return;
  insertText(data->text());
}

void VQTextEditOSC::selectAll() {
  {
    std::lock_guard hold(lock_);
    // startPos_, endPos_ and textPos_ are left alone, so the caret stays where it was.
    selectedRange_ = {0, attrString_.length()};
  }
  update();
  reportSelection(false);
}

void VQTextEditOSC::moveLeft() {
  if (startPos_ == -1) return;
  clampToText();
  // A mouse press sets startPos_ alone, so endPos_ may still be unset; the move then begins at
  // startPos_.
  if (endPos_ == -1) endPos_ = startPos_;
  // The step counts from endPos_, the end that moved last, and moveCursor() drops the selection:
  // start 2 and end 6 lead to a caret at 5.
  moveCursor(endPos_ < 1 ? 0 : endPos_ - 1);
}

void VQTextEditOSC::moveRight() {
  if (startPos_ == -1) return;
  clampToText();
  if (endPos_ == -1) endPos_ = startPos_;
  const int length = int(attrString().length());
  moveCursor(endPos_ >= length ? length : endPos_ + 1);
}

void VQTextEditOSC::moveUp() {
  if (startPos_ == -1) return;
  const VQTextInfo moved = offsetTextInfo(textPos(), -1);
  {
    std::lock_guard hold(lock_);
    // Stored whole so that the line index follows too; moveCursor() sets only the character index.
    textPos_ = moved;
  }
  moveCursor(moved.charIdx);
}

void VQTextEditOSC::moveDown() {
  if (startPos_ == -1) return;
  // On the last line offsetTextInfo() returns the position unchanged: the caret stays, but
  // moveCursor() still drops a selection.
  const VQTextInfo moved = offsetTextInfo(textPos(), +1);
  {
    std::lock_guard hold(lock_);
    textPos_ = moved;
  }
  moveCursor(moved.charIdx);
}

// The paragraph is taken to be the whole text, here and in moveToEndOfParagraph(): line breaks are
// not looked at.
void VQTextEditOSC::moveToBeginningOfParagraph() {
  if (startPos_ != -1) moveCursor(0);
}

void VQTextEditOSC::moveToEndOfParagraph() {
  if (startPos_ != -1) moveCursor(int(attrString().length()));
}

// Keys ---------------------------------------------------------------------------------

// Keys the editor uses stay with it, ahead of the window's shortcuts (the
// Playback menu's arrows, Home, End and Space).
bool VQTextEditOSC::event(QEvent *event) {
  if (event->type() == QEvent::ShortcutOverride) {
    const auto *key = static_cast<QKeyEvent *>(event);
    // Shift alone still counts as editing. Accepting the override makes Qt send the key on as an
    // ordinary key press instead of triggering a shortcut.
    const bool editing = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (editing || key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Copy) ||
        key->matches(QKeySequence::Paste) || key->matches(QKeySequence::SelectAll)) {
      event->accept();
      return true;
    }
  }
  return VQRectOSC::event(event);
}

void VQTextEditOSC::keyPressEvent(QKeyEvent *event) {
  // The standard sequences come before the switch because some platforms bind Shift+Delete to Cut,
  // which Key_Delete would otherwise take.
  if (event == QKeySequence::Cut) return cut();
  if (event == QKeySequence::Copy) return copy();
  if (event == QKeySequence::Paste) return paste();
  if (event == QKeySequence::SelectAll) return selectAll();
  switch (event->key()) {
  case Qt::Key_Return:
  case Qt::Key_Enter:
    return event->modifiers() & Qt::ShiftModifier ? insertLineBreak() : insertNewline();
  case Qt::Key_Backspace: return deleteBackward();
  case Qt::Key_Delete: return deleteForward();
  case Qt::Key_Left: return moveLeft();
  case Qt::Key_Right: return moveRight();
  case Qt::Key_Up: return moveUp();
  case Qt::Key_Down: return moveDown();
  case Qt::Key_Home: return moveToBeginningOfParagraph();
  case Qt::Key_End: return moveToEndOfParagraph();
  default: break;
  }
  const QString text = event->text();
  // isPrint() keeps control characters such as Escape and Tab out of the text; such keys are
  // ignored below, so that a parent widget can handle them.
  if (!text.isEmpty() && text.at(0).isPrint()) return insertText(text);
  event->ignore();
}

void VQTextEditOSC::inputMethodEvent(QInputMethodEvent *event) {
  // Only committed text goes in; text still being composed is not inserted.
  if (!event->commitString().isEmpty()) insertText(event->commitString());
  event->accept();
}

QVariant VQTextEditOSC::inputMethodQuery(Qt::InputMethodQuery query) const {
  if (query == Qt::ImEnabled) return true;
  if (query == Qt::ImCursorRectangle) {
    const std::optional<QLineF> caret = textPos().caretPath;
    // The transform may turn the caret, so its two ends can come in any order as corners;
    // normalized() keeps the width and height from being negative.
    if (caret) return QRectF(widgetPointFromViewer(caret->p2()), widgetPointFromViewer(caret->p1())).normalized();
  }
  return VQRectOSC::inputMethodQuery(query);
}
