#include "screenplay_editor/VQScreenplayPrinter.h"

#include "kit/VQDefaults.h"
#include "kit/VQPresenter.h"
#include "library/VQEngineBridge.h"
#include "library/VQTagNode.h"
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

// Emphasis markers, in the order their traits apply.
const char *const kBold = R"((\*{2})([^<>]+?)(\*{2}))";
const char *const kItalic = R"((?<!\*)(\*{1})(?!\*)([^<>]+?)(\*{1}))";
const char *const kBoldItalic = R"((\*{3})([^<>]+?)(\*{3}))";
const char *const kUnderline = R"((_)([^<>_]+?)(_))";
const char *const kCentered = R"((>)([^<>\n]+?)(<))";

const QStringList kTitleKeys{QStringLiteral("Title"), QStringLiteral("Credit"), QStringLiteral("Author"),
                             QStringLiteral("Draft date")};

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
  line.draw(&painter, QPointF(x, baseline - line.ascent() - line.y()));
  Q_UNUSED(layout);
}
} // namespace

VQScreenplayPrinter::VQScreenplayPrinter(const QString &text, const QVariantMap &options)
    : text_(text), printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
  Q_UNUSED(options);
  printer_->setOutputFormat(QPrinter::PdfFormat);
  printer_->setPageSize(QPageSize(QPageSize::Letter));
  printer_->setPageOrientation(QPageLayout::Portrait);
  printer_->setFullPage(true);
  printer_->setResolution(VQScreenplayPrintingView::pointsPerInch);
  loadPreferences();
  applyTextAttributes();
  processMarkup(text_);
  layOutViews();
}

VQScreenplayPrinter::~VQScreenplayPrinter() = default;

void VQScreenplayPrinter::loadPreferences() {
  VQDefaults &defaults = VQDefaults::standard();
  shouldBoldSceneHeaders = defaults.boolForKey(QStringLiteral("sceneHeadersBold"));
  shouldUnderlineSceneHeaders = defaults.boolForKey(QStringLiteral("sceneHeadersUnderlined"));
  shouldDoubleSpaceSceneHeaders = defaults.boolForKey(QStringLiteral("sceneHeadersDoubleSpaced"));
}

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
      previous.reset();
      continue;
    }
    const vq_sptr<zi_string> next =
        i + 1 < lines.size() ? VQEngineString(text.mid(lines[i + 1].first, lines[i + 1].second)) : nullptr;
    previous = screenplay_element_type(VQEngineString(text.mid(start, length)), next, previous);
    const std::uint8_t type = VQScreenplayAttributedText::typeIndex(VQQString(previous));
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
                                  pageBreaks = pattern(R"((?<=\n)(\s*[\=\-\_]{3,8}\s*)\n{1})"),
                                  // Synopsis lines only: "=" inside dialogue stays, "===" is a page break.
                                  synopses = pattern(R"(^=(?!==).*\n)", QRegularExpression::MultilineOption);
  const auto nothing = [](const QRegularExpressionMatch &) { return QString(); };
  text.replaceMatches(notes, nothing);
  // The comment goes with one of its line breaks, so its neighbours stay apart.
  text.replaceMatches(boneyard, [](const QRegularExpressionMatch &) { return QStringLiteral("\n"); });
  text.replaceMatches(pageBreaks, nothing);
  text.replaceMatches(synopses, nothing);

  static const QRegularExpression bold = pattern(kBold), italic = pattern(kItalic),
                                  boldItalic = pattern(kBoldItalic), underline = pattern(kUnderline),
                                  centered = pattern(kCentered);
  auto addTraits = [&text](const QRegularExpression &p, std::uint8_t traits) {
    for (const QRegularExpressionMatch &match : text.matches(p))
      text.addTraits(match.capturedStart(), match.capturedLength(), traits);
  };
  addTraits(bold, VQScreenplayCharAttributes::Bold);
  addTraits(italic, VQScreenplayCharAttributes::Italic);
  addTraits(boldItalic, VQScreenplayCharAttributes::Bold | VQScreenplayCharAttributes::Italic);
  addTraits(underline, VQScreenplayCharAttributes::Underline);
  for (const QRegularExpression *markers : {&bold, &italic, &underline, &boldItalic, &centered})
    text.keepGroup(*markers, 2);
}

