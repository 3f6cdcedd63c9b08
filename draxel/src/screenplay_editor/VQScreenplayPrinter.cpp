/*
 * Turns Fountain text into painted screenplay pages. The constructor does the building: it gives
 * lines an element type, strips marks and markup while turning them into character attributes,
 * lays paragraphs out against the printer, and collects the results as rows of one fixed height.
 * Rows refer to layouts by index, and the page callback given to the view finds a page's rows by
 * arithmetic. Title-page lines go through the same markup pass but are placed by position, not by
 * rows. Printing itself only runs the panel and paints what was built.
 */
#include "screenplay_editor/VQScreenplayPrinter.h"

#include "kit/VQDefaults.h"
#include "kit/VQPresenter.h"
#include "library/VQEngineBridge.h"
#include "library/VQTagNode.h"
#include "screenplay_editor/VQScreenplayPrintMarks.h"
#include "screenplay_editor/VQScreenplayStyles.h"

#include "vqtimeline/vq_fountain.h"

#include <QDebug>
#include <QPainter>
#include <QPrinter>
#include <QTextLayout>

namespace {
QRegularExpression pattern(const char *text, QRegularExpression::PatternOptions options = {}) {
  return QRegularExpression(QString::fromLatin1(text), options | QRegularExpression::UseUnicodePropertiesOption);
}

// Emphasis markers, in the order their traits apply. Emphasis never runs
// past the end of its paragraph: a lone "*" ("5 * 3") stays as typed.
const char *const kBold = R"((\*{2})([^<>\n]+?)(\*{2}))";
const char *const kItalic = R"((?<!\*)(\*{1})(?!\*)([^<>\n]+?)(\*{1}))";
const char *const kBoldItalic = R"((\*{3})([^<>\n]+?)(\*{3}))";
const char *const kUnderline = R"((_)([^<>_\n]+?)(_))";

// Characters a backslash makes literal: while the markup is read they stand
// as private-use characters no pattern takes for markup.
const QString kEscapable = QStringLiteral("\\*_[]/<>=~");
constexpr char16_t kEscapeBase = 0xF700;

// Swaps an escape for a single character: "\*" becomes U+F701, as the star has index 1 in
// kEscapable. The backslash is gone from then on, so restoreEscapes brings back the star alone.
void hideEscapes(VQScreenplayAttributedText &text) {
  static const QRegularExpression escaped(QStringLiteral(R"(\\([\\*_\[\]/<>=~]))"));
  text.replaceMatches(escaped, [](const QRegularExpressionMatch &match) {
    return QString(QChar(char16_t(kEscapeBase + kEscapable.indexOf(match.captured(1)))));
  });
}

void restoreEscapes(VQScreenplayAttributedText &text) {
  static const QRegularExpression hidden(QStringLiteral("[\\x{F700}-\\x{F70A}]"));
  text.replaceMatches(hidden, [](const QRegularExpressionMatch &match) {
    return QString(kEscapable.at(match.captured(0).at(0).unicode() - kEscapeBase));
  });
}
const char *const kCentered = R"((>)([^<>\n]+?)(<))";

const QStringList kTitleKeys{QStringLiteral("Title"), QStringLiteral("Credit"), QStringLiteral("Author"),
                             QStringLiteral("Draft date")};
// Entries printed in the centre under the author, and at the foot of the page.
const QStringList kCentredKeys{QStringLiteral("Title"),   QStringLiteral("Credit"), QStringLiteral("Author"),
                               QStringLiteral("Authors"), QStringLiteral("Source")};
const QString kDraftDate = QStringLiteral("Draft date");

// Dual dialogue: two columns of half the text area, each with its own indents.
constexpr double kColumnWidth = VQScreenplayPrintingView::pageWidth / 2;
struct ColumnIndent {
  double head, tail;
};
// Points from the column's own edges: in a 234-point column a cue gets 234 - 64.8 - 7.2 = 162
// points of width.
ColumnIndent columnIndent(const QString &type) {
  if (type == QLatin1String("character")) return {64.8, 7.2};
  if (type == QLatin1String("parenthetical")) return {28.8, 21.6};
  return {7.2, 14.4};
}

bool isLineBreak(QChar c) {
  return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2028) || c == QChar(0x2029) ||
         c == QChar(0x85);
}

