/*
 * Places equal tiles by arithmetic on an item's index, and turns points and rectangles back into
 * indexes with the same arithmetic. The tile size and prepareLayout() come first: the latter
 * derives contentRect_ from the collection's width, and the placing and hit-testing methods work
 * from that rectangle, the tile size and the item count. Drop targets build on the hit test.
 * Invalidating clears only contentSize_, so contentRect_ keeps its old value until prepareLayout()
 * or setContentRect() replaces it.
 */
#include "browser/VQFlowLayout.h"

#include <algorithm>
#include <cmath>

namespace {
double finiteOrZero(double v) { return std::isfinite(v) && v > 0 ? v : 0; }

// Columns that fit a width: a fraction of .5 or more adds one; at least one.
int columnsFor(double width, double cellWidth) {
  // For example, 250 over a cell of 100 rounds from 2.5 to 3. A width that is zero, negative or
  // not finite ends as one column; the cap at a million keeps the cast to int in range.
  const double columns = std::round(width / cellWidth);
  if (!std::isfinite(columns) || columns < 1) return 1;
  return int(std::min(columns, 1e6));
}

// The strip is 8 points wide and centred on the tile's left edge: a tile at x 103 gives 99 to 107.
VQLayoutAttributes gapBefore(int item, const QRectF &tile) {
  return {VQLayoutAttributes::InterItemGap, item, QRectF(tile.x() - 4, tile.y(), 8, tile.height())};
}
VQLayoutAttributes pastLast(int item, const QRectF &last) {
  return {VQLayoutAttributes::Item, item, QRectF(last.x() + last.width(), last.y(), 8, last.height())};
}
} // namespace

void VQFlowLayout::setItemSize(QSizeF size) { itemSize_ = QSizeF(finiteOrZero(size.width()), finiteOrZero(size.height())); }

QSizeF VQFlowLayout::_calcContentSize() const {
  const double width = collection_.boundsWidth ? collection_.boundsWidth() : 0;
  const double avail = (std::isfinite(width) ? width : 0) - 2 * kMargin;
  const int columns = columnsFor(avail, cellWidth());
  const double columnWidth = std::max(avail / columns, cellWidth());
  const int n = itemCount();
  // Rounds up so that a part-filled last row counts: 10 items in 4 columns give (10 + 3) / 4 = 3
  // rows.
  const int rows = (n + columns - 1) / columns;
  return QSizeF(columnWidth * columns, rows * rowHeight());
}

void VQFlowLayout::prepareLayout() {
  contentSize_ = _calcContentSize();
  contentRect_ = QRectF(QPointF(0, 0), contentSize_).adjusted(kMargin, kMargin, -kMargin, -kMargin);
}

QSizeF VQFlowLayout::collectionViewContentSize() {
  // A zero size marks the cached value as dropped. Only the size is worked out again here, not
  // contentRect_.
  if (contentSize_.width() == 0 && contentSize_.height() == 0) contentSize_ = _calcContentSize();
  return contentSize_;
}

bool VQFlowLayout::shouldInvalidateLayoutForBoundsChange() {
  contentSize_ = QSizeF(0, 0);
  return true;
}

int VQFlowLayout::columns() const { return columnsFor(contentRect_.width(), cellWidth()); }

std::optional<VQLayoutAttributes> VQFlowLayout::layoutAttributesForItem(int item) const {
  if (itemCount() == 0 || item < 0) return std::nullopt;
  const int columns = this->columns();
  const int row = item / columns, column = item % columns;
  const double columnWidth = std::max(contentRect_.width() / columns, cellWidth());
  // Half of a column's spare width goes into the step. With a content width of 400 and 96-point
  // tiles the cell is 98, each of the 4 columns is 100 wide and the tiles start 99 apart.
  // indexOfItemAtPoint() must use the same step or it will look in the wrong column.
  const double step = cellWidth() + (columnWidth - cellWidth()) / 2;
  return VQLayoutAttributes{VQLayoutAttributes::Item, item,
                            QRectF(contentRect_.x() + column * step, contentRect_.y() + row * rowHeight(),
                                   itemSize_.width(), itemSize_.height())};
}

