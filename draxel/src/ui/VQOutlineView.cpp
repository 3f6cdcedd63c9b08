/*
 * Draws the parts of a tree view and its header that the style would otherwise draw. Stripes are
 * painted on the viewport first and the base class then paints the rows over them. They rely on
 * pixel scrolling and uniform row heights, both set in the constructor. Header sections go through
 * static cell functions that fill, write the title and add edge lines in that order. A right click
 * selects the row before the handler is asked for a menu.
 */
#include "ui/VQOutlineView.h"

#include "theme/VQColorAdditions.h"
#include "theme/VQImage.h"
#include "theme/VQStyleSheet.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

using namespace VQAdditionsQuestionable;

namespace {
QFont headerFont() {
  QFont font = QApplication::font();
  font.setPixelSize(13);
  return font;
}
} // namespace

QRectF VQTableHeaderCell::titleRect(const QRectF &frame, const QString &title, const QWidget *view) {
  // The text area is 12 narrower than the section but is then moved right without shrinking
  // further. In a section 100 wide starting at 0, a "Name" title gets 10 to 98 and other plain
  // titles 4 to 92.
  const QRectF rest(frame.x(), frame.y(), frame.width() - 12, frame.height());
  const bool wide = title.startsWith(QLatin1String("Story")) || title == QLatin1String("Name");
  const double y = view ? view->rect().y() + 4 : 4;
  return QRectF(rest.x() + (wide ? 10 : 4), y, rest.width(), rest.height());
}

void VQTableHeaderCell::drawWithFrame(QPainter &painter, const QRectF &frame, const QString &title,
                                      const QWidget *view) {
  painter.fillRect(frame, VQCenterBarBG());
  drawInteriorWithFrame(painter, frame, title, view);
  // The edge lines come last because the interior fill reaches 3 beyond the frame above and below
  // and would cover them.
  _drawHighlight(painter, frame);
}

void VQTableHeaderCell::drawInteriorWithFrame(QPainter &painter, const QRectF &frame, const QString &title,
                                              const QWidget *view) {
  painter.fillRect(frame.adjusted(0, -3, 0, 3), VQCenterBarBG());
  const QRectF rest(frame.x(), frame.y(), frame.width() - 12, frame.height());
  painter.fillRect(rest.adjusted(0, -2, 0, 2), VQCenterBarBG());
  painter.setFont(headerFont());
  painter.setPen(headerTextColor());
  painter.drawText(titleRect(frame, title, view), Qt::AlignLeft | Qt::AlignTop, title);
}

void VQTableHeaderCell::_drawHighlight(QPainter &painter, const QRectF &r) {
  painter.save();
  painter.setPen(QPen(QColor(Qt::gray), 0.5));
  painter.drawLine(QPointF(r.x(), r.y()), QPointF(r.x() + r.width(), r.y()));
  painter.setPen(QPen(QColor(Qt::black), 0.5));
  painter.drawLine(QPointF(r.x(), r.y() + r.height()), QPointF(r.x() + r.width(), r.y() + r.height()));
  painter.restore();
}

VQOutlineHeader::VQOutlineHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) {
  setFont(headerFont());
}

void VQOutlineHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const {
  // With no model the section is still painted, with an empty title.
  const QString title = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
  painter->save();
  VQTableHeaderCell::drawWithFrame(*painter, QRectF(rect), title, this);
  if (isSortIndicatorShown() && sortIndicatorSection() == logicalIndex) {
    // A small triangle at the right: up for ascending, down for descending.
    const QPointF c(rect.right() - 9, rect.center().y());
    // Screen y grows downwards, so the upward triangle has its tip at -3 and its base at +2.
    const bool up = sortIndicatorOrder() == Qt::AscendingOrder;
    const QPolygonF arrow = up ? QPolygonF{c + QPointF(-4, 2), c + QPointF(4, 2), c + QPointF(0, -3)}
                               : QPolygonF{c + QPointF(-4, -2), c + QPointF(4, -2), c + QPointF(0, 3)};
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(headerTextColor());
    painter->drawPolygon(arrow);
  }
  painter->restore();
}

VQOutlineView::VQOutlineView(QWidget *parent) : QTreeView(parent) {
  // drawStripes uses the scroll bar's value as a pixel offset, which holds only in this mode.
  setVerticalScrollMode(ScrollPerPixel);
  // Equal heights let stripeHeight measure the first row and use the result for the whole view.
  setUniformRowHeights(true);
}

