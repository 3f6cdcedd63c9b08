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
  SceneHeadingDefaults(bool bold, bool underline, bool doubleSpace) {
    set(bold, underline, doubleSpace);
  }
  ~SceneHeadingDefaults() { set(false, false, false); }
  static void set(bool bold, bool underline, bool doubleSpace) {
    VQDefaults &d = VQDefaults::standard();
    d.setBool(QStringLiteral("sceneHeadersBold"), bold);
    d.setBool(QStringLiteral("sceneHeadersUnderlined"), underline);
    d.setBool(QStringLiteral("sceneHeadersDoubleSpaced"), doubleSpace);
  }
};

// Traits of the first occurrence of word in the printed text.
std::uint8_t traitsOf(const VQScreenplayPrinter &printer, const QString &word) {
  const qsizetype at = printer.attributedString().string().indexOf(word);
  return at < 0 ? 0xff : printer.attributedString().at(at).traits;
}

QString run(const QString &program, const QStringList &arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(120000)) return {};
  return QString::fromUtf8(process.readAllStandardOutput());
}

// Printed lines of a page as pdftotext lays them out, blank lines dropped.
QStringList textLines(const QString &pdf, int page) {
  const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-f"),
                                                          QString::number(page), QStringLiteral("-l"),
                                                          QString::number(page), pdf, QStringLiteral("-")});
  QStringList lines;
  for (const QString &line : text.split(QLatin1Char('\n')))
    if (!line.trimmed().isEmpty() && line.trimmed() != QLatin1String("\f")) lines << line;
  return lines;
}

// Where a word's box lies on a page (points from the sheet's top left), from pdftotext's boxes.
QRectF wordBox(const QString &pdf, int page, const QString &word) {
  const QString html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"),
                                                          QString::number(page), QStringLiteral("-l"),
                                                          QString::number(page), pdf, QStringLiteral("-")});
  static const QRegularExpression pattern(
      QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
  for (QRegularExpressionMatchIterator it = pattern.globalMatch(html); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    if (m.captured(5) == word)
      return QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                    QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
  }
  return {};
}

// The plain flow, counted independently: each paragraph wrapped greedily at
// word boundaries in 7.2-point Courier cells within its element's width.
int plainFlowLines(const VQScreenplayPrinter &printer) {
  const VQScreenplayAttributedText &text = printer.attributedString();
  const QString &s = text.string();
  int lines = 0;
  for (qsizetype start = 0; start < s.size();) {
    qsizetype end = s.indexOf(QLatin1Char('\n'), start);
    if (end < 0) end = s.size();
    const QString type = VQScreenplayAttributedText::typeNames().at(text.at(start).type);
    const VQScreenplayElementAttributes attributes = VQScreenplayAttributesForType(type, VQScreenplayMedium::Print);
    const double width = VQScreenplayPrintingView::pageWidth - attributes.paragraph.headIndent +
                         std::min(0.0, attributes.paragraph.tailIndent);
    const int cells = int(width / 7.2 + 1e-6);
    int used = 0, paragraphLines = 1;
    for (const QString &word : s.mid(start, end - start).split(QLatin1Char(' '))) {
      const int need = used == 0 ? int(word.size()) : used + 1 + int(word.size());
      if (need <= cells || used == 0) {
        used = need;
      } else {
        ++paragraphLines;
        used = int(word.size());
      }
    }
    lines += paragraphLines;
    start = end + 1;
  }
  return lines;
}
} // namespace

TEST(ScreenplayPrinterMarkup, KeepsWhatPrintsAndDropsWhatDoesNot) {
  SceneHeadingDefaults defaults(false, false, false);
  struct Case {
    const char *text;
    const char *printed;
  };
  const Case cases[] = {
      {"A ***bold italic*** word.\n", "A bold italic word.\n"},
      {"Under _lined_ here.\n", "Under lined here.\n"},
      {"> THE END <\n", " THE END \n"},
      {"A [[note]] here.\n", "A  here.\n"},
      {"Before.\n/*\nOld line.\n*/\nAfter.\n", "Before.\nAfter.\n"},
      {"Before.\n\n===\n\nAfter.\n", "Before.\nAfter.\n"},
      {"= A synopsis.\nAction.\n", "Action.\n"},
      {"SAM\nTwo plus two = four.\n", "SAM\nTwo plus two = four.\n"},
  };
  for (const Case &c : cases) {
    const VQScreenplayPrinter printer(QString::fromUtf8(c.text));
    EXPECT_EQ(printer.attributedString().string(), QString::fromUtf8(c.printed)) << c.text;
  }
  const VQScreenplayPrinter printer(QStringLiteral("A ***both*** and **bold** and *it* and _under_.\n"));
  EXPECT_EQ(traitsOf(printer, "both"), Attr::Bold | Attr::Italic);
  EXPECT_EQ(traitsOf(printer, "bold"), Attr::Bold);
  EXPECT_EQ(traitsOf(printer, "it"), Attr::Italic);
  EXPECT_EQ(traitsOf(printer, "under"), Attr::Underline);
}

