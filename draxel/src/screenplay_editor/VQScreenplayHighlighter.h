#pragma once
// Fonts, traits, colours and underlines of the screenplay text: the pass's
// ranges are stored per block and laid over the text by a syntax
// highlighter, so they never reach the text's undo stack. Each block's user
// state says whether its line is a heading (VQScreenplayLineState).

#include "screenplay_editor/VQScreenplayHighlightPass.h"

#include <QSyntaxHighlighter>
#include <QTextLayout>

#include <vector>

class VQScreenplayHighlighter : public QSyntaxHighlighter {
  Q_OBJECT
public:
  explicit VQScreenplayHighlighter(QTextDocument *document);

  // Stores the pass's character formats in the blocks it covers and redraws
  // those whose formats changed. fonts: (element type) -> base format.
  using BaseFormat = std::function<QTextCharFormat(const VQScreenplayLineStyle &)>;
  void apply(const VQScreenplayHighlight &pass, const BaseFormat &baseFormat);
  // Blocks redrawn since the counter was last reset (the cost of a pass).
  int rehighlightedBlocks = 0;

protected:
  void highlightBlock(const QString &text) override;

private:
  // The base format with the overlays of a set of kinds laid over it, made
  // once: lines styled alike share one format, and a shared format compares
  // with itself in one step when a pass looks for what changed.
  QTextCharFormat layeredFormat(const QString &type, const QTextCharFormat &base, unsigned kinds);
  struct Layered {
    QString type;
    unsigned kinds = 0;
    QTextCharFormat base, format;
  };
  std::vector<Layered> layered_;
};
