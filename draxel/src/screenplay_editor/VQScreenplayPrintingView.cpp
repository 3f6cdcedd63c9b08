/*
 * Places the pages of a printed screenplay and paints one sheet. drawSheet shifts the painter to
 * the text area, lets the drawPage callback fill it under a clip, then works out the page number
 * and draws it on the bare sheet.
 */
#include "screenplay_editor/VQScreenplayPrintingView.h"

#include "kit/VQGeometry.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

QRectF VQScreenplayPrintingView::rectForPage(int page) const {
  // Page 1 starts at y 0 and page 3 at -2 * 648 = -1296.
  return QRectF(0, (1 - page) * pageHeight, pageWidth, pageHeight);
}

QRectF VQScreenplayPrintingView::frame() const {
  return QRectF(0, 0, pageWidth + 2 * pointsPerInch, numPages * (pageHeight + 2.5 * pointsPerInch));
}

QString VQScreenplayPrintingView::pageNumberText(int sheet) const {
  // With a title page, sheet 3 prints "2." and sheet 2 prints nothing.
  const int number = hasTitlePage ? sheet - 1 : sheet;
  return number <= 1 ? QString() : QStringLiteral("%1.").arg(number);
}

QPointF VQScreenplayPrintingView::pageNumberOrigin(QSizeF sheet, double rightMargin, QSizeF textSize) {
  return QPointF(sheet.width() - rightMargin - textSize.width(), pageHeight + pointsPerInch + 2 * textSize.height() - 12);
}

void VQScreenplayPrintingView::drawSheet(QPainter &painter, int sheet) const {
  painter.save();
  painter.translate(textAreaLeft, textAreaTop);
  painter.setClipRect(QRectF(0, 0, pageWidth, pageHeight));
  if (drawPage) drawPage(painter, sheet);
  painter.restore();

  const QString number = pageNumberText(sheet);
  if (number.isEmpty()) return;
  QFont font(QStringLiteral("Courier"));
  font.setPointSizeF(12);
  const QFontMetricsF metrics(font, painter.device());
  const QSizeF textSize(metrics.horizontalAdvance(number), metrics.height());
  const QPointF lowerLeft = VQGeometry::flippedPoint(pageNumberOrigin(sheetSize(), sheetRightMargin, textSize),
                                                     sheetSize().height());
  painter.save();
  painter.setFont(font);
  painter.setPen(Qt::black);
  // drawText takes the baseline, so the lower edge is raised by the descent.
  painter.drawText(QPointF(lowerLeft.x(), lowerLeft.y() - metrics.descent()), number);
  painter.restore();
}
