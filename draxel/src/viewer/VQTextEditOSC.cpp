/*
 * Lays out attributed text and turns mouse events into a caret and a selection. updateText()
 * builds the lines, without which points cannot be matched to characters. A press is mapped from
 * viewer point to layout pixel, then to line and index, and the new range is reported to the
 * parent control. startPos_ is the fixed end of the selection and endPos_ the moving one, with -1
 * for unset; textPos_ holds the caret, placed again on painting when caretValid_ is false. Methods
 * holding lock_ call others that take it again, so it must be recursive.
 */
#include "viewer/VQTextEditOSC.h"

#include "viewer/VQOSC.h"

#include "vqbase/vq_text_lines.h"

#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

VQTextEditOSC::VQTextEditOSC(const QRect &frame, QWidget *parent) : VQRectOSC(frame, parent) {
  setFocusPolicy(Qt::ClickFocus);
  // Qt delivers input-method events only to widgets with this attribute.
  setAttribute(Qt::WA_InputMethodEnabled);
  hide();
}

VQTextEditOSC::~VQTextEditOSC() = default;

QVariant VQTextEditOSC::senderValue() { return QVariant::fromValue(static_cast<QObject *>(this)); }

void VQTextEditOSC::setAttrString(const vq_attributed_string &text) {
  std::lock_guard hold(lock_);
  // The run counts are compared first because this form of std::equal reads as many elements from
  // the second list as the first one has.
  if (text.text() == attrString_.text() && text.runs().size() == attrString_.runs().size() &&
      std::equal(text.runs().begin(), text.runs().end(), attrString_.runs().begin(),
                 [](const auto &a, const auto &b) { return a.range == b.range && a.attributes == b.attributes; }))
    return;
  // The new text is not laid out here; the lines stay as they were until updateText() runs.
  attrString_ = text;
}

VQTextRange VQTextEditOSC::selectedRange() const {
  std::lock_guard hold(lock_);
  return selectedRange_;
}

VQTextInfo VQTextEditOSC::textPos() const {
  std::lock_guard hold(lock_);
  return textPos_;
}

// Layout ----------------------------------------------------------------------------

void VQTextEditOSC::updateText() {
  std::lock_guard hold(lock_);
  const QRectF box = rectangle();
  lines_ = std::make_unique<vq_text_lines>(attrString_, box.width() * pixelScale, box.height() * pixelScale);
  // The caret was placed on the old lines, so the next paint has to work it out again.
  caretValid_ = false;
  update();
}

void VQTextEditOSC::updateCaret() {
  std::lock_guard hold(lock_);
  if (startPos_ != -1 && lines_) {
    // The character index is what persists; line and caret path are derived again from the present
    // layout.
    textPos_ = updateTextInfo(textPos_);
    caretValid_ = true;
  }
}

QPointF VQTextEditOSC::transformViewPointToPixel(const QPointF &p) const {
  // The text box is centred on the origin of the rectangle's space, and only its size counts here.
  // With width 200 and pixelScale 2, x = -100 maps to pixel 0 and x = 0 to pixel 200.
  const QPointF q = transform().inverted().map(p);
  const QRectF box = rectangle();
  return {(box.width() / 2 + q.x()) * pixelScale, (box.height() / 2 + q.y()) * pixelScale};
}

QPointF VQTextEditOSC::transformPixelToView(const QPointF &pixel) const {
  const QRectF box = rectangle();
  // The inverse of transformViewPointToPixel(): with the same numbers, pixel 200 gives 200 / 2 -
  // 100 = 0 before the transform.
  return transform().map(QPointF(pixel.x() / pixelScale - box.width() / 2, pixel.y() / pixelScale - box.height() / 2));
}

QLineF VQTextEditOSC::makeCaret(double x, double y0, double y1) const {
  return {transformPixelToView({x, y0}), transformPixelToView({x, y1})};
}

VQTextInfo VQTextEditOSC::caretOnLine(size_t line, uint64_t index) const {
  // The caller must hold lock_ and have checked that lines_ exists and that line is a valid index.
  const vq_text_line &l = lines_->lines()[line];
  const double x = lines_->x_of_index(line, index) + l.x;
  return {int(line), int(index), makeCaret(x, l.y - l.descent, l.y + l.ascent)};
}

