#pragma once
// Spans of the screenplay text read from the text view's blocks (a block per
// line), so a keystroke reads only the scene it touched, never a copy of the
// whole text.

#include <QString>

#include <utility>

class QTextDocument;

// After an edit of [location, location + length): from the scene heading
// before it to the one after it (start, end), as VQScreenplayRehighlightSpan
// finds them in the whole text.
std::pair<int, int> VQScreenplayDocumentRehighlightSpan(const QTextDocument &document, int location, int length);
// The text of [start, end) with "\\n" line breaks.
QString VQScreenplayDocumentText(const QTextDocument &document, int start, int end);
