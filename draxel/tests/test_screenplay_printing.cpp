// Printing screenplays: what the markup pass keeps and drops, the title page,
// scene-heading options, pagination and page numbers, and a long screenplay
// printed from the editor to a PDF read back with poppler's tools.

#include "screenplay_test_support.h"

#include "kit/VQDefaults.h"
#include "screenplay_editor/VQScreenplayPrinter.h"
#include "screenplay_editor/VQScreenplayStyles.h"

#include <QFontInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
using Attr = VQScreenplayCharAttributes;

// The scene-heading options for one test, restored afterwards.
struct SceneHeadingDefaults {
  // The options are written to the shared defaults at once, so the guard has to stand before the
  // printer it is meant for: a printer made earlier has already read the old values.
  SceneHeadingDefaults(bool bold, bool underline, bool doubleSpace) {
    set(bold, underline, doubleSpace);
  }
  // Leaves all three options false whatever they held before. A guard nested in another's scope
  // would therefore switch off the outer one's options when it ends.
  ~SceneHeadingDefaults() { set(false, false, false); }
  static void set(bool bold, bool underline, bool doubleSpace) {
    // VQDefaults::standard() is shared by the whole process, so an option left on here would
    // change the printed text of later tests.
    VQDefaults &d = VQDefaults::standard();
    d.setBool(QStringLiteral("sceneHeadersBold"), bold);
    d.setBool(QStringLiteral("sceneHeadersUnderlined"), underline);
    d.setBool(QStringLiteral("sceneHeadersDoubleSpaced"), doubleSpace);
  }
};

// Traits of the first occurrence of word in the printed text.
std::uint8_t traitsOf(const VQScreenplayPrinter &printer, const QString &word) {
  const qsizetype at = printer.attributedString().string().indexOf(word);
  // A missing word gives 0xff and not 0, so a test that expects no traits fails when the word was
  // dropped instead of passing by accident.
  return at < 0 ? 0xff : printer.attributedString().at(at).traits;
}

// Runs one of the poppler tools and hands back its standard output. A tool that cannot start or
// needs more than two minutes gives an empty string, and the exit code is not looked at. Checks
// that something is absent pass on empty output, so callers pair them with a check that some text
// is present.
QString run(const QString &program, const QStringList &arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(120000)) return {};
  return QString::fromUtf8(process.readAllStandardOutput());
}

// Printed lines of a page as pdftotext lays them out, blank lines dropped.
QStringList textLines(const QString &pdf, int page) {
  // The same number for -f and -l limits the output to one page, and the final "-" sends the text
  // to standard output instead of a file.
  const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-f"),
                                                          QString::number(page), QStringLiteral("-l"),
                                                          QString::number(page), pdf, QStringLiteral("-")});
  QStringList lines;
  // Lines are kept untrimmed, with the leading blanks that -layout puts in, so callers trim before
  // they compare.
  for (const QString &line : text.split(QLatin1Char('\n')))
    if (!line.trimmed().isEmpty() && line.trimmed() != QLatin1String("\f")) lines << line;
  return lines;
}

struct PdfWord {
  // The word as pdftotext splits it, punctuation included: lookups have to ask for "(in" or "A.",
  // not "in" or "A".
  QString text;
  QRectF box; // points from the sheet's top left
};