QFont printFont(std::uint8_t traits) {
  QFont font = VQScreenplayFont(VQScreenplayMedium::Print);
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setBold(traits & VQScreenplayCharAttributes::Bold);
  font.setItalic(traits & VQScreenplayCharAttributes::Italic);
  font.setUnderline(traits & VQScreenplayCharAttributes::Underline);
  return font;
}

// One format range per run of equal attributes.
QList<QTextLayout::FormatRange> formatRanges(const VQScreenplayAttributedText &text, qsizetype start, qsizetype end) {
  QList<QTextLayout::FormatRange> ranges;
  for (qsizetype i = start; i < end;) {
    qsizetype j = i + 1;
    while (j < end && text.at(j) == text.at(i)) ++j;
    const VQScreenplayCharAttributes &attributes = text.at(i);
    const VQScreenplayElementAttributes element = VQScreenplayAttributesForType(
        VQScreenplayAttributedText::typeNames().at(attributes.type), VQScreenplayMedium::Print);
    QTextLayout::FormatRange range;
    // A layout counts from its own first character: a run from 104 to 110 in a paragraph starting
    // at 100 becomes start 4, length 6.
    range.start = int(i - start);
    range.length = int(j - i);
    range.format.setFont(printFont(attributes.traits));
    range.format.setForeground(element.color.value_or(QColor(Qt::black)));
    ranges << range;
    i = j;
  }
  return ranges;
}

void drawLine(QPainter &painter, const QTextLayout &layout, const QTextLine &line, double x, double top) {
  // A fixed 12-point line: the baseline sits a descent above its lower edge.
  const double baseline = top + VQScreenplayPrinter::lineHeight - line.descent();
  // QTextLine::draw adds the line's own y and ascent, so both are taken off here. With top 24 and
  // a descent of 3 the baseline lands at 33.
  line.draw(&painter, QPointF(x, baseline - line.ascent() - line.y()));
  Q_UNUSED(layout);
}
} // namespace

// text_ is filled in the body because it is declared before titlePage_ and needs its bodyStart.
// Marks come off after the types are set, since the types decide them, and before the markup pass,
// which would drop the "> <" of centred text without recording its placement. The printer is set
// up before layOutViews measures text on it.
VQScreenplayPrinter::VQScreenplayPrinter(const QString &text, const QVariantMap &options)
    : titlePage_(VQScreenplayTitlePage::read(text)), printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
  Q_UNUSED(options);
  // The title page prints on its own page; the script starts after its block.
  text_ = VQScreenplayAttributedText(text.mid(titlePage_.bodyStart));
  printer_->setOutputFormat(QPrinter::PdfFormat);
  printer_->setPageSize(QPageSize(QPageSize::Letter));
  printer_->setPageOrientation(QPageLayout::Portrait);
  printer_->setFullPage(true);
  // One device unit is then one point, so layout positions can be painted as they are.
  printer_->setResolution(VQScreenplayPrintingView::pointsPerInch);
  loadPreferences();
  applyTextAttributes();
  VQScreenplayRemoveElementMarks(text_);
  processMarkup(text_);
  layOutViews();
}

// Defined here, where QPrinter and QTextLayout are complete types, as the unique_ptr members need
// them to delete what they own.
VQScreenplayPrinter::~VQScreenplayPrinter() = default;

void VQScreenplayPrinter::loadPreferences() {
  VQDefaults &defaults = VQDefaults::standard();
  shouldBoldSceneHeaders = defaults.boolForKey(QStringLiteral("sceneHeadersBold"));
  shouldUnderlineSceneHeaders = defaults.boolForKey(QStringLiteral("sceneHeadersUnderlined"));
  shouldDoubleSpaceSceneHeaders = defaults.boolForKey(QStringLiteral("sceneHeadersDoubleSpaced"));
}

