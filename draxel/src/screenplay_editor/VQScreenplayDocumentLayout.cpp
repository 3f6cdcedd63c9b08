/*
 * Lays a document out as one column of blocks and keeps each block's height beside a binary
 * indexed tree of their sums, so finding a block's top or the block at a given y takes logarithmic
 * time. A change marks a range of blocks; they are laid out at once, or when the last Hold ends,
 * or sooner if drawing or hit testing needs them. Size and box queries made during a Hold answer
 * from the heights known so far.
 */
#include "screenplay_editor/VQScreenplayDocumentLayout.h"

#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kUnbounded = 1e9;
}

VQScreenplayDocumentLayout::VQScreenplayDocumentLayout(QTextDocument *document)
    : QAbstractTextDocumentLayout(document) {}

double VQScreenplayDocumentLayout::textWidth() const {
  const double width = document()->pageSize().width();
  return width > 0 ? width : kUnbounded;
}

// Returns the block's full height, margins included, with line positions measured from the block's
// top. The document margin goes into the first and last block, so the heights add up to the whole
// document: three blocks with 20 of text each and a margin of 4 give 24, 20 and 24, together 68.
double VQScreenplayDocumentLayout::layOutBlock(const QTextBlock &block) {
  ++laidOutBlocks;
  QTextDocument *doc = document();
  const QTextBlockFormat format = block.blockFormat();
  const double margin = doc->documentMargin();
  const double left = margin + format.leftMargin() + format.indent() * doc->indentWidth();
  const double right = margin + format.rightMargin();
  QTextOption option = doc->defaultTextOption();
  option.setAlignment(format.alignment());
  QTextLayout *layout = block.layout();
  layout->setTextOption(option);
  layout->setPosition(QPointF());
  double y = format.topMargin() + (block.blockNumber() == 0 ? margin : 0);
  // At least 1, so margins wider than the page still leave a positive line width.
  const double available = std::max(1.0, textWidth() - left - right);
  layout->beginLayout();
  for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
    line.setLineWidth(available);
    line.setPosition(QPointF(left + (line.lineNumber() == 0 ? format.textIndent() : 0), y));
    y += line.height();
    width_ = std::max(width_, left + line.naturalTextWidth() + right);
  }
  layout->endLayout();
  y += format.bottomMargin();
  if (!block.next().isValid()) y += margin;
  return y;
}

void VQScreenplayDocumentLayout::documentChanged(int from, int, int charsAdded) {
  QTextDocument *doc = document();
  const int count = doc->blockCount();
  QTextBlock first = doc->findBlock(from);
  // The block after an inserted line break is new text too.
  QTextBlock last = doc->findBlock(from + charsAdded);
  if (!first.isValid()) first = doc->begin();
  if (!last.isValid()) last = doc->lastBlock();
  int begin = first.blockNumber(), end = last.blockNumber() + 1;
  const bool whole = heights_.empty() || (from == 0 && charsAdded >= doc->characterCount() - 1);
  if (whole) {
    heights_.assign(size_t(count), 0);
    sums_.clear(); // rebuilt after the layout
    width_ = 0;
    begin = 0;
    end = count;
  } else if (count != int(heights_.size())) {
    // The touched blocks replace the old ones they came from; blocks after them only move.
    const int added = count - int(heights_.size());
    // A break typed into block 2 of blocks 0 to 4 gives begin 2, end 4 and added 1, so oldEnd is
    // 3: one old height goes and two zeros come in, while the heights of blocks 3 and 4 move on to
    // 4 and 5.
    const int oldEnd = std::clamp(end - added, begin, int(heights_.size()));
    heights_.erase(heights_.begin() + begin, heights_.begin() + oldEnd);
    heights_.insert(heights_.begin() + begin, size_t(std::max(0, count - int(heights_.size()))), 0.0);
    // Blocks marked before this change moved with it.
    auto moved = [&](int number) { return number < begin ? number : number >= oldEnd ? number + added : begin; };
    if (markedFirst_ >= 0) {
      markedFirst_ = moved(markedFirst_);
      markedLast_ = moved(markedLast_);
    }
  }
  if (whole || markedFirst_ < 0) {
    markedFirst_ = begin;
    markedLast_ = end - 1;
  } else {
    markedFirst_ = std::min(markedFirst_, begin);
    markedLast_ = std::max(markedLast_, end - 1);
  }
  if (holds_ == 0) layOutMarkedBlocks();
}