TEST(ScreenplayPrinterTitlePage, ReadsEntriesUntilTheFirstLineThatIsNotOne) {
  SceneHeadingDefaults defaults(false, false, false);
  struct Case {
    const char *text;
    bool titlePage;
    const char *title, *author, *draft;
    const char *body; // the script text left after the block
  };
  const Case cases[] = {
      {"Title: Night Train\nAuthor: Ana\nDraft date: 1 May\n\n\nINT. CAR - DAY\n", true, " Night Train", " Ana", " 1 May",
       "INT. CAR - DAY\n"},
      {"INT. CAR - DAY\n", false, "", "", "", "INT. CAR - DAY\n"},
      // Another case than the key's is no entry: reading stops there.
      {"Title: X\nDraft Date: 1 May\nAction.\n", true, " X", "", "", "Draft Date: 1 May\nAction.\n"},
      // A value with "&" or "." ends the entries before its line.
      {"Title: X\nAuthor: Ana & Bo\nAction.\n", true, " X", "", "", "Author: Ana & Bo\nAction.\n"},
      {"Title\nAction.\n", true, "", "", "", "Title\nAction.\n"},
  };
  for (const Case &c : cases) {
    const VQScreenplayPrinter printer(QString::fromUtf8(c.text));
    EXPECT_EQ(printer.combinedView().hasTitlePage, c.titlePage) << c.text;
    EXPECT_EQ(printer.titlePageEntries().value("Title").string(), QString::fromUtf8(c.title)) << c.text;
    EXPECT_EQ(printer.titlePageEntries().value("Author").string(), QString::fromUtf8(c.author)) << c.text;
    EXPECT_EQ(printer.titlePageEntries().value("Draft date").string(), QString::fromUtf8(c.draft)) << c.text;
    EXPECT_EQ(printer.attributedString().string(), QString::fromUtf8(c.body)) << c.text;
  }
}

TEST(ScreenplayPrinterSceneHeadings, OptionsAreReadWhenThePrinterIsMade) {
  const QString text = QStringLiteral("Action.\n\nINT. A - DAY\n\nMore.\n\n\n\n\nEXT. B - NIGHT\n\nEnd.\n");
  {
    SceneHeadingDefaults defaults(true, true, true);
    const VQScreenplayPrinter printer(text);
    EXPECT_EQ(printer.attributedString().string(),
              QStringLiteral("Action.\n\n\nINT. A - DAY\n\nMore.\n\n\nEXT. B - NIGHT\n\nEnd.\n"));
    EXPECT_EQ(traitsOf(printer, "INT."), Attr::Bold | Attr::Underline);
    EXPECT_EQ(traitsOf(printer, "More."), 0);
  }
  SceneHeadingDefaults defaults(false, false, false);
  const VQScreenplayPrinter printer(text);
  EXPECT_EQ(printer.attributedString().string(), text);
  EXPECT_EQ(traitsOf(printer, "INT."), 0);
}

TEST(ScreenplayPrinterPages, CountAndNumbersFollowThePlainFlow) {
  SceneHeadingDefaults defaults(false, false, false);
  EXPECT_EQ(VQScreenplayPrinter(QString()).combinedView().numPages, 0);
  EXPECT_EQ(VQScreenplayPrinter(QStringLiteral("One line.")).combinedView().numPages, 1);
  QStringList many;
  for (int i = 0; i < 55; ++i) many << QStringLiteral("Line %1.").arg(i);
  const VQScreenplayPrinter two(many.join('\n'));
  EXPECT_EQ(two.combinedView().numPages, 2);
  EXPECT_EQ(two.combinedView().pageNumberText(1), QString());
  EXPECT_EQ(two.combinedView().pageNumberText(2), QStringLiteral("2."));
  const VQScreenplayPrinter titled(QStringLiteral("Title: T\n\n") + many.join('\n'));
  EXPECT_EQ(titled.combinedView().numPages, 3);
  EXPECT_EQ(titled.combinedView().pageNumberText(2), QString());
  EXPECT_EQ(titled.combinedView().pageNumberText(3), QStringLiteral("2."));
  // Pages stack downwards from the origin, y up; the number sits 708 points plus twice its height up.
  EXPECT_EQ(titled.combinedView().rectForPage(2), QRectF(0, -648, 468, 648));
  EXPECT_EQ(VQScreenplayPrintingView::pageNumberOrigin(QSizeF(612, 792), 72, QSizeF(14.4, 13)), QPointF(525.6, 734));

  QFont courier(QStringLiteral("Courier"));
  EXPECT_EQ(QFontInfo(courier).family(), QStringLiteral("Courier Prime"));
  EXPECT_EQ(QFontInfo(VQScreenplayFont(VQScreenplayMedium::Print)).family(), QStringLiteral("Courier Prime"));
}