// Every word of a page with its box, in reading order, from pdftotext's boxes.
std::vector<PdfWord> pageWords(const QString &pdf, int page) {
  const QString html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"),
                                                          QString::number(page), QStringLiteral("-l"),
                                                          QString::number(page), pdf, QStringLiteral("-")});
  // Groups 1 to 4 are the box's edges and group 5 the text. The pattern is static so that it is
  // compiled once, although this runs for many pages.
  static const QRegularExpression pattern(
      QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
  std::vector<PdfWord> words;
  for (QRegularExpressionMatchIterator it = pattern.globalMatch(html); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    QString text = m.captured(5);
    // The -bbox output is HTML, so an ampersand arrives escaped. It is turned back for titles such
    // as "NIGHT & DAY"; other entities stay as they are.
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    // The two points are the top left and bottom right corners, with y growing down the sheet, so
    // bottom() is the edge nearest the baseline.
    words.push_back({text, QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                  QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
  }
  return words;
}

// Where a word's box lies on a page (the first of that text).
QRectF wordBox(const QString &pdf, int page, const QString &word) {
  // Reads the page again through pdftotext on each call and needs an exact match of the whole
  // word.
  for (const PdfWord &w : pageWords(pdf, page))
    if (w.text == word) return w.box;
  // A null box means the word is not on the page; pageWith relies on this. In a position check it
  // reads as 0, far from the places expected here.
  return {};
}

// The box of the printed line that holds word (the words on its baseline).
QRectF lineBox(const QString &pdf, int page, const QString &word) {
  const std::vector<PdfWord> words = pageWords(pdf, page);
  const QRectF at = wordBox(pdf, page, word);
  QRectF box;
  // Words count as one line when their bottoms differ by less than half a point, far less than the
  // 12 points between lines, so neighbouring lines stay out.
  for (const PdfWord &w : words)
    if (qAbs(w.box.bottom() - at.bottom()) < 0.5) box = box.isNull() ? w.box : box.united(w.box);
  return box;
}

// The page that holds word, 0 when none does.
int pageWith(const QString &pdf, int pages, const QString &word) {
  // Pages count from 1 as in poppler, which leaves 0 free to mean "not found". The search stops at
  // the first page that has the word.
  for (int page = 1; page <= pages; ++page)
    if (!wordBox(pdf, page, word).isNull()) return page;
  return 0;
}

int pageCount(const QString &pdf) {
  // Reads the number from pdfinfo's "Pages:" line. If the tool failed or the file is missing there
  // is no match and the count is 0.
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run(QStringLiteral("pdfinfo"), {pdf}));
  return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// Prints text from the editor through File ▸ Print into pdf.
bool printFromEditor(const QString &text, const QString &pdf) {
  // The print panel's answer has to be set before printScreenplay asks for it. The result is the
  // editor's own report; callers read the PDF to see what was printed.
  ScreenplayEditorProject p;
  p.view->setPlainText(text);
  p.presenter.presenter.answerPrintPanel(pdf);
  return p.editor->printScreenplay(nullptr);
}

// The plain flow, counted independently: each paragraph wrapped greedily at
// word boundaries in 7.2-point Courier cells within its element's width.
int plainFlowLines(const VQScreenplayPrinter &printer) {
  const VQScreenplayAttributedText &text = printer.attributedString();
  const QString &s = text.string();
  int lines = 0;
  // One turn per paragraph. A blank line still counts as one line, since splitting an empty string
  // gives one empty word, while a newline at the very end of the text starts no further paragraph.
  for (qsizetype start = 0; start < s.size();) {
    qsizetype end = s.indexOf(QLatin1Char('\n'), start);
    if (end < 0) end = s.size();
    // The type stored at the paragraph's first character decides its width. For a blank line that
    // character is its newline.
    const QString type = VQScreenplayAttributedText::typeNames().at(text.at(start).type);
    const VQScreenplayElementAttributes attributes = VQScreenplayAttributesForType(type, VQScreenplayMedium::Print);
    // The head indent is taken off the left. A tail indent narrows the line only when negative, as
    // a distance from the right edge; zero or a positive value changes nothing here.
    const double width = VQScreenplayPrintingView::pageWidth - attributes.paragraph.headIndent +
                         std::min(0.0, attributes.paragraph.tailIndent);
    // The small addition keeps a width that is a whole number of cells from losing one to
    // rounding: 468 points are 65 cells even if the division yields a hair less than 65.
    const int cells = int(width / 7.2 + 1e-6);
    int used = 0, paragraphLines = 1;
    for (const QString &word : s.mid(start, end - start).split(QLatin1Char(' '))) {
      // A word after the first also needs a cell for the blank before it. With 10 cells, words of
      // 4, 5 and 3 letters go 4, then 4 + 1 + 5 = 10, then 10 + 1 + 3 = 14, so the third opens a
      // new line.
      const int need = used == 0 ? int(word.size()) : used + 1 + int(word.size());
      // The first word is taken even when it is wider than the line, so no empty line is counted
      // ahead of it; such a word counts as one line.
      if (need <= cells || used == 0) {
        used = need;
      } else {
        ++paragraphLines;
        used = int(word.size());
      }
    }
    lines += paragraphLines;
    // Steps over the newline, which also moves the loop on when the paragraph is empty.
    start = end + 1;
  }
  return lines;
}
} // namespace

TEST(ScreenplayPrinterMarkup, KeepsWhatPrintsAndDropsWhatDoesNot) {
  // The heading options are off because one case holds a forced heading: with double spacing on,
  // the blank lines before FLASHBACK would differ.
  SceneHeadingDefaults defaults(false, false, false);
  struct Case {
    const char *text;
    const char *printed;
  };
  // The strings are compared whole, so blanks and newlines count. Removing an inline note or
  // boneyard leaves the blanks on both sides, hence the two in "Text  more."; one that fills whole
  // lines takes those lines along, and one that is never closed swallows the rest. A page break or
  // synopsis goes with its line, and "===" also with the blank lines around it.
  const Case cases[] = {
      {"A ***bold italic*** word.\n", "A bold italic word.\n"},
      {"Under _lined_ here.\n", "Under lined here.\n"},
      {"> THE END <\n", "THE END\n"},
      {"Text /* hidden */ more.\n", "Text  more.\n"},
      {"/* never\nclosed\n", ""},
      {"!LOUD NOISES.\n", "LOUD NOISES.\n"},
      {"\n@McCoy\nHello.\n", "\nMcCoy\nHello.\n"},
      {"\n.FLASHBACK\n\n", "\nFLASHBACK\n\n"},
      {"\n> FADE OUT.\n", "\nFADE OUT.\n"},
      {"~Sun on the water,\n", "Sun on the water,\n"},
      {"BOB\n\t(in Portuguese, subtitled)\n    Hello.  \n", "BOB\n(in Portuguese, subtitled)\nHello.\n"},
      {"A [[note]] here.\n", "A  here.\n"},
      {"Before.\n/*\nOld line.\n*/\nAfter.\n", "Before.\nAfter.\n"},
      {"Before.\n\n===\n\nAfter.\n", "Before.\nAfter.\n"},
      {"= A synopsis.\nAction.\n", "Action.\n"},
      {"SAM\nTwo plus two = four.\n", "SAM\nTwo plus two = four.\n"},
      // A backslash makes the next mark literal.
      {"A \\*star\\* and \\_plain\\_ \\[[not a note]] \\\\ here.\n", "A *star* and _plain_ [[not a note]] \\ here.\n"},
      // Emphasis ends with its paragraph: a lone star stays.
      {"5 * 3 is fifteen.\n\nThen *more.\n", "5 * 3 is fifteen.\n\nThen *more.\n"},
      // Action keeps its indent; other elements do not.
      {"    Indented action.\n", "    Indented action.\n"},
  };
  for (const Case &c : cases) {
    const VQScreenplayPrinter printer(QString::fromUtf8(c.text));
    EXPECT_EQ(printer.attributedString().string(), QString::fromUtf8(c.printed)) << c.text;
  }
  const VQScreenplayPrinter printer(QStringLiteral("A ***both*** and **bold** and *it* and _under_.\n\n~la la\n"));
  // The lyric has no emphasis marks, so its italics come from the element. The other words get
  // theirs from marks, and since the comparison is exact, an extra trait fails as well.
  EXPECT_EQ(traitsOf(printer, "la la"), Attr::Italic);
  EXPECT_EQ(traitsOf(printer, "both"), Attr::Bold | Attr::Italic);
  EXPECT_EQ(traitsOf(printer, "bold"), Attr::Bold);
  EXPECT_EQ(traitsOf(printer, "it"), Attr::Italic);
  EXPECT_EQ(traitsOf(printer, "under"), Attr::Underline);
}

TEST(ScreenplayPrinterMarkup, EscapedAndLoneMarksCarryNoEmphasis) {
  SceneHeadingDefaults defaults(false, false, false);
  // The second and third lines hold one lone star each. Were the two paired across the line end,
  // "3 is" and "fifteen" would lie between them and come out italic.
  const VQScreenplayPrinter printer(
      QStringLiteral("A \\*star\\* here.\n\n5 * 3 is\nfifteen *and\n\nTEO\nSo *much* more.\n"));
  EXPECT_EQ(traitsOf(printer, "star"), 0);
  EXPECT_EQ(traitsOf(printer, "3 is"), 0);
  EXPECT_EQ(traitsOf(printer, "fifteen"), 0);
  EXPECT_EQ(traitsOf(printer, "So"), 0);
  // A properly closed pair still works after the lone stars, which shows that the zeros above do
  // not come from emphasis being lost altogether.
  EXPECT_EQ(traitsOf(printer, "much"), Attr::Italic);
}

TEST(ScreenplayPrinterTitlePage, IsTheBlockOfEntriesAtTheTop) {
  SceneHeadingDefaults defaults(false, false, false);
  struct Case {
    const char *text;
    bool titlePage;
    const char *title, *author, *draft;
    const char *body; // the script text left after the block
  };
  // The block ends at its first blank line, and further blank lines after it go too, so the script
  // begins at the heading. Indented lines under a key are joined by a newline without their
  // indent, while their emphasis marks stay in the value. Keys differ by case: "Draft Date" makes
  // an entry, but a lookup of "Draft date" finds nothing.
  const Case cases[] = {
      {"Title: Night Train\nAuthor: Ana\nDraft date: 1 May\n\n\nINT. CAR - DAY\n", true, "Night Train", "Ana", "1 May",
       "INT. CAR - DAY\n"},
      {"INT. CAR - DAY\n", false, "", "", "", "INT. CAR - DAY\n"},
      // Any key is an entry; values hold what they like.
      {"Title: X\nDraft Date: 1 May\nAuthor: A. Writer & B. Co\n\nAction.\n", true, "X", "A. Writer & B. Co", "",
       "Action.\n"},
      {"Title:\n    _**NIGHT & DAY**_\n\tPart 2\nAuthor: A. Writer\n\nAction.\n", true, "_**NIGHT & DAY**_\nPart 2",
       "A. Writer", "", "Action.\n"},
      // A line that is no entry before the first blank line: the top was never a title page.
      {"Title: X\nAction.\n", false, "", "", "", "Title: X\nAction.\n"},
      {"Title\nAction.\n", false, "", "", "", "Title\nAction.\n"},
  };
  for (const Case &c : cases) {
    const VQScreenplayPrinter printer(QString::fromUtf8(c.text));
    // Checked apart from the values, because an absent entry and an empty one both read as an
    // empty string below.
    EXPECT_EQ(printer.combinedView().hasTitlePage, c.titlePage) << c.text;
    EXPECT_EQ(printer.titlePageEntries().value("Title").string(), QString::fromUtf8(c.title)) << c.text;
    EXPECT_EQ(printer.titlePageEntries().value("Author").string(), QString::fromUtf8(c.author)) << c.text;
    EXPECT_EQ(printer.titlePageEntries().value("Draft date").string(), QString::fromUtf8(c.draft)) << c.text;
    // When the top is no title page, its lines have to come back as script text, "Title: X"
    // included.
    EXPECT_EQ(printer.attributedString().string(), QString::fromUtf8(c.body)) << c.text;
  }
}

TEST(ScreenplayPrinterSceneHeadings, OptionsAreReadWhenThePrinterIsMade) {
  const QString text = QStringLiteral("Action.\n\nINT. A - DAY\n\nMore.\n\n\n\n\nEXT. B - NIGHT\n\nEnd.\n");
  {
    // The inner scope ends this guard and its printer before the second guard is made; the same
    // text is then printed under both settings.
    SceneHeadingDefaults defaults(true, true, true);
    const VQScreenplayPrinter printer(text);
    // Double spacing sets the gap before a heading to two blank lines and does not simply add one:
    // the single blank line before INT. grows to two, and the four before EXT. shrink to two.
    EXPECT_EQ(printer.attributedString().string(),
              QStringLiteral("Action.\n\n\nINT. A - DAY\n\nMore.\n\n\nEXT. B - NIGHT\n\nEnd.\n"));
    EXPECT_EQ(traitsOf(printer, "INT."), Attr::Bold | Attr::Underline);
    EXPECT_EQ(traitsOf(printer, "More."), 0);
  }
  SceneHeadingDefaults defaults(false, false, false);
  const VQScreenplayPrinter printer(text);
  // With the options off the text passes unchanged, even the four blank lines before the second
  // heading.
  EXPECT_EQ(printer.attributedString().string(), text);
  EXPECT_EQ(traitsOf(printer, "INT."), 0);
}

TEST(ScreenplayPrinterPages, CountAndNumbersFollowThePlainFlow) {
  SceneHeadingDefaults defaults(false, false, false);
  // Empty text gives no page at all, not one blank page.
  EXPECT_EQ(VQScreenplayPrinter(QString()).combinedView().numPages, 0);
  EXPECT_EQ(VQScreenplayPrinter(QStringLiteral("One line.")).combinedView().numPages, 1);
  QStringList many;
  for (int i = 0; i < 55; ++i) many << QStringLiteral("Line %1.").arg(i);
  const VQScreenplayPrinter two(many.join('\n'));
  EXPECT_EQ(two.combinedView().numPages, 2);
  EXPECT_EQ(two.combinedView().pageNumberText(1), QString());
  EXPECT_EQ(two.combinedView().pageNumberText(2), QStringLiteral("2."));
  // The title page is a sheet of its own but has no part in the numbering: sheet 2 is the script's
  // first page and carries no number, and sheet 3 reads "2.".
  const VQScreenplayPrinter titled(QStringLiteral("Title: T\n\n") + many.join('\n'));
  EXPECT_EQ(titled.combinedView().numPages, 3);
  EXPECT_EQ(titled.combinedView().pageNumberText(2), QString());
  EXPECT_EQ(titled.combinedView().pageNumberText(3), QStringLiteral("2."));
  // Pages stack downwards from the origin, y up; the number sits 708 points plus twice its height up.
  EXPECT_EQ(titled.combinedView().rectForPage(2), QRectF(0, -648, 468, 648));
  // Across, the number ends 72 points from the sheet's right edge: 612 - 72 - 14.4 = 525.6.
  EXPECT_EQ(VQScreenplayPrintingView::pageNumberOrigin(QSizeF(612, 792), 72, QSizeF(14.4, 13)), QPointF(525.6, 734));

  QFont courier(QStringLiteral("Courier"));
  // QFontInfo tells which family is really used, not which was asked for, so this fails where a
  // request for Courier ends up at some other font. The line counts and the PDF's font list depend
  // on it.
  EXPECT_EQ(QFontInfo(courier).family(), QStringLiteral("Courier Prime"));
  EXPECT_EQ(QFontInfo(VQScreenplayFont(VQScreenplayMedium::Print)).family(), QStringLiteral("Courier Prime"));
}

TEST(ScreenplayPrinterPdf, ALongScreenplayPrintsFromTheEditor) {
  SceneHeadingDefaults defaults(false, false, false);
  ScreenplayEditorProject p;
  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("script.pdf"));
  SeededScreenplay script = writeSeededScreenplay(2026, 156, 48);
  // "=" inside dialogue.
  script.text += QStringLiteral("\n\nSAM\nTwo plus two = four, he says.\n");
  p.view->setPlainText(script.text);
  // Has to come before printScreenplay, which takes its answer from the panel.
  p.presenter.presenter.answerPrintPanel(pdf);
  ASSERT_TRUE(p.editor->printScreenplay(nullptr));
  EXPECT_EQ(p.presenter.presenter.printPanels, 1);

  // Made from the editor's text and not from script.text, so the count below rests on the same
  // text that was printed.
  const VQScreenplayPrinter printer(p.view->toPlainText());
  // One sheet for the title page, which the printed text leaves out, plus the lines divided by 54
  // and rounded up: 54 lines give 107 / 54 = 1 page, 55 give 108 / 54 = 2.
  const int expectedPages = 1 + (plainFlowLines(printer) + 53) / 54;
  EXPECT_GE(expectedPages, 121);
  const QString info = run(QStringLiteral("pdfinfo"), {pdf});
  // The newline in the pattern ends the number, so an expected 121 does not match a count of 1210.
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(expectedPages)))) << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+612 x 792 pts")))) << info.toStdString();

  // Title page fields at their heights (box tops 288, 396 and 432 points down the sheet), centred, date right.
  const QRectF title = wordBox(pdf, 1, QStringLiteral("Seeded")), author = wordBox(pdf, 1, QStringLiteral("Writer")),
               credit = wordBox(pdf, 1, QStringLiteral("Written")), date = wordBox(pdf, 1, QStringLiteral("2026"));
  // The 72 points above the text area plus its height of 648, less the field's height above the
  // bottom and 36 more: 288 for the title, 360 for the credit, 396 for the author and 684 for the
  // date.
  EXPECT_NEAR(title.top(), 72 + 648 - 396 - 36, 4);
  EXPECT_NEAR(credit.top(), 72 + 648 - 324 - 36, 4);
  EXPECT_NEAR(author.top(), 72 + 648 - 288 - 36, 4);
  EXPECT_NEAR(date.top(), 72 + 648 - 36, 4);
  EXPECT_NEAR(date.right(), 100.8 + 468, 2);
  // The middle of a line is halfway between its first word's left edge and its last word's right
  // edge. It has to be 306, half of 612: the sheet's middle, not that of the text area, which lies
  // at 100.8 + 234 = 334.8.
  EXPECT_NEAR((wordBox(pdf, 1, QStringLiteral("The")).left() + wordBox(pdf, 1, QStringLiteral("Story")).right()) / 2,
              306, 1);
  EXPECT_NEAR((wordBox(pdf, 1, QStringLiteral("A.")).left() + author.right()) / 2, 306, 1);

  const QString all = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  // The list mixes marks with words from inside the removed passages, so dropping the delimiters
  // alone is not enough. "= The" stands for a synopsis; the "=" within dialogue has to stay, as
  // the next check shows.
  for (const char *absent : {"[[", "check the", "/*", "An old", "===", "= The", "Title:"})
    EXPECT_FALSE(all.contains(QString::fromUtf8(absent))) << absent;
  EXPECT_TRUE(all.contains(QStringLiteral("Two plus two = four, he says.")));
  EXPECT_FALSE(all.contains(QStringLiteral("**")));
  // Each page costs a run of pdftotext, so only one in seven is measured. The extra line allows
  // for the page number.
  for (int page = 1; page <= expectedPages; page += 7) EXPECT_LE(textLines(pdf, page).size(), 54 + 1) << page;
  // Sheet 2 is the first script page, so no line on it may consist of just a number and a dot.
  EXPECT_TRUE(textLines(pdf, 2).filter(QRegularExpression(QStringLiteral("^\\s*\\d+\\.\\s*$"))).isEmpty());
  const QStringList third = textLines(pdf, 3);
  ASSERT_FALSE(third.isEmpty());
  EXPECT_EQ(third.first().trimmed(), QStringLiteral("2."));
  // The numbers lag one behind the sheets because of the title page, down to the last one.
  EXPECT_EQ(textLines(pdf, expectedPages).first().trimmed(), QStringLiteral("%1.").arg(expectedPages - 1));

  // One embedded font for text and page numbers alike, under its name.
  const QString fonts = run(QStringLiteral("pdffonts"), {pdf});
  // pdffonts begins with a line of column names and a line of dashes; the fonts follow from the
  // third line.
  const QStringList fontLines = fonts.split('\n', Qt::SkipEmptyParts).mid(2);
  EXPECT_EQ(fontLines.size(), 1) << fonts.toStdString();
  for (const QString &line : fontLines)
    EXPECT_TRUE(line.contains(QRegularExpression(QStringLiteral("^([A-Z]{6}\\+)?CourierPrime-Regular\\s")))) << line.toStdString();
  for (const char *other : {"Nimbus", "DejaVu", "Liberation"}) EXPECT_FALSE(fonts.contains(QLatin1String(other))) << other;
  for (const QString &line : fontLines)
    if (!line.trimmed().isEmpty()) {
      EXPECT_TRUE(line.contains(QRegularExpression(QStringLiteral("\\byes\\b")))) << line.toStdString();
    }
}

