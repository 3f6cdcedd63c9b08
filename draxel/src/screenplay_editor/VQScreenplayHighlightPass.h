#pragma once
// The highlighting pass over a span of screenplay text, as plain data: the
// element type of every line (its paragraph style and font), the lines to
// upper-case, and the emphasis, underline, comment-colour and centring marks.
// The text editor turns it into block formats and highlighter ranges.

#include <QList>
#include <QSet>
#include <QString>

struct VQScreenplayLineStyle {
  int start = 0;  // in the text
  int length = 0; // without the line break
  QString type;   // an element type; empty for an empty line
  bool centered = false;
  bool upperCase = false;    // a scene heading whose text is not yet upper case
  bool dimFirstChar = false; // a forcing mark (".", "@", "!", ">")
};

struct VQScreenplayOverlay {
  enum Kind : quint8 { Bold, Italic, Underline, Comment };
  int start = 0;
  int length = 0;
  Kind kind = Comment;
};

struct VQScreenplayHighlight {
  int start = 0, end = 0;
  QList<VQScreenplayLineStyle> lines;
  QList<VQScreenplayOverlay> overlays; // kinds laid over the lines' own formats, in any order
};

// The pass over [start, start + length) of text, whose lines start at start.
// A line equal to a known character name is a cue; the title-page keys are
// coloured when the span reaches into [0, titlePageEnd).
VQScreenplayHighlight VQScreenplayHighlightPass(const QString &text, int start, int length,
                                                const QSet<QString> &characters, int titlePageEnd);

// The same over the span's text alone, which starts at start in the whole text.
VQScreenplayHighlight VQScreenplayHighlightPassOfSpan(const QString &span, int start, const QSet<QString> &characters,
                                                      int titlePageEnd);

// After an edit of [location, location + length): from the scene heading
// before it to the one after it (start, end).
std::pair<int, int> VQScreenplayRehighlightSpan(const QString &text, int location, int length);
// Whether a line with a line break before and after it is a scene heading.
bool VQScreenplayIsHeadingLine(QStringView line);
// What a text block's user state says of its line, where the editor's
// highlighter has seen it: spans find the headings that end them without
// reading every line.
enum VQScreenplayLineState : int { VQScreenplayLineUnseen = -1, VQScreenplayLineOther = 0, VQScreenplayLineHeading = 1 };
