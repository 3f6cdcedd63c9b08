/*
 * Cuts the typed marks, and the blanks that do not print, out of styled screenplay text and
 * records what the marks asked for as placement and traits. Each line first gets an edit naming
 * the part that prints, caret cues then claim their columns, and only after that is the text cut.
 * The element types must already be set, because they decide which marks count.
 */
#include "screenplay_editor/VQScreenplayPrintMarks.h"

#include "screenplay_editor/VQScreenplayAttributedText.h"

#include <vector>

namespace {
using Attr = VQScreenplayCharAttributes;

struct LineEdit {
  qsizetype start = 0, length = 0; // the line without its break
  qsizetype keepFrom = 0, keepTo = 0; // the part that prints, relative to start
  std::uint8_t placement = Attr::Flow;
  std::uint8_t traits = 0;
  bool dualCue = false;
};

bool isBlankChar(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c.isSpace(); }

QString typeOf(const VQScreenplayAttributedText &text, qsizetype at) {
  return VQScreenplayAttributedText::typeNames().at(text.at(at).type);
}

// The kept part is relative to the line: for the cue "  @McCOY ^" it starts as 2 to 10, dropping
// "@" moves the front to 3, and dropping the caret with the blank before it moves the end to 8.
LineEdit editFor(const VQScreenplayAttributedText &text, qsizetype start, qsizetype length) {
  const QString &s = text.string();
  LineEdit e{start, length, 0, length};
  while (e.keepFrom < e.keepTo && isBlankChar(s.at(start + e.keepFrom))) ++e.keepFrom;
  while (e.keepTo > e.keepFrom && isBlankChar(s.at(start + e.keepTo - 1))) --e.keepTo;
  if (e.keepFrom == e.keepTo) return e;
  // Kept so the end can tell whether a mark was dropped: the action "   He waits." gets its blanks
  // back, "  !BOOM" does not.
  const qsizetype indent = e.keepFrom;
  const auto first = [&] { return s.at(start + e.keepFrom); };
  const auto last = [&] { return s.at(start + e.keepTo - 1); };
  const auto dropFirst = [&] {
    ++e.keepFrom;
    while (e.keepFrom < e.keepTo && isBlankChar(first())) ++e.keepFrom;
  };
  const auto dropLast = [&] {
    --e.keepTo;
    while (e.keepTo > e.keepFrom && isBlankChar(last())) --e.keepTo;
  };
  const QString type = typeOf(text, start);
  if (first() == QLatin1Char('~')) {
    dropFirst();
    e.traits = Attr::Italic;
  } else if (first() == QLatin1Char('>') && last() == QLatin1Char('<') && e.keepTo - e.keepFrom >= 2) {
    // Tested before the transition mark, so "> THE END <" is centred whatever its type.
    dropFirst();
    dropLast();
    e.placement = Attr::Centered;
  } else if (type == QLatin1String("scene") && first() == QLatin1Char('.')) {
    dropFirst();
  } else if (type == QLatin1String("character")) {
    if (first() == QLatin1Char('@')) dropFirst();
    if (e.keepTo > e.keepFrom && last() == QLatin1Char('^')) {
      dropLast();
      e.dualCue = true;
    }
  } else if (first() == QLatin1Char('!') || (type == QLatin1String("transition") && first() == QLatin1Char('>'))) {
    dropFirst();
  }
  // Action keeps the blanks it was indented with.
  if (type == QLatin1String("action") && e.keepFrom == indent) e.keepFrom = 0;
  return e;
}

bool isEmpty(const LineEdit &e) { return e.keepFrom == e.keepTo; }

// The speech of the cue at index cue and the one before it, when there is one, side by side.
void pairSpeeches(const VQScreenplayAttributedText &text, std::vector<LineEdit> &lines, size_t cue) {
  size_t end = cue;
  while (end + 1 < lines.size() && !isEmpty(lines[end + 1])) ++end;
  size_t k = cue;
  while (k > 0 && isEmpty(lines[k - 1])) --k;
  if (k == 0) return;
  const size_t leftEnd = k - 1;
  size_t leftStart = leftEnd;
  while (leftStart > 0 && !isEmpty(lines[leftStart - 1])) --leftStart;
  if (typeOf(text, lines[leftStart].start) != QLatin1String("character")) return;
  for (size_t i = leftStart; i <= leftEnd; ++i) lines[i].placement = Attr::DualLeft;
  for (size_t i = cue; i <= end; ++i) lines[i].placement = Attr::DualRight;
}
} // namespace

void VQScreenplayRemoveElementMarks(VQScreenplayAttributedText &text) {
  std::vector<LineEdit> lines;
  const QString &s = text.string();
  for (qsizetype start = 0; start <= s.size();) {
    qsizetype end = s.indexOf(QLatin1Char('\n'), start);
    if (end < 0) end = s.size();
    lines.push_back(end > start ? editFor(text, start, end - start) : LineEdit{start, 0, 0, 0});
    start = end + 1;
  }
  // Pairing needs the edits of the lines on both sides, and looks types up by uncut offsets, so it
  // runs between the two loops.
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].dualCue) pairSpeeches(text, lines, i);
  // Last line first, so the offsets of earlier lines hold.
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    const LineEdit &e = *it;
    if (e.length == 0) continue;
    // The tail goes first, because cutting the head would shift the tail's offset.
    text.remove(e.start + e.keepTo, e.length - e.keepTo);
    text.remove(e.start, e.keepFrom);
    // The line break goes with its line, so the whole paragraph is placed alike.
    const qsizetype kept = e.keepTo - e.keepFrom + (e.start + e.keepTo - e.keepFrom < text.size() ? 1 : 0);
    text.setPlacement(e.start, kept, e.placement);
    if (e.traits) text.addTraits(e.start, e.keepTo - e.keepFrom, e.traits);
  }
}