std::vector<VQLayoutAttributes> VQFlowLayout::layoutAttributesForElementsInRect(const QRectF &) const {
  std::vector<VQLayoutAttributes> all;
  const int n = itemCount();
  all.reserve(size_t(n));
  for (int i = 0; i < n; ++i)
    if (auto attributes = layoutAttributesForItem(i)) all.push_back(*attributes);
  return all;
}

std::pair<int, int> VQFlowLayout::itemRangeInRect(const QRectF &rect) const {
  const int n = itemCount();
  if (n == 0 || rowHeight() <= 0) return {0, n};
  const int columns = this->columns();
  const double top = (rect.top() - contentRect_.y()) / rowHeight();
  const double bottom = (rect.bottom() - contentRect_.y()) / rowHeight();
  const auto clampRow = [&](double row) { return std::isfinite(row) ? std::clamp(row, 0.0, double(n)) : 0.0; };
  // The range is half open. With rows of 50 from y 4, 4 columns and 10 items, a rectangle from y
  // 60 to 130 meets rows 1 and 2, so 4 to 12 is cut to 4 to 10.
  const int first = int(std::floor(clampRow(top))) * columns;
  const int last = (int(std::floor(clampRow(bottom))) + 1) * columns;
  return {std::min(first, n), std::min(last, n)};
}

int VQFlowLayout::indexOfItemAtPoint(QPointF point) const {
  const int n = itemCount();
  if (n == 0 || rowHeight() <= 0 || !std::isfinite(point.x()) || !std::isfinite(point.y())) return -1;
  const int columns = this->columns();
  const double row = std::floor((point.y() - contentRect_.y()) / rowHeight());
  // Bounding the row here keeps the conversion to an integer below in range for points far outside
  // the grid.
  if (row < 0 || row > n) return -1;
  const double columnWidth = std::max(contentRect_.width() / columns, cellWidth());
  const double step = cellWidth() + (columnWidth - cellWidth()) / 2;
  const double column = std::floor((point.x() - contentRect_.x()) / step);
  if (column < 0 || column >= columns) return -1;
  const long long index = (long long)(row) * columns + (long long)(column);
  if (index >= n) return -1;
  const auto attributes = layoutAttributesForItem(int(index));
  // The division finds a cell, gap included; the frame test tells whether the point is on the tile
  // itself.
  return attributes && attributes->frame.contains(point) ? int(index) : -1;
}

std::optional<VQLayoutAttributes> VQFlowLayout::layoutAttributesForDropTargetAtPoint(QPointF point) const {
  const int n = itemCount();
  if (n == 0) return VQLayoutAttributes{VQLayoutAttributes::InterItemGap, 0, QRectF(4, 4, 8, itemSize_.height())};
  if (const int under = indexOfItemAtPoint(point); under >= 0) {
    const auto tile = layoutAttributesForItem(under);
    return gapBefore(under, tile ? tile->frame : QRectF());
  }
  const auto last = layoutAttributesForItem(n - 1);
  if (!last) return std::nullopt;
  const QRectF f = last->frame;
  const bool belowLastRow = point.y() > f.y() + f.height();
  // Beside the last tile counts from that tile's top edge down. A point in the gap between two
  // tiles finds no target.
  const bool besideLast = point.y() > f.y() && point.x() > f.x() + f.width();
  if (belowLastRow || besideLast) return pastLast(n, f);
  return std::nullopt;
}

std::optional<VQLayoutAttributes> VQFlowLayout::layoutAttributesForInterItemGapBeforeItem(int item) const {
  const int n = itemCount();
  if (n == 0)
    return VQLayoutAttributes{VQLayoutAttributes::InterItemGap, item, QRectF(4, 4, 8, itemSize_.height())};
  // An index at or past the count is kept as given and takes the strip after the last tile; a
  // negative one has no tile and so no answer.
  if (item >= n) {
    const auto last = layoutAttributesForItem(n - 1);
    return last ? std::optional(pastLast(item, last->frame)) : std::nullopt;
  }
  const auto tile = layoutAttributesForItem(item);
  return tile ? std::optional(gapBefore(item, tile->frame)) : std::nullopt;
}