void VQScreenplayDocumentLayout::layOutMarkedBlocks() {
  if (markedFirst_ < 0) return;
  const int firstNumber = markedFirst_, lastNumber = std::min(markedLast_, int(heights_.size()) - 1);
  // Cleared before the work, because documentSize below asks for a layout again and would
  // otherwise recurse.
  markedFirst_ = markedLast_ = -1;
  // When the tree's size no longer fits the heights, one rebuild at the end replaces the updates
  // per block.
  const bool rebuild = sums_.size() != heights_.size() + 1;
  const QTextBlock first = document()->findBlockByNumber(firstNumber);
  int number = firstNumber;
  for (QTextBlock block = first; block.isValid() && number <= lastNumber; block = block.next(), ++number) {
    const double height = layOutBlock(block);
    if (rebuild) heights_[size_t(number)] = height;
    else setHeight(number, height);
  }
  if (rebuild) rebuildSums();
  const double after = documentSize().height();
  const bool resized = after != shownHeight_;
  shownHeight_ = after;
  if (resized) emit documentSizeChanged(documentSize());
  // What moved: from the first laid out block down, all of it when the height changed.
  const double y = top(firstNumber);
  emit update(QRectF(0, y, kUnbounded, resized ? kUnbounded : top(lastNumber + 1) - y));
}

void VQScreenplayDocumentLayout::ensureLaidOut() const {
  if (markedFirst_ >= 0) const_cast<VQScreenplayDocumentLayout *>(this)->layOutMarkedBlocks();
}

void VQScreenplayDocumentLayout::ensureBoxes() const {
  // Held: the boxes of the last layout, a new block empty where it came in.
  // The text cursor asks for them as it moves through an edit.
  if (holds_ == 0) ensureLaidOut();
  else if (sums_.size() != heights_.size() + 1) const_cast<VQScreenplayDocumentLayout *>(this)->rebuildSums();
}

// Holds nest by count, and a layout of another class is left alone.
VQScreenplayDocumentLayout::Hold::Hold(QAbstractTextDocumentLayout *layout)
    : layout_(qobject_cast<VQScreenplayDocumentLayout *>(layout)) {
  if (layout_) ++layout_->holds_;
}

VQScreenplayDocumentLayout::Hold::~Hold() {
  if (layout_ && --layout_->holds_ == 0) layout_->layOutMarkedBlocks();
}

// Each sums_[i] covers as many blocks, ending with block i - 1, as the lowest set bit of i says.
// Heights 24, 20, 24 give 24, 44, 24: the second covers two blocks. Passing each finished sum to
// its parent fills the tree in one pass.
void VQScreenplayDocumentLayout::rebuildSums() {
  const size_t n = heights_.size();
  sums_.assign(n + 1, 0.0);
  for (size_t i = 1; i <= n; ++i) {
    sums_[i] += heights_[i - 1];
    const size_t parent = i + (i & (~i + 1));
    if (parent <= n) sums_[parent] += sums_[i];
  }
}

// Adds the difference to the entries that cover this block; with three blocks, a change to block 0
// reaches entries 1 and 2. Needs a tree that matches heights_.
void VQScreenplayDocumentLayout::setHeight(int blockNumber, double height) {
  const double change = height - heights_[size_t(blockNumber)];
  heights_[size_t(blockNumber)] = height;
  if (change == 0) return;
  for (size_t i = size_t(blockNumber) + 1; i < sums_.size(); i += i & (~i + 1)) sums_[i] += change;
}

// Sums the heights before the block by dropping the lowest set bit each step; the block count as
// argument gives the full height.
double VQScreenplayDocumentLayout::top(int blockNumber) const {
  double y = 0;
  for (size_t i = size_t(std::clamp(blockNumber, 0, int(heights_.size()))); i > 0; i -= i & (~i + 1)) y += sums_[i];
  return y;
}

