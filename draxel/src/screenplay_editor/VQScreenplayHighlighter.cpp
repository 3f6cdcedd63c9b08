/*
 * Turns a highlighting pass into character formats for each line and draws them. apply() cuts a
 * line at the edges of its overlays, stores the resulting ranges as the block's user data and asks
 * for a redraw where they differ from the stored ones. Qt then calls highlightBlock(), which
 * paints the stored ranges and records whether the line is a heading. Qt also calls it by itself
 * after an edit, so stored ranges can be older than the text until the next pass.
 */
#include "screenplay_editor/VQScreenplayHighlighter.h"

#include "screenplay_editor/VQScreenplayDocumentSpan.h"
#include "theme/VQColorAdditions.h"

#include <QTextDocument>

#include <algorithm>

namespace {
// The document owns this once it is set on a block. The casts below rely on no other type being
// stored as user data in these blocks.
class BlockFormats : public QTextBlockUserData {
public:
  QList<QTextLayout::FormatRange> ranges;
};

bool sameRanges(const QList<QTextLayout::FormatRange> &a, const QList<QTextLayout::FormatRange> &b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i)
    if (a[i].start != b[i].start || a[i].length != b[i].length || a[i].format != b[i].format) return false;
  return true;
}

// Each kind sets a property of its own, so the order in which kinds are laid over a format makes
// no difference.
void layOver(QTextCharFormat &format, VQScreenplayOverlay::Kind kind) {
  switch (kind) {
  case VQScreenplayOverlay::Bold: format.setFontWeight(QFont::Bold); break;
  case VQScreenplayOverlay::Italic: format.setFontItalic(true); break;
  case VQScreenplayOverlay::Underline: format.setFontUnderline(true); break;
  case VQScreenplayOverlay::Comment: format.setForeground(VQAdditionsQuestionable::VQScreenPlayCommentColor()); break;
  }
}

// The line's formats: its base format cut where overlays begin and end, each
// piece with the overlays that cover it (a set of kinds).
template <typename Layered>
QList<QTextLayout::FormatRange> rangesOfLine(const VQScreenplayLineStyle &line, const Layered &layered,
                                             const QList<const VQScreenplayOverlay *> &overlays) {
  // Edges are clamped to the line, as an overlay may begin before it or end after it. A line of
  // length 10 with bold from 2 to 6 is cut at 0, 2, 6 and 10, which makes three pieces.
  QList<int> cuts{0, line.length};
  for (const VQScreenplayOverlay *overlay : overlays) {
    cuts << qBound(0, overlay->start - line.start, line.length)
         << qBound(0, overlay->start + overlay->length - line.start, line.length);
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  QList<QTextLayout::FormatRange> ranges;
  for (qsizetype i = 0; i + 1 < cuts.size(); ++i) {
    QTextLayout::FormatRange range;
    range.start = cuts[i];
    range.length = cuts[i + 1] - cuts[i];
    unsigned kinds = 0;
    // No overlay edge lies inside a piece, so an overlay covers it whole or not at all. Bold is
    // bit 0 and Italic bit 1, so both together give 3.
    for (const VQScreenplayOverlay *overlay : overlays)
      if (overlay->start <= line.start + range.start && overlay->start + overlay->length >= line.start + cuts[i + 1])
        kinds |= 1u << overlay->kind;
    range.format = layered(kinds);
    if (!ranges.isEmpty() && ranges.last().format == range.format)
      ranges.last().length += range.length;
    else
      ranges << range;
  }
  return ranges;
}
} // namespace

VQScreenplayHighlighter::VQScreenplayHighlighter(QTextDocument *document) : QSyntaxHighlighter(document) {}

void VQScreenplayHighlighter::apply(const VQScreenplayHighlight &pass, const BaseFormat &baseFormat) {
  QTextDocument *doc = document();
  if (!doc) return;
  qsizetype next = 0; // overlays are few per line: walk them by line
  QList<const VQScreenplayOverlay *> sorted;
  for (const VQScreenplayOverlay &overlay : pass.overlays) sorted << &overlay;
  // The walk below only moves forward, which needs overlays ordered by start and pass.lines in
  // text order.
  std::stable_sort(sorted.begin(), sorted.end(), [](auto *a, auto *b) { return a->start < b->start; });
  VQScreenplayLineBlocks blocks(*doc);
  for (const VQScreenplayLineStyle &line : pass.lines) {
    QTextBlock block = blocks.blockAt(line.start);
    if (!block.isValid()) continue;
    QList<const VQScreenplayOverlay *> touching;
    while (next < sorted.size() && sorted[next]->start + sorted[next]->length <= line.start) ++next;
    // The end is tested again because next stops at the first overlay still open, and shorter ones
    // behind it may already be over.
    for (qsizetype i = next; i < sorted.size() && sorted[i]->start < line.start + line.length; ++i)
      if (sorted[i]->start + sorted[i]->length > line.start) touching << sorted[i];
    // Overlays that span lines stay in the walk for the next line.
    QList<QTextLayout::FormatRange> ranges;
    if (!line.type.isEmpty() || !touching.isEmpty()) {
      const QTextCharFormat base = baseFormat(line);
      ranges = rangesOfLine(line, [&](unsigned kinds) { return layeredFormat(line.type, base, kinds); }, touching);
    }
    auto *data = static_cast<BlockFormats *>(block.userData());
    if (data && sameRanges(data->ranges, ranges)) continue;
    // A block without stored data is drawn even if its ranges are empty, which also gives it its
    // heading state.
    if (!data) {
      data = new BlockFormats;
      block.setUserData(data);
    }
    // Must come before rehighlightBlock(), which runs highlightBlock() on the stored ranges.
    data->ranges = ranges;
    ++rehighlightedBlocks;
    rehighlightBlock(block);
  }
}

QTextCharFormat VQScreenplayHighlighter::layeredFormat(const QString &type, const QTextCharFormat &base,
                                                      unsigned kinds) {
  if (kinds == 0) return base;
  // All three parts of the key count: the same type and kinds on another base is a miss and leads
  // to the erase below.
  for (const Layered &known : layered_)
    if (known.kinds == kinds && known.type == type && known.base == base) return known.format;
  Layered made{type, kinds, base, base};
  for (VQScreenplayOverlay::Kind kind :
       {VQScreenplayOverlay::Bold, VQScreenplayOverlay::Italic, VQScreenplayOverlay::Underline, VQScreenplayOverlay::Comment})
    if (kinds & (1u << kind)) layOver(made.format, kind);
  // A new base for the type (another option) replaces the formats made from the old one.
  std::erase_if(layered_, [&](const Layered &known) { return known.type == type && !(known.base == base); });
  layered_.push_back(made);
  return made.format;
}

void VQScreenplayHighlighter::highlightBlock(const QString &text) {
  // Set before the return below, so that blocks no pass has reached also carry a state.
  setCurrentBlockState(VQScreenplayIsHeadingLine(text) ? VQScreenplayLineHeading : VQScreenplayLineOther);
  const auto *data = static_cast<const BlockFormats *>(currentBlockUserData());
  if (!data) return;
  // The text may have become shorter since the pass: a range from 8 to 12 on a text of 10 is drawn
  // for 2 characters, and one starting at 10 is dropped.
  for (const QTextLayout::FormatRange &range : data->ranges)
    if (range.start < text.size()) setFormat(range.start, qMin(range.length, int(text.size()) - range.start), range.format);
}