// A line is classified from its own text, the text below it and the type found for the line above,
// so lines are taken in order. The loop changes attributes only, which keeps the recorded offsets
// valid; breaks before headings are added once it is over.
void VQScreenplayPrinter::applyTextAttributes() {
  const QString &text = text_.string();
  std::vector<std::pair<qsizetype, qsizetype>> lines; // start, length without the break
  for (qsizetype start = 0;;) {
    qsizetype end = start;
    while (end < text.size() && !isLineBreak(text.at(end))) ++end;
    lines.emplace_back(start, end - start);
    if (end >= text.size()) break;
    start = end + 1;
  }
  std::vector<qsizetype> sceneStarts;
  vq_sptr<zi_string> previous;
  const std::uint8_t scene = VQScreenplayAttributedText::typeIndex(QStringLiteral("scene"));
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto [start, length] = lines[i];
    if (length == 0) {
      // After a blank line the next one is classified with no type above it.
      previous.reset();
      continue;
    }
    const vq_sptr<zi_string> next =
        i + 1 < lines.size() ? VQEngineString(text.mid(lines[i + 1].first, lines[i + 1].second)) : nullptr;
    previous = screenplay_element_type(VQEngineString(text.mid(start, length)), next, previous);
    const std::uint8_t type = VQScreenplayAttributedText::typeIndex(VQQString(previous));
    // The break shares its line's type. The last line has none: start 10 and length 8 in a text of
    // 18 give 8, not 9.
    const qsizetype withBreak = std::min(length + 1, text.size() - start);
    text_.setType(start, withBreak, type);
    if (type == scene) {
      std::uint8_t traits = (shouldBoldSceneHeaders ? VQScreenplayCharAttributes::Bold : 0) |
                            (shouldUnderlineSceneHeaders ? VQScreenplayCharAttributes::Underline : 0);
      text_.addTraits(start, withBreak, traits);
      if (shouldDoubleSpaceSceneHeaders) sceneStarts.push_back(start);
    }
  }
  if (shouldDoubleSpaceSceneHeaders) doubleSpaceSceneHeadersAtLocations(sceneStarts);
}

// Gives headings two blank lines above, which is three breaks in a row. Locations must ascend and
// refer to the text before any change, as offset sums the growth so far: a heading at 4 after two
// breaks gains one, so the next, at 20, is looked up at 21. Five breaks shrink to three and take 2
// off offset.
void VQScreenplayPrinter::doubleSpaceSceneHeadersAtLocations(const std::vector<qsizetype> &locations) {
  qsizetype offset = 0;
  for (const qsizetype location : locations) {
    const qsizetype p = location + offset;
    if (p < 2) continue;
    qsizetype breaks = 0;
    while (p - breaks > 0 && isLineBreak(text_.string().at(p - breaks - 1))) ++breaks;
    if (breaks == 3) continue;
    text_.replace(p - breaks, breaks, QStringLiteral("\n\n\n"));
    offset += 3 - breaks;
  }
}

void VQScreenplayPrinter::processMarkup(VQScreenplayAttributedText &text) {
  // What never prints goes first: a boneyard comment's "/*" and "*/" would
  // otherwise be taken for italic markers and lose their stars.
  static const QRegularExpression notes = pattern(R"(\[{2}([^<>]+?)\]{2})"),
                                  boneyard = pattern(R"(\n\/\*([^<>]+?)\*\/\n)"),
                                  // What is left: a comment inside a line, at the very start, or never closed.
                                  boneyardInLine = pattern(R"(\/\*[\s\S]*?(\*\/|$(?![\s\S])))"),
                                  pageBreaks = pattern(R"((?<=\n)(\s*[\=\-\_]{3,8}\s*)\n{1})"),
                                  // Synopsis lines only: "=" inside dialogue stays, "===" is a page break.
                                  synopses = pattern(R"(^=(?!==).*\n)", QRegularExpression::MultilineOption);
  const auto nothing = [](const QRegularExpressionMatch &) { return QString(); };
  // Runs before the patterns, so an escaped marker cannot open or close a match.
  hideEscapes(text);
  text.replaceMatches(notes, nothing);
  // The comment goes with one of its line breaks, so its neighbours stay apart.
  text.replaceMatches(boneyard, [](const QRegularExpressionMatch &) { return QStringLiteral("\n"); });
  text.replaceMatches(boneyardInLine, nothing);
  // The run of three to eight signs must follow a break, and the \s* on either side takes
  // neighbouring blank lines along: "A\n\n===\n\nB" becomes "A\nB".
  text.replaceMatches(pageBreaks, nothing);
  text.replaceMatches(synopses, nothing);

  static const QRegularExpression bold = pattern(kBold), italic = pattern(kItalic),
                                  boldItalic = pattern(kBoldItalic), underline = pattern(kUnderline),
                                  centered = pattern(kCentered);
  auto addTraits = [&text](const QRegularExpression &p, std::uint8_t traits) {
    for (const QRegularExpressionMatch &match : text.matches(p))
      text.addTraits(match.capturedStart(), match.capturedLength(), traits);
  };
  // Traits are set while the markers are still in place, so match offsets hold. "***x***" needs
  // the third pattern: bold matches only "***x**", and italic finds no lone star to open with.
  addTraits(bold, VQScreenplayCharAttributes::Bold);
  addTraits(italic, VQScreenplayCharAttributes::Italic);
  addTraits(boldItalic, VQScreenplayCharAttributes::Bold | VQScreenplayCharAttributes::Italic);
  addTraits(underline, VQScreenplayCharAttributes::Underline);
  // Group 2 is the text between the markers. On "***x***" the bold step leaves "*x*" and the
  // italic step then leaves "x".
  for (const QRegularExpression *markers : {&bold, &italic, &underline, &boldItalic, &centered})
    text.keepGroup(*markers, 2);
  restoreEscapes(text);
}

