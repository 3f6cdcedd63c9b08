#pragma once
// The geometry of the library's icon grid: one section of equal tiles in
// rows, left to right and top to bottom, inside a 4-point margin, with a
// 2-point gap after every tile; and where a drag position lands: before the
// tile under it, or one past the last tile. Pure geometry (y grows down);
// it reads only its collection's width and item count.

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>
#include <vector>

struct VQLayoutAttributes {
  enum Category { Item, InterItemGap };
  Category category = Item;
  int item = 0; // index in the grid's one section
  QRectF frame;

  bool operator==(const VQLayoutAttributes &) const = default;
};

class VQFlowLayout {
public:
  // What the layout reads of its collection view.
  struct Collection {
    std::function<double()> boundsWidth;
    std::function<int()> numberOfItems;
  };
  static constexpr double kMargin = 4;
  static constexpr double kGap = 2;

  void setCollection(Collection collection) { collection_ = std::move(collection); }

  QSizeF contentSize() const { return contentSize_; }
  void setContentSize(QSizeF size) { contentSize_ = size; }
  QSizeF itemSize() const { return itemSize_; }
  // Sizes that are negative or not finite count as 0.
  void setItemSize(QSizeF size);
  QRectF contentRect() const { return contentRect_; }
  void setContentRect(const QRectF &rect) { contentRect_ = rect; }
  double cellWidth() const { return itemSize_.width() + kGap; }
  double rowHeight() const { return itemSize_.height() + kGap; }

  void prepareLayout();
  QSizeF collectionViewContentSize();
  // Every bounds change lays the grid out again.
  bool shouldInvalidateLayoutForBoundsChange();
  void invalidateLayout() { contentSize_ = QSizeF(0, 0); }
  QSizeF _calcContentSize() const;

  std::optional<VQLayoutAttributes> layoutAttributesForItem(int item) const;
  // Every item, first to last; the rectangle is not consulted.
  std::vector<VQLayoutAttributes> layoutAttributesForElementsInRect(const QRectF &rect) const;
  // The items whose rows meet the rectangle, in order: what a view places.
  std::pair<int, int> itemRangeInRect(const QRectF &rect) const;
  // The item whose tile holds the point (gaps belong to no tile), or -1.
  int indexOfItemAtPoint(QPointF point) const;
  std::optional<VQLayoutAttributes> layoutAttributesForDropTargetAtPoint(QPointF point) const;
  std::optional<VQLayoutAttributes> layoutAttributesForInterItemGapBeforeItem(int item) const;

private:
  int itemCount() const { return collection_.numberOfItems ? std::max(0, collection_.numberOfItems()) : 0; }
  int columns() const;

  Collection collection_;
  QSizeF contentSize_{0, 0}, itemSize_{0, 0};
  QRectF contentRect_;
};
