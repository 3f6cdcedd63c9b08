#pragma once
// Prints Fountain text as screenplay pages: a title page from the text's
// title-page block, each line styled by its element type, the marks that
// force or shape elements and the emphasis markup removed, notes, boneyard,
// synopses and page-break lines left out, dual dialogue side by side, and
// the text flowed into 6.5 × 9 in pages, a line every 12 points. Everything
// is built when the printer is made; print() only asks for the printer and
// paints.

#include "screenplay_editor/VQScreenplayAttributedText.h"
#include "screenplay_editor/VQScreenplayPrintingView.h"
#include "story/VQScreenplayTitlePage.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <vector>

class QPainter;
class QPrinter;
class QTextLayout;
class QWidget;

class VQScreenplayPrinter {
public:
  static constexpr double lineHeight = 12; // points
  static int linesPerPage() { return int(VQScreenplayPrintingView::pageHeight / lineHeight); }

  // The options change nothing in the output.
  VQScreenplayPrinter(const QString &text, const QVariantMap &options = {});
  ~VQScreenplayPrinter();

  bool shouldBoldSceneHeaders = false, shouldUnderlineSceneHeaders = false, shouldDoubleSpaceSceneHeaders = false;
  bool readyToPrint() const { return readyToPrint_; }
  const VQScreenplayAttributedText &attributedString() const { return text_; }
  const VQScreenplayPrintingView &combinedView() const { return view_; }
  // Title-page entries read from the text ("Title", "Credit", "Author", "Draft date" always present).
  const QMap<QString, VQScreenplayAttributedText> &titlePageEntries() const { return titleEntries_; }

  // Asks for a printer through the presenter and prints every page; false
  // when cancelled or not ready.
  bool print(QWidget *parent = nullptr);
  // Paints every sheet onto a printer already set up (US Letter, 72 dpi).
  bool printTo(QPrinter &printer);

  // The passes, in the order the constructor runs them; public for tests.
  void applyTextAttributes();
  void doubleSpaceSceneHeadersAtLocations(const std::vector<qsizetype> &locations);
  static void processMarkup(VQScreenplayAttributedText &text);
  void createTitlePage();
  void layOutViews();

private:
  struct Line {
    int paragraph = -1; // -1: nothing in this column
    int line = 0;
  };
  // One printed line of the page: the flow's line, or the two columns of dual dialogue.
  struct Row {
    Line left, right;
  };
  struct TitleField {
    VQScreenplayAttributedText text;
    double top; // below the text area's upper edge
    Qt::Alignment alignment;
  };
  void loadPreferences();
  // Lays out the paragraph and returns its lines; column is the dual-dialogue column (0 left, 1 right) or -1.
  std::vector<Line> layOutParagraph(qsizetype start, qsizetype end, int column = -1);
  qsizetype layOutDualDialogue(qsizetype start);
  // One field per line of the value, the first line's top at top.
  void addTitleField(const QStringList &lines, double top, Qt::Alignment alignment);
  void drawPage(QPainter &painter, int page) const;
  void drawTitlePage(QPainter &painter) const;

  VQScreenplayAttributedText text_;
  VQScreenplayTitlePage titlePage_;
  VQScreenplayPrintingView view_;
  QMap<QString, VQScreenplayAttributedText> titleEntries_;
  std::vector<TitleField> titleFields_;
  std::unique_ptr<QPrinter> printer_; // the device the text is laid out on, then printed to
  std::vector<std::unique_ptr<QTextLayout>> paragraphs_;
  std::vector<Row> lines_; // every printed line in order, 54 to a page
  bool readyToPrint_ = false;
};