TEST(ScreenplayPrinterPdf, AWrittenScreenplayPrintsAsAScreenplay) {
  SceneHeadingDefaults defaults(false, false, false);
  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("written.pdf"));
  ASSERT_TRUE(printFromEditor(writtenScreenplayFixture(), pdf));
  const int pages = pageCount(pdf);
  ASSERT_GE(pages, 2);
  const double left = 100.8, top = 72; // the text area on the sheet

  // Page 1 holds every title-page entry and nothing else.
  QStringList titleWords;
  // Both lists are sorted before they are compared, so the order in which pdftotext reads the
  // fields does not matter, but a missing, extra or repeated word does.
  for (const PdfWord &w : pageWords(pdf, 1)) titleWords << w.text;
  QStringList expected = QStringLiteral("NIGHT & DAY A Screenplay in Two Parts Written by A. Writer From a story by B. "
                                        "Teller & C. Scribe 1.5.2026 A. Writer 12 Mill Rd. Harbour Town")
                             .split(QLatin1Char(' '));
  titleWords.sort();
  expected.sort();
  EXPECT_EQ(titleWords, expected);
  EXPECT_NEAR(wordBox(pdf, 1, QStringLiteral("NIGHT")).top(), top + 648 - 396 - 36, 4);
  // The title's second line stands one line of 12 points lower, at 300.
  EXPECT_NEAR(wordBox(pdf, 1, QStringLiteral("Screenplay")).top(), top + 648 - 396 - 36 + 12, 4);
  EXPECT_NEAR(wordBox(pdf, 1, QStringLiteral("1.5.2026")).right(), left + 468, 2);
  EXPECT_NEAR(wordBox(pdf, 1, QStringLiteral("Harbour")).left(), left, 2);
  // The bottom is checked here, not the top, because this last line of the address has to end
  // where the text area ends, at 720.
  EXPECT_NEAR(wordBox(pdf, 1, QStringLiteral("Harbour")).bottom(), top + 648, 4);

  // The first heading opens the script, its action under it as action.
  const std::vector<PdfWord> first = pageWords(pdf, 2);
  // Stops the test before first[0] is read from a page that has no words.
  ASSERT_GE(first.size(), 2u);
  EXPECT_EQ(first[0].text, QStringLiteral("EXT."));
  EXPECT_NEAR(first[0].box.left(), left + 7.2, 1);
  EXPECT_NEAR(wordBox(pdf, 2, QStringLiteral("Tomatoes")).left(), left + 7.2, 1);
  // Indentation is not printed: the parenthetical stands at its own indent.
  EXPECT_NEAR(wordBox(pdf, 2, QStringLiteral("(in")).left(), left + 144, 1);
  // The cue stands at 252 points, one 7.2-point cell right of the parenthetical, and keeps its
  // lower-case "c".
  EXPECT_NEAR(wordBox(pdf, 2, QStringLiteral("McCALLUM")).left(), left + 151.2, 1);

  // Dual dialogue: two columns on shared baselines.
  const int dual = pageWith(pdf, pages, QStringLiteral("JUNO"));
  ASSERT_GT(dual, 0);
  const QRectF juno = wordBox(pdf, dual, QStringLiteral("JUNO")), teo = wordBox(pdf, dual, QStringLiteral("TEO"));
  const QRectF who = wordBox(pdf, dual, QStringLiteral("Who")), nobody = wordBox(pdf, dual, QStringLiteral("Nobody"));
  // Compared as equal rather than near: the two columns have to share a row, not just lie close.
  EXPECT_DOUBLE_EQ(juno.bottom(), teo.bottom());
  EXPECT_DOUBLE_EQ(who.bottom(), nobody.bottom());
  // The text area is split at 234, half of 468. The left column has to end before that point and
  // the right one start at or after it.
  EXPECT_LT(juno.right(), left + 234);
  EXPECT_GE(teo.left(), left + 234);
  EXPECT_LT(who.right(), left + 234);
  EXPECT_GE(nobody.left(), left + 234);
  EXPECT_NEAR(juno.bottom() + 12, who.bottom(), 1);

  // Centred text on the sheet's middle; a forced heading without its dot.
  const int end = pageWith(pdf, pages, QStringLiteral("END"));
  ASSERT_GT(end, 0);
  // The whole line is measured, since "END" by itself lies right of the middle.
  const QRectF theEnd = lineBox(pdf, end, QStringLiteral("END"));
  EXPECT_NEAR(theEnd.center().x(), 306, 1);
  // "THE END" is 7 cells, 50.4 points. Printed with its marks and their blanks it would be 11
  // cells, 79.2 points.
  EXPECT_NEAR(theEnd.width(), 7 * 7.2, 1);
  // The match is on the whole word, so ".FLASHBACK" with its dot would not be found.
  EXPECT_GT(pageWith(pdf, pages, QStringLiteral("FLASHBACK")), 0);

  // No mark that shapes an element, no note and no boneyard reaches the page.
  const QString all = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  for (const QString &line : all.split(QLatin1Char('\n'))) {
    // Trimmed first, so that the pattern's start-of-line marks are also caught on indented or
    // centred lines.
    const QString t = line.trimmed();
    EXPECT_FALSE(t.contains(QRegularExpression(QStringLiteral("^[@!^~.>=]|[\\^~<]|\\[\\[|/\\*|\\*/|\\*\\*"))))
        << line.toStdString();
  }
  for (const char *absent : {"Fix the timing", "An old opening", "It ran long", "argue about"})
    EXPECT_FALSE(all.contains(QString::fromUtf8(absent))) << absent;
  // Shows that the text was really read; without it the checks for absent marks would pass on
  // empty output.
  for (const char *present : {"Sun on the water,", "EVERYTHING GOES QUIET.", "CUT TO BLACK."})
    EXPECT_TRUE(all.contains(QString::fromUtf8(present))) << present;
}

