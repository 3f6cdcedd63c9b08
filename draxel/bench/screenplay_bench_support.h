#pragma once
// What the screenplay editor's benchmarks share: a screenplay of any length
// and the plain highlighter of their reference editors.

#include <QString>
#include <QStringList>
#include <QSyntaxHighlighter>

namespace screenplay_bench {

// About 55 lines a page: scenes of action, cues and dialogue under sections.
inline QString screenplayText(int pages) {
  QStringList lines{"Title: Bench", "Author: Someone", ""};
  for (int scene = 0; lines.size() < pages * 55; ++scene) {
    if (scene % 13 == 0) lines << QStringLiteral("# Act %1").arg(scene / 13 + 1) << "";
    lines << QStringLiteral("INT. ROOM %1 - DAY").arg(scene) << "";
    for (int i = 0; i < 8; ++i)
      lines << QStringLiteral("The *door* opens on line %1 of scene %2.").arg(i).arg(scene) << ""
            << QStringLiteral("MARGOT") << QStringLiteral("(quietly)") << QStringLiteral("Not **now**.") << "";
  }
  return lines.join(QLatin1Char('\n'));
}

// Bold scene headings, nothing more: what any plain editor's highlighter does.
class PlainHighlighter : public QSyntaxHighlighter {
public:
  using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
  void highlightBlock(const QString &text) override {
    QTextCharFormat format;
    format.setFontWeight(text.startsWith(QLatin1String("INT.")) ? QFont::Bold : QFont::Normal);
    setFormat(0, int(text.size()), format);
  }
};

} // namespace screenplay_bench
