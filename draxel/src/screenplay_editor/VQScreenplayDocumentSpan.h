#pragma once
// Spans of the screenplay text read from the text view's blocks (a block per
// line), so a keystroke reads only the scene it touched, never a copy of the
// whole text.

#include <QString>
#include <QTextBlock>

#include <utility>

class QTextDocument;

// After an edit of [location, location + length): from the scene heading
// before it to the one after it (start, end), as VQScreenplayRehighlightSpan
// finds them in the whole text.
std::pair<int, int> VQScreenplayDocumentRehighlightSpan(const QTextDocument &document, int location, int length);
// The text of [start, end) with "\\n" line breaks.
QString VQScreenplayDocumentText(const QTextDocument &document, int start, int end);

// The blocks of a pass's lines, asked for in order: each is the step after
// the one before, where a search would walk the document's tree per line.
class VQScreenplayLineBlocks {
public:
  explicit VQScreenplayLineBlocks(const QTextDocument &document) : document_(document) {}
  // The block that starts at lineStart; an invalid one when none does.
  QTextBlock blockAt(int lineStart);

private:
  const QTextDocument &document_;
  QTextBlock next_;
  int nextPosition_ = -1;
};