void VQScreenplayPrinter::createTitlePage() {
  titleEntries_.clear();
  titleFields_.clear();
  for (const QString &key : kTitleKeys) titleEntries_.insert(key, VQScreenplayAttributedText());
  const QString &text = text_.string();
  if (!text.startsWith(QLatin1String("Title"))) {
    view_.hasTitlePage = false;
    return;
  }
  static const QRegularExpression keyPattern =
      pattern(R"(^(Title|Credit|Author|Authors|Source|Contact|Draft date)[\s]*:)", QRegularExpression::MultilineOption);
  static const QRegularExpression entryPattern =
      pattern(R"((Title|Credit|Author|Authors|Source|Contact|Draft date)[\s]*:[/ ,\t\w]*(?=\n))");
  qsizetype position = 0;
  for (;;) {
    const QRegularExpressionMatch entry =
        entryPattern.match(text, position, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
    const QRegularExpressionMatch key =
        keyPattern.match(text, position, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
    if (!entry.hasMatch() || !key.hasMatch()) break;
    titleEntries_.insert(key.captured().chopped(1), text_.mid(key.capturedEnd(), entry.capturedEnd() - key.capturedEnd()));
    position = entry.capturedEnd() + 1;
  }
  qsizetype bodyStart = position;
  while (bodyStart < text.size() && text.at(bodyStart) == QLatin1Char('\n')) ++bodyStart;
  text_.remove(0, std::min(bodyStart, text_.size()));

  auto field = [this](const QString &key, double bottomInches, Qt::Alignment alignment, const QString &fallback = {}) {
    VQScreenplayAttributedText value(titleEntries_.value(key).string());
    if (value.isEmpty()) value = VQScreenplayAttributedText(fallback);
    processMarkup(value);
    if (!value.isEmpty()) titleFields_.push_back({value, bottomInches * view_.pointsPerInch, alignment});
  };
  if (!titleEntries_.value(QStringLiteral("Title")).isEmpty()) field(QStringLiteral("Title"), 5.5, Qt::AlignHCenter);
  if (!titleEntries_.value(QStringLiteral("Author")).isEmpty()) {
    field(QStringLiteral("Credit"), 4.5, Qt::AlignHCenter, QStringLiteral("by"));
    field(QStringLiteral("Author"), 4.0, Qt::AlignHCenter);
  }
  field(QStringLiteral("Draft date"), 0, Qt::AlignRight);
  view_.numPages = 1;
  view_.hasTitlePage = true;
}

void VQScreenplayPrinter::layOutViews() {
  view_ = VQScreenplayPrintingView();
  paragraphs_.clear();
  lines_.clear();
  createTitlePage();
  const QString &text = text_.string();
  for (qsizetype start = 0; start < text.size();) {
    qsizetype end = start;
    while (end < text.size() && !isLineBreak(text.at(end))) ++end;
    layOutParagraph(start, end);
    start = end + 1;
  }
  const int pages = (int(lines_.size()) + linesPerPage() - 1) / linesPerPage();
  view_.numPages += pages;
  view_.drawPage = [this](QPainter &painter, int page) { drawPage(painter, page); };
  readyToPrint_ = true;
}

void VQScreenplayPrinter::layOutParagraph(qsizetype start, qsizetype end) {
  const VQScreenplayCharAttributes &first = text_.at(start);
  const VQScreenplayParagraphStyle paragraph =
      VQScreenplayAttributesForType(VQScreenplayAttributedText::typeNames().at(first.type), VQScreenplayMedium::Print)
          .paragraph;
  auto layout = std::make_unique<QTextLayout>(text_.string().mid(start, end - start), printFont(0), printer_.get());
  QTextOption option(paragraph.alignment);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setUseDesignMetrics(true);
  layout->setTextOption(option);
  layout->setFormats(formatRanges(text_, start, end));
  const double width = VQScreenplayPrintingView::pageWidth - paragraph.headIndent -
                       (paragraph.tailIndent < 0 ? -paragraph.tailIndent : 0);
  layout->beginLayout();
  int count = 0;
  for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
    line.setLineWidth(width);
    line.setPosition(QPointF(paragraph.headIndent, 0));
    lines_.push_back({int(paragraphs_.size()), count++});
  }
  layout->endLayout();
  paragraphs_.push_back(std::move(layout));
}

void VQScreenplayPrinter::drawPage(QPainter &painter, int page) const {
  if (view_.hasTitlePage && page == 1) return drawTitlePage(painter);
  const int first = (page - 1 - (view_.hasTitlePage ? 1 : 0)) * linesPerPage();
  for (int i = 0; i < linesPerPage() && first + i < int(lines_.size()); ++i) {
    const Line &entry = lines_[size_t(first + i)];
    const QTextLayout &layout = *paragraphs_[size_t(entry.paragraph)];
    const QTextLine line = layout.lineAt(entry.line);
    drawLine(painter, layout, line, 0, i * lineHeight);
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
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(VQScreenplayPrintingView::pageWidth);
      line.setPosition(QPointF(0, y));
      y += lineHeight;
    }
    layout.endLayout();
    painter.setPen(Qt::black);
    // The field's box is half an inch high with its lower edge at field.bottom; text starts at its top.
    const double boxTop = VQScreenplayPrintingView::pageHeight - field.bottom - 0.5 * view_.pointsPerInch;
    for (int i = 0; i < layout.lineCount(); ++i) drawLine(painter, layout, layout.lineAt(i), 0, boxTop + i * lineHeight);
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
  printer.setFullPage(true);
  printer.setResolution(VQScreenplayPrintingView::pointsPerInch);
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  const int from = printer.fromPage() > 0 ? printer.fromPage() : 1;
  const int to = printer.toPage() > 0 ? std::min(printer.toPage(), view_.numPages) : view_.numPages;
  for (int sheet = from; sheet <= to; ++sheet) {
    if (sheet > from) printer.newPage();
    view_.drawSheet(painter, sheet);
  }
  return painter.end();
}