void VQScreenplayPrinter::createTitlePage() {
  titleEntries_.clear();
  titleFields_.clear();
  // These keys get an empty value first, which an entry found in the text then replaces, even when
  // no title page is printed.
  for (const QString &key : kTitleKeys) titleEntries_.insert(key, VQScreenplayAttributedText());
  for (const VQScreenplayTitlePageEntry &entry : titlePage_.entries)
    titleEntries_.insert(entry.key, VQScreenplayAttributedText(entry.value()));
  view_.hasTitlePage = !titlePage_.isEmpty();
  if (!view_.hasTitlePage) return;
  const double inch = view_.pointsPerInch, height = VQScreenplayPrintingView::pageHeight;
  const auto linesOf = [this](const QString &key) {
    const VQScreenplayTitlePageEntry *entry = titlePage_.entry(key);
    return entry ? entry->lines : QStringList();
  };
  // The centred block: each field in its half-inch box, moved down when the one above needs more room.
  const QStringList author = linesOf(QStringLiteral("Author")) + linesOf(QStringLiteral("Authors"));
  QStringList credit = linesOf(QStringLiteral("Credit"));
  if (credit.isEmpty()) credit << QStringLiteral("by");
  double below = 0;
  // The usual top is that of a half-inch box: in 648 points the title starts at 648 - 396 - 36 =
  // 216. One title line ends at 228 and the credit keeps its own 288; seven lines end at 300 and
  // push it to 312.
  const auto centred = [&](const QStringList &lines, double boxBottomInches, double gap) {
    if (lines.isEmpty()) return;
    const double top = std::max(height - boxBottomInches * inch - 0.5 * inch, below + gap);
    addTitleField(lines, top, Qt::AlignHCenter);
    below = top + lines.size() * lineHeight;
  };
  centred(linesOf(QStringLiteral("Title")), 5.5, 0);
  if (!author.isEmpty()) {
    centred(credit, 4.5, lineHeight);
    centred(author, 4.0, lineHeight);
  }
  centred(linesOf(QStringLiteral("Source")), 3.5, lineHeight);
  // The foot of the page: the draft date on the right, contact and every other entry on the left.
  const auto foot = [&](const QStringList &lines, Qt::Alignment alignment) {
    if (lines.isEmpty()) return;
    // Up to three lines start half an inch above the edge, at 612 of 648; five start at 588 so
    // that the last still fits.
    addTitleField(lines, std::min(height - 0.5 * inch, height - lines.size() * lineHeight),
                  alignment);
  };
  foot(linesOf(kDraftDate), Qt::AlignRight);
  QStringList left;
  for (const VQScreenplayTitlePageEntry &entry : titlePage_.entries) {
    if (kCentredKeys.contains(entry.key) || entry.key == kDraftDate || entry.lines.isEmpty()) continue;
    if (!left.isEmpty()) left << QString();
    left << entry.lines;
  }
  foot(left, Qt::AlignLeft);
  view_.numPages = 1;
}