TEST(ScreenplayPrinterPdf, ALongWrittenScreenplayPrintsNoMarks) {
  SceneHeadingDefaults defaults(false, false, false);
  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
  ASSERT_TRUE(printFromEditor(longWrittenScreenplay(175), pdf));
  const int pages = pageCount(pdf);
  EXPECT_GE(pages, 120);
  const QString all = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  int lines = 0;
  for (const QString &line : all.split(QLatin1Char('\n'))) {
    const QString t = line.trimmed();
    if (t.isEmpty()) continue;
    ++lines;
    EXPECT_FALSE(t.contains(QRegularExpression(QStringLiteral("^[@!^~.>=]|[\\^~<]|\\[\\[|/\\*")))) << line.toStdString();
  }
  // Blank lines are not counted, so an average above 25 shows that the pages are filled and not
  // broken off early.
  EXPECT_GT(lines, pages * 25);
  // Every dual pair shares its baselines: as many TEO as JUNO cues, each on a JUNO's line.
  int pairs = 0;
  // A sample of script pages. Each comparison adds 1 when a JUNO on the same page has exactly the
  // same bottom as the TEO, so columns that drift apart lower the count.
  for (int page = 2; page <= 12; ++page) {
    const std::vector<PdfWord> words = pageWords(pdf, page);
    for (const PdfWord &w : words)
      if (w.text == QLatin1String("TEO"))
        for (const PdfWord &v : words) pairs += v.text == QLatin1String("JUNO") && v.box.bottom() == w.box.bottom();
  }
  EXPECT_GE(pairs, 8);
}

