#include "screenplay_editor/VQScreenplayDocumentSpan.h"

#include "screenplay_editor/VQScreenplayHighlightPass.h"

#include <QTextBlock>
#include <QTextDocument>

namespace {
// A heading needs a line break on both sides: never the first or the last line.
bool isHeading(const QTextBlock &block) {
  if (!block.isValid() || !block.previous().isValid() || !block.next().isValid()) return false;
  // The highlighter keeps the answer in the block as it sees the line change.
  const int state = block.userState();
  return state == VQScreenplayLineUnseen ? VQScreenplayIsHeadingLine(block.text()) : state == VQScreenplayLineHeading;
}
} // namespace

std::pair<int, int> VQScreenplayDocumentRehighlightSpan(const QTextDocument &document, int location, int length) {
  const int n = document.characterCount() - 1;
  if (location < 0 || length < 0 || location + length > n) location = length = n;
  // Backward: lines that start before the edit, its own line included.
  int start = 0;
  QTextBlock block = document.findBlock(location);
  if (block.isValid() && block.position() == location) block = block.previous();
  for (; block.isValid(); block = block.previous())
    if (isHeading(block)) {
      start = block.position();
      break;
    }
  // Forward: lines after the one the edit ends in.
  int end = n;
  for (QTextBlock after = document.findBlock(location + length).next(); after.isValid(); after = after.next())
    if (isHeading(after)) {
      end = after.position();
      break;
    }
  return {start, end};
}

QString VQScreenplayDocumentText(const QTextDocument &document, int start, int end) {
  QString text;
  if (end <= start) return text;
  text.reserve(end - start);
  for (QTextBlock block = document.findBlock(start); block.isValid() && block.position() < end; block = block.next()) {
    text += block.text();
    text += QLatin1Char('\n');
  }
  const int from = start - document.findBlock(start).position();
  return text.mid(from, end - start);
}

QTextBlock VQScreenplayLineBlocks::blockAt(int lineStart) {
  if (!next_.isValid() || nextPosition_ != lineStart) {
    next_ = document_.findBlock(lineStart);
    nextPosition_ = next_.isValid() ? next_.position() : -1;
    if (nextPosition_ != lineStart) return {};
  }
  const QTextBlock block = next_;
  nextPosition_ += block.length();
  next_ = block.next();
  return block;
}
