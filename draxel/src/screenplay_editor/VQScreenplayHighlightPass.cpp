/*
 * Classifies lines of screenplay text and finds the stretches to be styled, without touching a
 * text document. A range is clamped and cut out of the text, the cut is split into lines whose
 * types come from the engine one after another, and regular expressions then run over the whole
 * cut to add overlays. Matches are counted within the cut and shifted by its start, so the results
 * hold positions in the whole text. The heading expression also sets how far a pass must reach
 * after an edit.
 */
#include "screenplay_editor/VQScreenplayHighlightPass.h"

#include "library/VQEngineBridge.h"
#include "library/VQTagNode.h"

#include "vqtimeline/vq_fountain.h"

#include <QRegularExpression>

namespace {
// The Unicode option makes \w and \s cover letters and spaces beyond ASCII.
QRegularExpression pattern(const char *text, QRegularExpression::PatternOptions options = {}) {
  return QRegularExpression(QString::fromLatin1(text), options | QRegularExpression::UseUnicodePropertiesOption);
}

// Groups 1 and 3 are the marks and group 2 the text between them, a numbering addMarks relies on;
// the other emphasis patterns and the centring one keep to it.
const QRegularExpression &boldPattern() {
  static const auto p = pattern(R"((\*{2})([^<>]+?)(\*{2}))");
  return p;
}
// The lookarounds accept as opening mark only a star with no star beside it, so "**cut**" is not
// taken for italic.
const QRegularExpression &italicPattern() {
  static const auto p = pattern(R"((?<!\*)(\*{1})(?!\*)([^<>]+?)(\*{1}))");
  return p;
}
const QRegularExpression &boldItalicPattern() {
  static const auto p = pattern(R"((\*{3})([^<>]+?)(\*{3}))");
  return p;
}
const QRegularExpression &underlinePattern() {
  static const auto p = pattern(R"((_)([^<>_]+?)(_))");
  return p;
}
const QRegularExpression &centerPattern() {
  static const auto p = pattern(R"((>)([^<>\n]+?)(<))");
  return p;
}
const QList<QRegularExpression> &commentPatterns() {
  static const QList<QRegularExpression> list{pattern(R"(\[{2}([^<>]+?)\]{2})"), pattern(R"(\n\/\*([^<>]+?)\*\/\n)"),
                                              pattern(R"((?<=\n)(\s*[\=\-\_]{3,8}\s*)\n{1})")};
  return list;
}
const QRegularExpression &titleKeyPattern() {
  static const auto p = pattern(R"(^(Title|Credit|Author|Authors|Source|Contact|Draft date)[\s]*:)",
                                QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
  return p;
}
// Needs a line break on both sides. The closing one belongs to the match, so capturedEnd() is
// where the next line starts.
const QRegularExpression &sceneHeadingPattern() {
  static const auto p = pattern(R"((?<=\n)(([iI][nN][tT]|[eE][xX][tT]|[^\w][eE][sS][tT]|\.|[iI]\.?\/[eE]\.?)([^\n]+))\n)");
  return p;
}

// A character without a capital form equals its own toUpper(), so digits, spaces and punctuation
// do not fail a line.
bool isUpperCase(QStringView line) {
  for (QChar c : line)
    if (c.toUpper() != c) return false;
  return true;
}

template <typename Each> void forEachMatch(const QRegularExpression &expression, const QString &span, Each each) {
  for (auto it = expression.globalMatch(span); it.hasNext();) each(it.next());
}

// What every heading's first characters must be ("int", "ext", ".", "i/e",
// a mark before "est"): most lines are ruled out before the expression runs.
bool mayBeHeading(QStringView line) {
  if (line.isEmpty()) return false;
  const char16_t first = line.front().unicode();
  if (first == u'i' || first == u'I' || first == u'e' || first == u'E' || first == u'.') return true;
  // The ASCII capital lies 32 below its small letter: 'e' is 101 and 'E' 69. The size test below
  // guards the indexes 1 to 3.
  auto is = [&](qsizetype i, char16_t lower) { return line[i].unicode() == lower || line[i].unicode() == lower - 32; };
  return line.size() > 3 && is(1, u'e') && is(2, u's') && is(3, u't');
}

// A heading line starts at lineStart and ends with its line break before limit.
bool headingAt(const QString &text, int lineStart, int limit) {
  if (lineStart <= 0 || lineStart >= limit || text[lineStart - 1] != QLatin1Char('\n')) return false;
  // Matching in the whole text at an offset lets the lookbehind see the break before lineStart;
  // anchoring stops a search into later lines.
  const QRegularExpressionMatch match = sceneHeadingPattern().match(
      text, lineStart, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
  return match.hasMatch() && match.capturedEnd() <= limit;
}
} // namespace

bool VQScreenplayIsHeadingLine(QStringView line) {
  if (!mayBeHeading(line)) return false;
  // The added breaks stand in for the line's neighbours. "INT. HOUSE" has 10 characters and
  // becomes 12; the match starts at 1 and must end at 12.
  const QString framed = QLatin1Char('\n') + line.toString() + QLatin1Char('\n');
  const QRegularExpressionMatch match = sceneHeadingPattern().match(
      framed, 1, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
  return match.hasMatch() && match.capturedEnd() == framed.size();
}

VQScreenplayHighlight VQScreenplayHighlightPass(const QString &text, int start, int length,
                                                const QSet<QString> &characters, int titlePageEnd) {
  // start is clamped first because the room left for length depends on it: in a text of 100, start
  // 90 and length 50 give length 10.
  start = qBound(0, start, int(text.size()));
  length = qBound(0, length, int(text.size()) - start);
  return VQScreenplayHighlightPassOfSpan(text.mid(start, length), start, characters, titlePageEnd);
}

VQScreenplayHighlight VQScreenplayHighlightPassOfSpan(const QString &span, int start, const QSet<QString> &characters,
                                                      int titlePageEnd) {
  VQScreenplayHighlight result;
  result.start = start;
  result.end = start + int(span.size());

  // Lines and their element types.
  QList<QStringView> lines;
  for (qsizetype from = 0; from <= span.size();) {
    qsizetype to = span.indexOf(QLatin1Char('\n'), from);
    if (to < 0) to = span.size();
    lines << QStringView(span).mid(from, to - from);
    from = to + 1;
    if (to == span.size()) break;
  }
  // A closing line break ends the last line and does not open another: "a\n" is split into "a" and
  // "", and the "" goes. An empty span keeps its one empty line.
  if (!span.isEmpty() && span.endsWith(QLatin1Char('\n'))) lines.removeLast();
  // The engine judges a line by the one after it and the type of the one before it. previous is
  // cleared at an empty line, so a type does not carry over a gap.
  vq_sptr<zi_string> previous;
  vq_sptr<zi_string> current = lines.isEmpty() ? nullptr : VQEngineString(lines[0].toString());
  int offset = start;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    VQScreenplayLineStyle line;
    line.start = offset;
    line.length = int(lines[i].size());
    // The extra 1 is the line break: after a line of 2 characters at 100, the next one starts at
    // 103.
    offset += line.length + 1;
    const vq_sptr<zi_string> next = i + 1 < lines.size() ? VQEngineString(lines[i + 1].toString()) : nullptr;
    if (!lines[i].isEmpty()) {
      previous = screenplay_element_type(current, next, previous);
      line.type = VQQString(previous);
      // This changes line.type alone; previous keeps the engine's "action" for judging the next
      // line.
      if (line.type == QLatin1String("action") && characters.contains(lines[i].toString()))
        line.type = QStringLiteral("character");
      const QChar first = lines[i].front();
      line.upperCase = line.type == QLatin1String("scene") && !isUpperCase(lines[i]);
      line.dimFirstChar = (line.type == QLatin1String("scene") && first == QLatin1Char('.')) ||
                          (line.type == QLatin1String("character") && first == QLatin1Char('@')) ||
                          (line.type == QLatin1String("action") && first == QLatin1Char('!')) ||
                          (line.type == QLatin1String("transition") && first == QLatin1Char('>'));
      if (line.dimFirstChar) result.overlays << VQScreenplayOverlay{line.start, 1, VQScreenplayOverlay::Comment};
    } else {
      previous.reset();
    }
    current = next;
    result.lines << line;
  }

  // Adds one captured group as an overlay, shifted from the span to the whole text. Empty or
  // unmatched groups are left out.
  auto add = [&](const QRegularExpressionMatch &match, int group, VQScreenplayOverlay::Kind kind) {
    if (match.capturedLength(group) > 0)
      result.overlays << VQScreenplayOverlay{start + int(match.capturedStart(group)), int(match.capturedLength(group)), kind};
  };
  // The marks around emphasis and centred text take the comment colour.
  auto addMarks = [&](const QRegularExpressionMatch &match) {
    add(match, 1, VQScreenplayOverlay::Comment);
    add(match, 3, VQScreenplayOverlay::Comment);
  };
  forEachMatch(boldPattern(), span, [&](const auto &m) {
    add(m, 2, VQScreenplayOverlay::Bold);
    addMarks(m);
  });
  forEachMatch(italicPattern(), span, [&](const auto &m) {
    add(m, 2, VQScreenplayOverlay::Italic);
    addMarks(m);
  });
  // In "***cut***" the bold pattern finds "*cut" and the italic one nothing, so the italic comes
  // from here.
  forEachMatch(boldItalicPattern(), span, [&](const auto &m) {
    add(m, 2, VQScreenplayOverlay::Bold);
    add(m, 2, VQScreenplayOverlay::Italic);
    addMarks(m);
  });
  forEachMatch(underlinePattern(), span, [&](const auto &m) {
    add(m, 0, VQScreenplayOverlay::Underline);
    addMarks(m);
  });
  for (const QRegularExpression &comment : commentPatterns())
    forEachMatch(comment, span, [&](const auto &m) { add(m, 0, VQScreenplayOverlay::Comment); });
  forEachMatch(centerPattern(), span, [&](const QRegularExpressionMatch &m) {
    // The pattern cannot cross a line break, so the position of ">" is enough to find the line.
    const int at = start + int(m.capturedStart());
    for (VQScreenplayLineStyle &line : result.lines)
      if (at >= line.start && at <= line.start + line.length) line.centered = true;
    addMarks(m);
  });
  if (start < titlePageEnd)
    forEachMatch(titleKeyPattern(), span, [&](const auto &m) { add(m, 0, VQScreenplayOverlay::Comment); });
  return result;
}

std::pair<int, int> VQScreenplayRehighlightSpan(const QString &text, int location, int length) {
  const int n = int(text.size());
  int backwardEnd = n, forwardStart = n;
  if (location >= 0 && length >= 0 && location + length <= n) {
    // Stepping back by 1 finds the break that ends the edited text itself, if there is one, and
    // not the end of the line after it.
    const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), qMax(location + length - (length > 0 ? 1 : 0), 0));
    backwardEnd = lineEnd < 0 ? n : int(lineEnd) + 1;
    forwardStart = location + length;
  } else {
    // A range outside the text is treated as an edit at its end.
    location = n;
  }
  int start = 0;
  // lastIndexOf() takes -1 as the last character and would start over from the end, so the walk
  // stops at p == 0.
  for (qsizetype p = text.lastIndexOf(QLatin1Char('\n'), qMax(location - 1, 0) - 0); p >= 0;
       p = p > 0 ? text.lastIndexOf(QLatin1Char('\n'), p - 1) : -1) {
    const int lineStart = int(p) + 1;
    // A heading that starts exactly at the edit does not count, and the walk goes on to an earlier
    // one. In "a\nINT. X\nb\n" an edit of "b" at 9 skips line start 9, accepts 2, and the span is
    // 2 to 11.
    if (lineStart < location && headingAt(text, lineStart, backwardEnd)) {
      start = lineStart;
      break;
    }
    if (p == 0) break;
  }
  int end = n;
  // The heading found here stays outside the span, since end is its first character.
  for (qsizetype p = text.indexOf(QLatin1Char('\n'), forwardStart); p >= 0; p = text.indexOf(QLatin1Char('\n'), p + 1))
    if (headingAt(text, int(p) + 1, n)) {
      end = int(p) + 1;
      break;
    }
  return {start, end};
}