// A line that is empty after the markup pass, such as the blank between two foot entries, makes no
// field but still counts in i, so the lines below keep their distance.
void VQScreenplayPrinter::addTitleField(const QStringList &lines, double top, Qt::Alignment alignment) {
  for (qsizetype i = 0; i < lines.size(); ++i) {
    VQScreenplayAttributedText text(lines.at(i));
    processMarkup(text);
    if (!text.isEmpty()) titleFields_.push_back({text, top + double(i) * lineHeight, alignment});
  }
}

void VQScreenplayPrinter::layOutViews() {
  // A fresh view is needed on each run, because the page count is added to further down.
  view_ = VQScreenplayPrintingView();
  paragraphs_.clear();
  lines_.clear();
  createTitlePage();
  const QString &text = text_.string();
  for (qsizetype start = 0; start < text.size();) {
    if (text_.at(start).placement == VQScreenplayCharAttributes::DualLeft) {
      start = layOutDualDialogue(start);
      continue;
    }
    qsizetype end = start;
    while (end < text.size() && !isLineBreak(text.at(end))) ++end;
    // An empty paragraph still yields one line, which is how a blank line takes up a row.
    for (const Line &line : layOutParagraph(start, end)) lines_.push_back({line, {}});
    start = end + 1;
  }
  // Rounds up: 54 rows make (54 + 53) / 54 = 1 page, 55 make 2 and none make 0.
  const int pages = (int(lines_.size()) + linesPerPage() - 1) / linesPerPage();
  view_.numPages += pages;
  // The callback captures this, so a copy of the view must not be drawn once the printer is gone.
  view_.drawPage = [this](QPainter &painter, int page) { drawPage(painter, page); };
  readyToPrint_ = true;
}

// Sorts paragraphs into two columns by placement and returns where layOutViews goes on. It stops
// at a non-empty paragraph outside the pair, or at a blank line once the right column has text;
// that blank line is left to the caller and prints as the gap below the pair.
qsizetype VQScreenplayPrinter::layOutDualDialogue(qsizetype start) {
  // Both speeches start on the same line; the blank lines between them do not print.
  const QString &text = text_.string();
  std::vector<Line> columns[2];
  qsizetype at = start;
  while (at < text.size()) {
    const std::uint8_t placement = text_.at(at).placement;
    qsizetype end = at;
    while (end < text.size() && !isLineBreak(text.at(end))) ++end;
    const bool empty = end == at;
    if (!empty && placement != VQScreenplayCharAttributes::DualLeft && placement != VQScreenplayCharAttributes::DualRight)
      break;
    if (empty && !columns[1].empty()) break;
    if (!empty) {
      const int column = placement == VQScreenplayCharAttributes::DualLeft ? 0 : 1;
      for (const Line &line : layOutParagraph(at, end, column)) columns[column].push_back(line);
    }
    at = end + 1;
  }
  // The shorter column is filled up with Line{}, which drawPage skips: 5 lines beside 3 make 5
  // rows.
  for (size_t i = 0; i < std::max(columns[0].size(), columns[1].size()); ++i)
    lines_.push_back({i < columns[0].size() ? columns[0][i] : Line{}, i < columns[1].size() ? columns[1][i] : Line{}});
  return at;
}

// Expects text_ not to be empty. The type and placement of the first character stand for the whole
// paragraph.
std::vector<VQScreenplayPrinter::Line> VQScreenplayPrinter::layOutParagraph(qsizetype start, qsizetype end, int column) {
  const VQScreenplayCharAttributes &first = text_.at(std::min(start, text_.size() - 1));
  const QString type = VQScreenplayAttributedText::typeNames().at(first.type);
  const VQScreenplayParagraphStyle paragraph = VQScreenplayAttributesForType(type, VQScreenplayMedium::Print).paragraph;
  double left = paragraph.headIndent;
  // Only a negative tail indent narrows the line, counted from the right edge: 468 points with a
  // head of 72 and a tail of -72 leave 324.
  double width = VQScreenplayPrintingView::pageWidth - paragraph.headIndent -
                 (paragraph.tailIndent < 0 ? -paragraph.tailIndent : 0);
  Qt::Alignment alignment = paragraph.alignment;
  if (column >= 0) {
    const ColumnIndent indent = columnIndent(type);
    left = column * kColumnWidth + indent.head;
    width = kColumnWidth - indent.head - indent.tail;
  } else if (end > start && first.placement == VQScreenplayCharAttributes::Centered) {
    left = 0;
    width = VQScreenplayPrintingView::centredWidth;
    alignment = Qt::AlignHCenter;
  }
  auto layout = std::make_unique<QTextLayout>(text_.string().mid(start, end - start), printFont(0), printer_.get());
  QTextOption option(alignment);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setUseDesignMetrics(true);
  layout->setTextOption(option);
  layout->setFormats(formatRanges(text_, start, end));
  std::vector<Line> lines;
  layout->beginLayout();
  for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
    line.setLineWidth(width);
    line.setPosition(QPointF(left, 0));
    // paragraphs_.size() is the index this layout gets when it is pushed below, so nothing else
    // may be pushed before that.
    lines.push_back({int(paragraphs_.size()), int(lines.size())});
  }
  layout->endLayout();
  paragraphs_.push_back(std::move(layout));
  return lines;
}