TEST(ScreenplayPrinterPdf, EscapesLoneStarsIndentsAndCentringReadBackFromThePage) {
  SceneHeadingDefaults defaults(false, false, false);
  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("marks.pdf"));
  ASSERT_TRUE(printFromEditor(QStringLiteral("Title: Quarry Fog\nAuthor: Ann Lee\n\n"
                                             "INT. ROOM - DAY\n\nShe writes \\*star\\* and 5 * 3 here.\n\n"
                                             "Then the plain line ends *there.\n\n    Indented by four.\n\n> MIDDLE <\n"),
                              pdf));
  ASSERT_EQ(pageCount(pdf), 2);
  // Without -layout the sentences come without padding blanks, so they can be searched for as
  // written.
  const QString page = run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QStringLiteral("2"), pdf, QStringLiteral("-")});
  EXPECT_TRUE(page.contains(QStringLiteral("She writes *star* and 5 * 3 here."))) << page.toStdString();
  EXPECT_TRUE(page.contains(QStringLiteral("Then the plain line ends *there."))) << page.toStdString();
  // No emphasis anywhere: the one face embedded is the regular one.
  const QString fonts = run(QStringLiteral("pdffonts"), {pdf});
  // A lone star taken as the start of emphasis would bring an italic face into the file, even if
  // the star itself still showed.
  EXPECT_FALSE(fonts.contains(QStringLiteral("Italic"))) << fonts.toStdString();
  EXPECT_FALSE(fonts.contains(QStringLiteral("Oblique"))) << fonts.toStdString();

  // Four blanks of 7.2 points before the indented action.
  EXPECT_NEAR(wordBox(pdf, 2, QStringLiteral("Indented")).left() - wordBox(pdf, 2, QStringLiteral("Then")).left(),
              4 * 7.2, 0.5);
  // Centred text and the title page sit on the middle of the 612-point sheet.
  EXPECT_NEAR(lineBox(pdf, 2, QStringLiteral("MIDDLE")).center().x(), 306, 1);
  EXPECT_NEAR(lineBox(pdf, 1, QStringLiteral("Quarry")).center().x(), 306, 1);
  EXPECT_NEAR(lineBox(pdf, 1, QStringLiteral("Ann")).center().x(), 306, 1);
  // The script names a title and an author but no credit, so the word "by" comes from the printer
  // and has to be centred like the rest.
  EXPECT_NEAR(lineBox(pdf, 1, QStringLiteral("by")).center().x(), 306, 1);
}

TEST(ScreenplayPrinterPdf, CancellingThePanelPrintsNothing) {
  ScreenplayEditorProject p;
  p.view->setPlainText(QStringLiteral("INT. HALL - DAY\n\nA door.\n"));
  // No answer was given to the panel beforehand, and that counts as cancelling.
  EXPECT_FALSE(p.editor->printScreenplay(nullptr));
  // The panel did appear, so the false result comes from the panel and not from an earlier way
  // out.
  EXPECT_EQ(p.presenter.presenter.printPanels, 1);
}
