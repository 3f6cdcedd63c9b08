/*
 * Draws the cells of the asset list and turns rating clicks and name edits into calls on the
 * controller. The column identifier the model returns picks the drawing: rating and "used" cells
 * are painted entirely here, and other cells go to Qt's own painting, after a pill has taken its
 * share of the left edge. What is drawn comes from the model's custom roles, so the delegate keeps
 * no state about rows. Edits are posted through zero-delay timers, because they rebuild the rows
 * the view is still working with. The controller is the context of those timers, so a pending edit
 * is dropped if it is destroyed first.
 */
#include "browser/VQLibraryListCells.h"

#include "browser/VQLibraryListViewController.h"
#include "theme/VQColorAdditions.h"
#include "theme/VQImage.h"
#include "theme/VQTextPill.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

using Ctrl = VQLibraryListViewController;

VQLibraryListCellDelegate::VQLibraryListCellDelegate(VQLibraryListViewController *controller)
    : QStyledItemDelegate(controller), controller_(controller) {}

QSize VQLibraryListCellDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  size.setHeight(std::max(size.height(), 20));
  // Five marks of 14 pixels and 4 pixels of padding on either side: 5 * 14 + 8 = 78.
  if (index.data(Ctrl::IdentifierRole).toString() == QLatin1String("rating"))
    size.setWidth(kRatingMarks * kRatingMarkWidth + 8);
  return size;
}

void VQLibraryListCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const {
  QStyleOptionViewItem opt = option;
  const QString identifier = index.data(Ctrl::IdentifierRole).toString();
  if (identifier == QLatin1String("rating")) return paintRating(painter, opt, index);
  if (identifier == QLatin1String("used")) return paintUsed(painter, opt, index);
  // This must come before the base call: paintPill moves the left edge of opt.rect, and the name
  // is then laid out in what remains.
  if (index.data(Ctrl::ShowsPillRole).toBool()) paintPill(painter, opt, index);
  QStyledItemDelegate::paint(painter, opt, index);
}

void VQLibraryListCellDelegate::paintPill(QPainter *painter, QStyleOptionViewItem &opt, const QModelIndex &index) const {
  const VQStoryNodePtr node = index.data(Ctrl::NodeRole).value<VQStoryNodePtr>();
  // The value returned by paintInCell is added to the left edge, which leaves the text to the
  // right of the pill.
  if (node) opt.rect.adjust(VQTextPill::paintInCell(painter, opt.rect, node->projectIndexStr(), node->level()), 0, 0, 0);
}

void VQLibraryListCellDelegate::paintRating(QPainter *painter, const QStyleOptionViewItem &opt,
                                            const QModelIndex &index) const {
  // Qt's painting is skipped for this column, so the selection background has to be filled here.
  if (opt.state & QStyle::State_Selected) painter->fillRect(opt.rect, opt.palette.highlight());
  const VQStoryNodePtr node = index.data(Ctrl::NodeRole).value<VQStoryNodePtr>();
  // A stored rating outside 0 to 5 is drawn as the nearest end of the range.
  const int rating = std::clamp(index.data(Ctrl::RatingRole).toInt(), 0, kRatingMarks);
  const bool enabled = node && !node->isLocked();
  QColor on = enabled ? QColor(0xf0, 0xc0, 0x30) : VQAdditionsQuestionable::disabledGrey();
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < kRatingMarks; ++i) {
    // With the cell at x = 0, mark 2 spans 4 + 28 + 3 = 35 to 42. The 4 pixel padding and the mark
    // width must agree with ratingAt, or clicks land on the wrong mark.
    const QRectF mark(opt.rect.x() + 4 + i * kRatingMarkWidth + 3, opt.rect.center().y() - 3.5, 7, 7);
    if (i < rating) {
      painter->setPen(Qt::NoPen);
      painter->setBrush(on);
      painter->drawEllipse(mark);
    } else {
      // Placeholders always show, so an unrated row can be rated.
      painter->setBrush(Qt::NoBrush);
      painter->setPen(QPen(VQAdditionsQuestionable::disabledGrey(), 1));
      painter->drawEllipse(mark.adjusted(1.5, 1.5, -1.5, -1.5));
    }
  }
  painter->restore();
}

void VQLibraryListCellDelegate::paintUsed(QPainter *painter, const QStyleOptionViewItem &opt,
                                          const QModelIndex &index) const {
  if (opt.state & QStyle::State_Selected) painter->fillRect(opt.rect, opt.palette.highlight());
  if (!index.data(Ctrl::UsedRole).toBool()) return;
  const VQImage check = VQImage::imageNamed(QStringLiteral("MenuOnStateTemplate"));
  const QRectF box(opt.rect.x() + 4, opt.rect.center().y() - 7, 14, 14);
  // Without the image, a tick is drawn by hand in the same 14 pixel box.
  if (!check.isNull()) {
    check.draw(*painter, box);
    return;
  }
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(QPen(VQAdditionsQuestionable::textColor(), 1.6));
  painter->drawPolyline(QPolygonF{box.topLeft() + QPointF(2, 7), box.topLeft() + QPointF(6, 11),
                                  box.topLeft() + QPointF(12, 3)});
  painter->restore();
}

// Inverse of the layout in paintRating. An offset of 30 gives floor(30 / 14) + 1 = 3. A click in
// the left padding has a negative offset, which floors to -1 and gives 0, so the rating can be
// cleared there. Clicks past the fifth mark give 5.
int VQLibraryListCellDelegate::ratingAt(double x, const QRect &cell) {
  const double offset = x - cell.x() - 4;
  return std::clamp(int(std::floor(offset / kRatingMarkWidth)) + 1, 0, kRatingMarks);
}

bool VQLibraryListCellDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                            const QStyleOptionViewItem &option, const QModelIndex &index) {
  if (event->type() == QEvent::MouseButtonPress &&
      index.data(Ctrl::IdentifierRole).toString() == QLatin1String("rating")) {
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() == Qt::LeftButton) {
      // Node and rating are taken now, since the index may no longer be valid when the timer
      // fires. A locked node is not filtered here: setRating refuses it.
      const VQStoryNodePtr node = index.data(Ctrl::NodeRole).value<VQStoryNodePtr>();
      const int rating = ratingAt(mouse->position().x(), option.rect);
      // The edit refreshes the list: it runs once the view is done with this event.
      QTimer::singleShot(0, controller_, [controller = controller_, node, rating] { controller->setRating(node, rating); });
      return true;
    }
  }
  return QStyledItemDelegate::editorEvent(event, model, option, index);
}

void VQLibraryListCellDelegate::setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const {
  auto *line = qobject_cast<QLineEdit *>(editor);
  if (!line) return;
  // A rename rebuilds the rows, which must not happen while the view still
  // holds its editor: it runs once the editor has closed.
  const VQStoryNodePtr node = controller_->nodeForIndex(index);
  // The text is copied because the editor will be gone by then. The controller expects a line
  // edit, so a temporary one carries the text. If the name is refused, the old name is written
  // into that temporary and discarded with it.
  QTimer::singleShot(0, controller_, [controller = controller_, node, text = line->text()] {
    QLineEdit field(text);
    controller->controlTextShouldEndEditing(node, &field);
  });
}
