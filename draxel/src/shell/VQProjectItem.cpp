/*
 * Holds the data of the project tiles, offers it to a Qt view as a flat list model and paints each
 * tile. The delegate gets its item from the model as a raw pointer under ItemRole and draws
 * thumbnail, frame and title from it. Selection and double clicks leave an item through two
 * optional callbacks.
 */
#include "shell/VQProjectItem.h"

#include "theme/VQBundleImages.h"
#include "theme/VQColorAdditions.h"

#include <QPainter>

VQProjectItem::VQProjectItem(const QString &title, const QString &version, const VQImage &thumbnail,
                             const QUrl &url, bool selected)
    : title_(title), version_(version),
      thumbnail_(thumbnail.isNull() ? VQBundleImages::imageNamed(QStringLiteral("NSCaution")) : thumbnail),
      url_(url), selected_(selected) {}

std::shared_ptr<VQProjectItem> VQProjectItem::itemWithTitle(const QString &title, const QString &version,
                                                            const VQImage &thumbnail, const QUrl &url,
                                                            bool selected) {
  return std::make_shared<VQProjectItem>(title, version, thumbnail, url, selected);
}

void VQProjectItem::setSelected(bool selected) {
  selected_ = selected;
  if (selectionReporter)
    selectionReporter(this);
}

void VQProjectItem::doubleClick() {
  if (launcher)
    launcher(this);
}

// The reset makes views drop their indexes. Old items are destroyed unless someone else shares
// them, so pointers read earlier through ItemRole must not be kept.
void VQProjectItemModel::setItems(std::vector<std::shared_ptr<VQProjectItem>> items) {
  beginResetModel();
  items_ = std::move(items);
  endResetModel();
}

VQProjectItem *VQProjectItemModel::itemAt(int row) const {
  return row >= 0 && row < int(items_.size()) ? items_[row].get() : nullptr;
}

int VQProjectItemModel::rowCount(const QModelIndex &parent) const {
  // A flat list has no children, so a valid parent counts 0 rows.
  return parent.isValid() ? 0 : int(items_.size());
}

QVariant VQProjectItemModel::data(const QModelIndex &index, int role) const {
  VQProjectItem *item = itemAt(index.row());
  if (!item)
    return {};
  switch (role) {
  case Qt::DisplayRole:
  case Qt::AccessibleTextRole:
  case Qt::ToolTipRole:
    return item->title();
  case ItemRole:
    return QVariant::fromValue(static_cast<void *>(item));
  default:
    return {};
  }
}

QSize VQProjectItemDelegate::tileSize() { return QSize(150, 150); }

// A 150 by 150 tile at 0,0 gives a frame at 15,8 of 120 by 106; the 44 taken off the height are
// the top margin of 8 and 36 below for the title.
QRectF VQProjectItemDelegate::frameRect(const QRect &tile) {
  return QRectF(tile.x() + 15, tile.y() + 8, tile.width() - 30, tile.height() - 44);
}

QSize VQProjectItemDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const { return tileSize(); }

void VQProjectItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const {
  auto *item = static_cast<VQProjectItem *>(index.data(VQProjectItemModel::ItemRole).value<void *>());
  if (!item)
    return;
  const bool selected = option.state & QStyle::State_Selected;
  painter->save();
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF frame = frameRect(option.rect);
  // The thumbnail is inset from the frame and drawn first, so the frame image goes on top.
  item->thumbnail().draw(*painter, frame.adjusted(14, 10, -14, -10));
  VQBundleImages::imageNamed(selected ? QStringLiteral("ThumbFrame-Default-P") : QStringLiteral("ThumbFrame-Default-N"))
      .draw(*painter, frame);
  painter->setPen(selected ? VQAdditionsQuestionable::VQTextPressed() : VQAdditionsQuestionable::VQTextNormal());
  // In a 150 by 150 tile at 0,0 the frame ends at 114, so the title runs from 120 to 144.
  const QRectF titleRect(option.rect.x() + 4, frame.bottom() + 6, option.rect.width() - 8, 24);
  painter->drawText(titleRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                    painter->fontMetrics().elidedText(item->title(), Qt::ElideMiddle, int(titleRect.width())));
  painter->restore();
}