VQTextInfo VQTextEditOSC::textInfoAtPoint(const QPointF &p) const {
  std::lock_guard hold(lock_);
  if (!lines_) return {0, 0, std::nullopt};
  const QPointF pixel = transformViewPointToPixel(p);
  const std::vector<vq_text_line> &lines = lines_->lines();
  for (size_t i = 0; i < lines.size(); ++i) {
    // The first line whose y lies below the point is taken: with lines at 80, 50 and 20, a point
    // at 60 falls on the second.
    if (!(lines[i].y < pixel.y())) continue;
    return caretOnLine(i, lines_->index_at(i, pixel.x() - lines[i].x));
  }
  return {0, 0, std::nullopt};
}

VQTextInfo VQTextEditOSC::updateTextInfo(const VQTextInfo &t) const {
  std::lock_guard hold(lock_);
  if (!lines_ || t.charIdx < 0) return {};
  const std::vector<vq_text_line> &lines = lines_->lines();
  // Both ends of a line count as inside, so the end of the text is found too. An index shared by
  // two lines goes to the earlier one: with lines {0, 5} and {5, 4}, index 5 is on the first.
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].location <= uint64_t(t.charIdx) && uint64_t(t.charIdx) <= lines[i].location + lines[i].length)
      return caretOnLine(i, uint64_t(t.charIdx));
  return {};
}

VQTextInfo VQTextEditOSC::offsetTextInfo(const VQTextInfo &t, int d) const {
  std::lock_guard hold(lock_);
  if (!lines_ || t.lineIdx < 0 || lines_->lines().empty()) return t;
  const int count = int(lines_->lines().size());
  // Only a step off the first or last line is stopped, so d must be -1 or +1.
  if (t.lineIdx >= count || (t.lineIdx == 0 && d < 0) || (t.lineIdx == count - 1 && d > 0)) return t;
  const vq_text_line &from = lines_->lines()[size_t(t.lineIdx)];
  const double x = lines_->x_of_index(size_t(t.lineIdx), uint64_t(std::max(t.charIdx, 0))) + from.x;
  const size_t to = size_t(t.lineIdx + d);
  // The caret keeps its horizontal place, not its character count: x is taken in layout pixels and
  // made relative to the target line.
  return caretOnLine(to, lines_->index_at(to, x - lines_->lines()[to].x));
}

// Selection -----------------------------------------------------------------------------

void VQTextEditOSC::clampToText() {
  const auto length = int64_t(attrString_.length());
  // The location is clamped first, or the subtraction on the next line could wrap around. In a
  // text of 10, {8, 5} becomes {8, 2} and {12, 3} becomes {10, 0}.
  selectedRange_.location = std::min<uint64_t>(selectedRange_.location, uint64_t(length));
  selectedRange_.length = std::min<uint64_t>(selectedRange_.length, uint64_t(length) - selectedRange_.location);
  // length is signed, so an unset -1 compares as smaller and survives.
  if (startPos_ > length) startPos_ = int(length);
  if (endPos_ > length) endPos_ = int(length);
}

VQTextRange VQTextEditOSC::wordRangeAt(int index) const {
  const QString text = QString::fromStdU16String(attrString_.text());
  if (text.isEmpty()) return {};
  // An index at the end of the text counts as its last character.
  const int at = std::clamp(index, 0, int(text.size()) - 1);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
  finder.setPosition(at);
  int start = at;
  // Steps back only when at is not already the start of a word; index 5 in "one two" gives {4, 3}.
  if (!finder.isAtBoundary() || !(finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)) {
    start = finder.toPreviousBoundary();
    if (start < 0) start = 0;
  }
  finder.setPosition(at);
  int end = finder.toNextBoundary();
  // Without a usable boundary the range still covers the unit at the index.
  if (end < 0 || end <= start) end = std::min(int(text.size()), at + 1);
  return {uint64_t(start), uint64_t(end - start)};
}

void VQTextEditOSC::updateSelection(const VQOSCMouseEvent &event) {
  {
    std::lock_guard hold(lock_);
    clampToText();
    VQTextInfo t = textInfoAtPoint(event.location);
    textPos_ = t;
    caretValid_ = true;
    if (startPos_ == -1) {
      // The first call after a plain press only sets the fixed end; drags and the release then
      // move endPos_.
      startPos_ = t.charIdx;
      selectedRange_ = {uint64_t(std::max(startPos_, 0)), 0};
    } else {
      if (event.modifiers & VQModifierShift) extendSelection(t);
      else endPos_ = t.charIdx;
      const int from = std::min(startPos_, endPos_), to = std::max(startPos_, endPos_);
      // The ends may be in either order: start 7 and end 3 give {3, 4}.
      selectedRange_ = {uint64_t(std::max(from, 0)), uint64_t(std::max(to - std::max(from, 0), 0))};
    }
    if (event.clickCount == 2) {
      const VQTextRange word = wordRangeAt(startPos_ == -1 ? 0 : startPos_);
      selectedRange_ = word;
      // The ends follow the word, so that a later Shift click extends from it.
      startPos_ = int(word.location);
      endPos_ = int(word.end());
    }
  }
  update();
  reportSelection(true);
}