void VQOutlineView::awakeFromNib() {
  // Qt's own alternating colours would be painted over the stripes.
  setAlternatingRowColors(false);
  QPalette p = palette();
  p.setColor(QPalette::Base, VQStyleSheet::fetchNSColor(QStringLiteral("grey_10")));
  setPalette(p);
}

void VQOutlineView::fixColumnHeaders() {
  auto *header = new VQOutlineHeader(this);
  // Settings made on the earlier header, such as section sizes, do not carry over, so call this
  // before making them.
  setHeader(header);
}

double VQOutlineView::stripeHeight() const {
  const QModelIndex first = model() ? model()->index(0, 0, rootIndex()) : QModelIndex();
  const int row = first.isValid() ? rowHeight(first) : 0;
  // With no model, no rows or a zero row height, the font decides. The result stays above zero,
  // which the division and the loop in drawStripes need.
  return row > 0 ? row : QFontMetrics(font()).height() + 4;
}

void VQOutlineView::drawStripes(QPainter &painter, const QRect &r) {
  const double s = stripeHeight();
  const double offset = verticalScrollBar()->value(); // stripes belong to the content
  const double top = r.y() + offset;
  // Starts at the stripe that holds the top of the rectangle. With stripes of 20, a scroll of 50
  // and a rectangle at 0, top is 50 and y becomes 40; that stripe is row 2, begins at -10 in the
  // viewport and is cut to 0 to 10.
  double y = std::trunc(top / s) * s;
  const QRect bounds = viewport()->rect();
  while (top + r.height() > y) {
    // Adding half a stripe before truncating keeps small rounding errors in y from giving the row
    // before. Rows count from 0, so the first one takes oddColor.
    const int row = int((y + s / 2) / s);
    const QRectF stripe = QRectF(bounds.x(), y - offset, bounds.width(), s).intersected(QRectF(r));
    painter.fillRect(stripe, row % 2 ? evenColor : oddColor);
    y += s;
  }
}

void VQOutlineView::paintEvent(QPaintEvent *event) {
  if (evenColor.isValid() || oddColor.isValid()) {
    // The painter must be gone before the base class opens its own on the viewport, since a widget
    // takes one painter at a time; the block ends it.
    QPainter painter(viewport());
    drawStripes(painter, event->rect());
  }
  QTreeView::paintEvent(event);
}

void VQOutlineView::drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const {
  if (!model() || !model()->hasChildren(index))
    return;
  const VQImage image = VQImage::imageNamed(isExpanded(index) ? QStringLiteral("Icon-Disclosure-Expand-N")
                                                              : QStringLiteral("Icon-Disclosure-Collapse-N"));
  if (image.isNull())
    return;
  const QSizeF size = image.size();
  // Centres the image in the last indentation step of the branch area. With a right edge of 39, an
  // indentation of 20 and an image 10 wide, it starts at 24.
  const QRectF target(rect.right() - indentation() + (indentation() - size.width()) / 2,
                      rect.y() + (rect.height() - size.height()) / 2, size.width(), size.height());
  image.draw(*painter, target);
}

// Returns whether the item can be selected, not whether the selection changed. A row that is
// already selected is left as it is, so a right click inside a multiple selection keeps the other
// rows.
bool VQOutlineView::selectItem(const QModelIndex &item) {
  if (!item.isValid() || !model() || item.model() != model())
    return false;
  // A row exists only when every ancestor is expanded.
  for (QModelIndex up = item.parent(); up.isValid() && up != rootIndex(); up = up.parent())
    if (!isExpanded(up))
      return false;
  if (!selectionModel()->isRowSelected(item.row(), item.parent())) {
    selectionModel()->select(item, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    viewport()->update();
  }
  return true;
}

void VQOutlineView::contextMenuEvent(QContextMenuEvent *event) {
  if (!contextMenuHandler) {
    QTreeView::contextMenuEvent(event);
    return;
  }
  const QModelIndex item = indexAt(event->pos()); // viewport coordinates
  // Over empty space the index is invalid: the selection stays and the handler is still called, so
  // it must cope with an invalid index.
  selectItem(item);
  lastMenu_ = contextMenuHandler(item, true, this);
  if (lastMenu_)
    lastMenu_->popup(event->globalPos());
  event->accept();
}

VQTableView::VQTableView(QWidget *parent) : QTableView(parent) { setFocusPolicy(Qt::NoFocus); }
