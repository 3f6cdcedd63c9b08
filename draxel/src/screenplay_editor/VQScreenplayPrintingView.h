#pragma once
// The printed screenplay as pages: the page count, where each page's text
// area lies in the view (y up, pages stacked downwards from the origin) and
// where the page number goes on a sheet. The printer fills its pages; the
// view paints one sheet at a time.

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>

class QPainter;

class VQScreenplayPrintingView {
public:
  static constexpr unsigned pointsPerInch = 72;
  static constexpr double pageWidth = 6.5 * pointsPerInch;  // the text area of a page
  static constexpr double pageHeight = 9.0 * pointsPerInch;
  // The sheet the text area sits on: US Letter, 1 in from the top, 1.4 in from the left.
  static constexpr QSizeF sheetSize() { return {8.5 * pointsPerInch, 11.0 * pointsPerInch}; }
  static constexpr double textAreaLeft = 1.4 * pointsPerInch;
  static constexpr double textAreaTop = 1.0 * pointsPerInch;
  static constexpr double sheetRightMargin = 1.0 * pointsPerInch;
  // Centred text stands in the part of the text area whose middle is the
  // sheet's middle, from the area's left edge.
  static constexpr double centredWidth = 8.5 * pointsPerInch - 2 * textAreaLeft;

  bool hasTitlePage = false;
  int numPages = 0;

  // Page p (from 1, the title page included), y up from the first page's lower edge.
  QRectF rectForPage(int page) const;
  // The view's frame after layout: every page with the room around it.
  QRectF frame() const;

  // The number printed on sheet (from 1): "2.", "3.", ...; empty on the title
  // page and the first script page.
  QString pageNumberText(int sheet) const;
  // Lower-left corner of the number text of textSize, y up from the sheet's bottom.
  static QPointF pageNumberOrigin(QSizeF sheet, double rightMargin, QSizeF textSize);

  // Paints page p's contents into the text area (in points, y down from its top left).
  std::function<void(QPainter &, int page)> drawPage;
  // Paints sheet p in points: its page in the text area and its number.
  void drawSheet(QPainter &painter, int sheet) const;
};