void VQTextEditOSC::extendSelection(VQTextInfo &t) {
  std::lock_guard hold(lock_);
  if (selectedRange_.length == 0) {
    endPos_ = t.charIdx;
    return;
  }
  int s = int(selectedRange_.location), e = int(selectedRange_.end());
  const int c = t.charIdx;
  if (c < s) s = c;
  else if (c > e) e = c;
  else if (c > s && c < e) {
    // Inside the selection the nearer end moves: with 2 to 10 selected, a click at 4 leaves 4 to
    // 10.
    if (c - s < e - c) s = c;
    else e = c;
  }
  endPos_ = c;
  // The end that did not move becomes the fixed one, from which updateSelection() rebuilds the
  // range.
  startPos_ = endPos_ == e ? s : e;
}

void VQTextEditOSC::moveCursor(int index) {
  {
    std::lock_guard hold(lock_);
    const int i = std::clamp(index, 0, int(attrString_.length()));
    startPos_ = endPos_ = i;
    selectedRange_ = {uint64_t(i), 0};
    textPos_.charIdx = i;
    // Line and path are left to the next paint, by which time the changed text may have been laid
    // out anew.
    caretValid_ = false;
  }
  update();
  reportSelection(false);
}

void VQTextEditOSC::reportSelection(bool fromMouse) {
  VQOSC *owner = parentOSC();
  if (!owner) return;
  const VQTextRange range = selectedRange();
  QVariantMap info{{QStringLiteral("selectedRange"), QVariantList{qulonglong(range.location), qulonglong(range.length)}},
                   {QStringLiteral("sender"), senderValue()}};
  // Only mouse changes carry this key, which lets the owner tell them from keyboard moves.
  if (fromMouse) info.insert(QStringLiteral("updateType"), QStringLiteral("textSelectedRangeChanged"));
  owner->selectionChanged(info);
}

// Mouse ---------------------------------------------------------------------------------

bool VQTextEditOSC::mouseDownAt(const VQOSCMouseEvent &event) {
  // The handles come first, so a press on one that lies over the text drags the handle.
  if (VQRectOSC::mouseDownAt(event)) return true;
  if (!pointInsideRect(event.location) || handleId() != None) return false;
  setHandleId(kTextHandle);
  setMouseIsDown(true);
  if (!(event.modifiers & VQModifierShift)) {
    std::lock_guard hold(lock_);
    // Unset ends make updateSelection() start afresh; with Shift they are kept, and the press
    // extends the old selection.
    startPos_ = endPos_ = -1;
  }
  if (hasLayout()) updateSelection(event);
  setFocus(Qt::MouseFocusReason);
  return true;
}

bool VQTextEditOSC::mouseDraggedAt(const VQOSCMouseEvent &event) {
  // The press chose the text, so the drag stays with it even outside the rectangle.
  if (handleId() == kTextHandle) {
    if (hasLayout()) updateSelection(event);
    return true;
  }
  return VQRectOSC::mouseDraggedAt(event);
}

bool VQTextEditOSC::mouseUpAt(const VQOSCMouseEvent &event) {
  if (handleId() != kTextHandle) return VQRectOSC::mouseUpAt(event);
  // With Shift the press and drags have already extended the selection, so the release leaves it
  // alone.
  if (pointInsideRect(event.location) && hasLayout() && !(event.modifiers & VQModifierShift)) updateSelection(event);
  setHandleId(None);
  setMouseIsDown(false);
  setDragged(false);
  return true;
}

// Drawing -------------------------------------------------------------------------------

void VQTextEditOSC::paintOverlay(QPainter &painter) {
  if (VQOSC *owner = parentOSC()) setBorderColor(owner->oscColor());
  if (!caretValid_) updateCaret();
  const std::optional<QLineF> caret = textPos().caretPath;
  if (!caret || startPos_ == -1) return;
  const QLineF line(widgetPointFromViewer(caret->p1()), widgetPointFromViewer(caret->p2()));
  // The dark line is 2 wider than the coloured one over it, which leaves a rim of 1 on each side
  // to set the caret off from the picture.
  painter.setPen(QPen(QColor(0, 0, 0, 150), 5, Qt::SolidLine, Qt::FlatCap));
  painter.drawLine(line);
  painter.setPen(QPen(borderColor(), 3, Qt::SolidLine, Qt::FlatCap));
  painter.drawLine(line);
}