TEST(ScreenplayPrinterPdf, ALongScreenplayPrintsFromTheEditor) {
  SceneHeadingDefaults defaults(false, false, false);
  ScreenplayEditorProject p;
  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("script.pdf"));
  SeededScreenplay script = writeSeededScreenplay(2026, 156, 48);
  // An author every title-page reader takes (a "." ends the entries), and "=" inside dialogue.
  script.text.replace(QStringLiteral("Author: A. Writer"), QStringLiteral("Author: Ana Writer"));
  script.text += QStringLiteral("\n\nSAM\nTwo plus two = four, he says.\n");
  p.view->setPlainText(script.text);
  p.presenter.presenter.answerPrintPanel(pdf);
  ASSERT_TRUE(p.editor->printScreenplay(nullptr));
  EXPECT_EQ(p.presenter.presenter.printPanels, 1);

  const VQScreenplayPrinter printer(p.view->toPlainText());
  const int expectedPages = 1 + (plainFlowLines(printer) + 53) / 54;
  EXPECT_GE(expectedPages, 121);
  const QString info = run(QStringLiteral("pdfinfo"), {pdf});
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(expectedPages)))) << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+612 x 792 pts")))) << info.toStdString();

  // Title page fields at their heights (box tops 288, 396 and 432 points down the sheet), centred, date right.
  const QRectF title = wordBox(pdf, 1, QStringLiteral("Seeded")), author = wordBox(pdf, 1, QStringLiteral("Writer")),
               credit = wordBox(pdf, 1, QStringLiteral("Written")), date = wordBox(pdf, 1, QStringLiteral("2026"));
  EXPECT_NEAR(title.top(), 72 + 648 - 396 - 36, 4);
  EXPECT_NEAR(credit.top(), 72 + 648 - 324 - 36, 4);
  EXPECT_NEAR(author.top(), 72 + 648 - 288 - 36, 4);
  EXPECT_NEAR(date.top(), 72 + 648 - 36, 4);
  EXPECT_NEAR(date.right(), 100.8 + 468, 2);
  // " The Seeded Story": the blank after the colon is part of the centred value.
  EXPECT_NEAR((wordBox(pdf, 1, QStringLiteral("The")).left() - 7.2 + wordBox(pdf, 1, QStringLiteral("Story")).right()) / 2,
              100.8 + 234, 1);

  const QString all = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  for (const char *absent : {"[[", "check the", "/*", "An old", "===", "= The", "Title:"})
    EXPECT_FALSE(all.contains(QString::fromUtf8(absent))) << absent;
  EXPECT_TRUE(all.contains(QStringLiteral("Two plus two = four, he says.")));
  EXPECT_FALSE(all.contains(QStringLiteral("**")));
  for (int page = 1; page <= expectedPages; page += 7) EXPECT_LE(textLines(pdf, page).size(), 54 + 1) << page;
  EXPECT_TRUE(textLines(pdf, 2).filter(QRegularExpression(QStringLiteral("^\\s*\\d+\\.\\s*$"))).isEmpty());
  const QStringList third = textLines(pdf, 3);
  ASSERT_FALSE(third.isEmpty());
  EXPECT_EQ(third.first().trimmed(), QStringLiteral("2."));
  EXPECT_EQ(textLines(pdf, expectedPages).first().trimmed(), QStringLiteral("%1.").arg(expectedPages - 1));

  // One embedded font for text and page numbers alike: Courier Prime (its files carry no PostScript name).
  const QString fonts = run(QStringLiteral("pdffonts"), {pdf});
  const QStringList fontLines = fonts.split('\n', Qt::SkipEmptyParts).mid(2);
  EXPECT_EQ(fontLines.size(), 1) << fonts.toStdString();
  for (const char *other : {"Nimbus", "DejaVu", "Liberation"}) EXPECT_FALSE(fonts.contains(QLatin1String(other))) << other;
  for (const QString &line : fontLines)
    if (!line.trimmed().isEmpty()) {
      EXPECT_TRUE(line.contains(QRegularExpression(QStringLiteral("\\byes\\b")))) << line.toStdString();
    }
}

TEST(ScreenplayPrinterPdf, CancellingThePanelPrintsNothing) {
  ScreenplayEditorProject p;
  p.view->setPlainText(QStringLiteral("INT. HALL - DAY\n\nA door.\n"));
  EXPECT_FALSE(p.editor->printScreenplay(nullptr));
  EXPECT_EQ(p.presenter.presenter.printPanels, 1);
}