// Pages count from 1. With a title page, page 3 starts at row (3 - 1 - 1) * 54 = 54; without one,
// at 108.
void VQScreenplayPrinter::drawPage(QPainter &painter, int page) const {
  if (view_.hasTitlePage && page == 1) return drawTitlePage(painter);
  const int first = (page - 1 - (view_.hasTitlePage ? 1 : 0)) * linesPerPage();
  for (int i = 0; i < linesPerPage() && first + i < int(lines_.size()); ++i) {
    const Row &row = lines_[size_t(first + i)];
    for (const Line &entry : {row.left, row.right}) {
      if (entry.paragraph < 0) continue;
      const QTextLayout &layout = *paragraphs_[size_t(entry.paragraph)];
      // x is 0 because the line's own position already holds its indent and column.
      drawLine(painter, layout, layout.lineAt(entry.line), 0, i * lineHeight);
    }
  }
}

void VQScreenplayPrinter::drawTitlePage(QPainter &painter) const {
  for (const TitleField &field : titleFields_) {
    // Plain 12-point face: emphasis other than underline is not carried to the title page.
    QList<QTextLayout::FormatRange> ranges;
    for (qsizetype i = 0; i < field.text.size(); ++i) {
      if (!(field.text.at(i).traits & VQScreenplayCharAttributes::Underline)) continue;
      QTextLayout::FormatRange range{int(i), 1, {}};
      range.format.setFontUnderline(true);
      ranges << range;
    }
    QTextLayout layout(field.text.string(), printFont(0), painter.device());
    QTextOption option(field.alignment);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.setFormats(ranges);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(field.alignment & Qt::AlignHCenter ? VQScreenplayPrintingView::centredWidth
                                                            : VQScreenplayPrintingView::pageWidth);
      line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
    // The underline ranges set no foreground, so the text takes the painter's pen.
    painter.setPen(Qt::black);
    for (int i = 0; i < layout.lineCount(); ++i) drawLine(painter, layout, layout.lineAt(i), 0, field.top + i * lineHeight);
  }
}

bool VQScreenplayPrinter::print(QWidget *parent) {
  if (!readyToPrint_) {
    qWarning().noquote() << "VQScreenplayPrinter failed to print: print method was called before setup completed.";
    return false;
  }
  if (!VQPresenter::shared().runPrintPanel(*printer_, parent)) return false;
  return printTo(*printer_);
}

bool VQScreenplayPrinter::printTo(QPrinter &printer) {
  if (!readyToPrint_ || view_.numPages == 0) return false;
  // The panel or a caller's printer may have other settings. They are set before the painter
  // begins, as a printer's resolution cannot change while it is active.
  printer.setFullPage(true);
  printer.setResolution(VQScreenplayPrintingView::pointsPerInch);
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  // QPrinter gives 0 for a range that was not set, which here means the whole script. A range of 2
  // to 9 in 5 pages prints sheets 2 to 5.
  const int from = printer.fromPage() > 0 ? printer.fromPage() : 1;
  const int to = printer.toPage() > 0 ? std::min(printer.toPage(), view_.numPages) : view_.numPages;
  for (int sheet = from; sheet <= to; ++sheet) {
    // Beginning the painter already opened the first page, so a new one is asked for only between
    // sheets.
    if (sheet > from) printer.newPage();
    view_.drawSheet(painter, sheet);
  }
  return painter.end();
}