QTextBlock VQScreenplayDocumentLayout::blockAtY(double y) const {
  ensureLaidOut();
  if (heights_.empty()) return document()->begin();
  // The last block whose top is at or above y: descend the tree by powers of two.
  size_t position = 0;
  // For heights 24, 20, 24 and y 50, step 2 fits with 44 and leaves 6; step 1 would need 24 and
  // does not fit, so the answer is block 2. A y above the document gives the first block, and one
  // below it the last, through the limit at the end.
  double rest = y;
  size_t step = 1;
  while (step * 2 < sums_.size()) step *= 2;
  for (; step > 0; step /= 2)
    if (position + step < sums_.size() && sums_[position + step] <= rest) {
      position += step;
      rest -= sums_[position];
    }
  return document()->findBlockByNumber(int(std::min(position, heights_.size() - 1)));
}

QSizeF VQScreenplayDocumentLayout::documentSize() const {
  ensureBoxes();
  return QSizeF(std::min(width_, textWidth()), top(int(heights_.size())));
}

QRectF VQScreenplayDocumentLayout::frameBoundingRect(QTextFrame *) const { return QRectF(QPointF(), documentSize()); }

QRectF VQScreenplayDocumentLayout::blockBoundingRect(const QTextBlock &block) const {
  ensureBoxes();
  if (!block.isValid() || block.blockNumber() >= int(heights_.size())) return {};
  const double width = textWidth() < kUnbounded ? textWidth() : width_;
  return QRectF(0, top(block.blockNumber()), width, heights_[size_t(block.blockNumber())]);
}

// A point below the last line counts as on that line unless an exact hit is asked for, in which
// case a point outside the text gives -1.
int VQScreenplayDocumentLayout::hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const {
  const QTextBlock block = blockAtY(point.y());
  if (!block.isValid() || !block.layout()) return -1;
  const QTextLayout *layout = block.layout();
  const double y = point.y() - top(block.blockNumber());
  for (int i = 0; i < layout->lineCount(); ++i) {
    const QTextLine line = layout->lineAt(i);
    const bool lastLine = i + 1 == layout->lineCount();
    if (y >= line.y() + line.height() && !lastLine) continue;
    if (accuracy == Qt::ExactHit && (y < line.y() || y >= line.y() + line.height() ||
                                     point.x() < line.x() || point.x() > line.x() + line.naturalTextWidth()))
      return -1;
    return block.position() + line.xToCursor(point.x());
  }
  return accuracy == Qt::ExactHit ? -1 : block.position();
}

void VQScreenplayDocumentLayout::draw(QPainter *painter, const PaintContext &context) {
  ensureLaidOut();
  const QRectF clip = context.clip.isValid() ? context.clip : QRectF(0, 0, kUnbounded, documentSize().height());
  const int cursorWidth = property("cursorWidth").isValid() ? property("cursorWidth").toInt() : 1;
  painter->save();
  painter->setPen(context.palette.color(QPalette::Text));
  // Starts at the block under the clip's top and stops past its bottom, so the cost follows the
  // visible part, not the document.
  for (QTextBlock block = blockAtY(clip.top()); block.isValid(); block = block.next()) {
    const double y = top(block.blockNumber());
    if (y > clip.bottom()) break;
    const int start = block.position(), length = block.length();
    QList<QTextLayout::FormatRange> selections;
    for (const Selection &selection : context.selections) {
      // Cut to this block and made relative to it: a selection of 110 to 130 in a block at 100
      // with length 20 becomes start 10, length 10.
      const int from = std::max(selection.cursor.selectionStart(), start);
      const int to = std::min(selection.cursor.selectionEnd(), start + length);
      // A full-width selection may be empty and still count, in the block holding its cursor.
      if (to <= from && !(selection.format.boolProperty(QTextFormat::FullWidthSelection) &&
                          selection.cursor.position() >= start && selection.cursor.position() < start + length))
        continue;
      QTextLayout::FormatRange range;
      range.start = from - start;
      range.length = std::max(0, to - from);
      range.format = selection.format;
      selections << range;
    }
    const QPointF offset(0, y);
    block.layout()->draw(painter, offset, selections, clip);
    if (context.cursorPosition >= start && context.cursorPosition < start + length)
      block.layout()->drawCursor(painter, offset, context.cursorPosition - start, cursorWidth);
  }
  painter->restore();
}
