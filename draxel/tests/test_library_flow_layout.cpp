// The icon grid's geometry: columns, content size, tile frames and where a
// drag position lands.

#include "browser/VQFlowLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
struct Grid {
  double width = 1000;
  int count = 0;
  VQFlowLayout layout;

  Grid(double w, int n, double scale = 0) : width(w), count(n) {
    layout.setCollection({[this] { return width; }, [this] { return count; }});
    // Scale 0 gives tiles of 100 x 76.25 and scale 50 gives 200 x 132.5. Cells are 2 larger each
    // way, hence the 102 and 78.25 used in the tests.
    const double tile = 2 * scale + 100;
    layout.setItemSize(QSizeF(tile, 0.5625 * tile + 20));
    layout.prepareLayout();
  }
};

// An item without attributes gives an empty rectangle, so a missing tile shows up as a failed
// comparison.
QRectF frameOf(const VQFlowLayout &layout, int item) {
  const auto attributes = layout.layoutAttributesForItem(item);
  return attributes ? attributes->frame : QRectF();
}
} // namespace

TEST(LibraryFlowLayout, ColumnsContentSizeAndTileFrames) {
  Grid grid(1000, 25);
  EXPECT_EQ(grid.layout.itemSize(), QSizeF(100, 76.25)) << "scale 0";
  // 992 / 102 = 9.73 rounds up to 10 columns; 99.2 is raised to the cell width.
  EXPECT_DOUBLE_EQ(grid.layout.contentSize().width(), 1020);
  // 25 items in 10 columns need 3 rows of 76.25 + 2. The content rectangle below is this size less
  // a margin of 4 on each side.
  EXPECT_DOUBLE_EQ(grid.layout.contentSize().height(), 3 * 78.25);
  EXPECT_EQ(grid.layout.contentRect(), QRectF(4, 4, 1012, 3 * 78.25 - 8));
  // Item 13 is row 1, column 3 of the 10 columns, so its corner is at 310, 82.25.
  EXPECT_EQ(frameOf(grid.layout, 13), QRectF(4 + 3 * 102, 4 + 78.25, 100, 76.25));
  EXPECT_EQ(frameOf(grid.layout, 0), QRectF(4, 4, 100, 76.25));
  EXPECT_EQ(grid.layout.layoutAttributesForElementsInRect(QRectF()).size(), 25u) << "the rectangle is not consulted";

  // Slack beyond the cells: half of it per column goes between tiles.
  Grid wide(1108, 30); // avail 1100: 11 columns of 100, raised to 102 -> no slack
  // 1100 / 102 = 10.8 rounds up to 11, and raising the columns to 102 makes the content 1122 wide,
  // more than the view's 1108.
  EXPECT_DOUBLE_EQ(wide.layout.contentSize().width(), 11 * 102);
  Grid slack(1400, 30, 50); // tiles 200 x 132.5, cw 202: avail 1392 -> 7 columns of 198.9 -> 202
  EXPECT_DOUBLE_EQ(slack.layout.contentSize().width(), 7 * 202);
  Grid roomy(1300, 30, 50); // avail 1292 / 202 = 6.4 -> 6 columns of 215.33
  EXPECT_DOUBLE_EQ(roomy.layout.contentSize().width(), 1292);
  // 1284 / 6 = 214 leaves 12 spare per column and half of it is used, so the step is 208 and item
  // 4 starts at 836.
  const double step = 202 + (1284.0 / 6 - 202) / 2; // tiles spread over contentRect's 1284
  EXPECT_NEAR(frameOf(roomy.layout, 4).x(), 4 + 4 * step, 1e-9);
  EXPECT_EQ(frameOf(roomy.layout, 6).topLeft(), QPointF(4, 4 + 134.5));
}

TEST(LibraryFlowLayout, DegenerateWidthsCountsAndSizes) {
  // A width of 0 is less than the margins alone. One column is kept, so the three items stack in
  // three rows.
  Grid narrow(0, 3);
  EXPECT_DOUBLE_EQ(narrow.layout.contentSize().width(), 102) << "at least one column";
  EXPECT_DOUBLE_EQ(narrow.layout.contentSize().height(), 3 * 78.25);
  Grid empty(1000, 0);
  EXPECT_FALSE(empty.layout.layoutAttributesForItem(0));
  EXPECT_EQ(empty.layout.indexOfItemAtPoint({10, 10}), -1);

  Grid hostile(std::numeric_limits<double>::quiet_NaN(), 5);
  hostile.layout.setItemSize(QSizeF(std::numeric_limits<double>::infinity(), -3));
  // The constructor already prepared the layout with a valid tile, so it has to be prepared again.
  // The infinite width and the negative height both end up as 0.
  hostile.layout.prepareLayout();
  EXPECT_EQ(hostile.layout.itemSize(), QSizeF(0, 0));
  const QSizeF size = hostile.layout.contentSize();
  EXPECT_TRUE(std::isfinite(size.width()) && std::isfinite(size.height()));
  EXPECT_EQ(hostile.layout.indexOfItemAtPoint({std::nan(""), 1}), -1);

  // A bounds change forgets the size until it is asked again.
  Grid grid(1000, 25);
  EXPECT_TRUE(grid.layout.shouldInvalidateLayoutForBoundsChange());
  EXPECT_EQ(grid.layout.contentSize(), QSizeF(0, 0));
  // collectionViewContentSize() works the size out from the current width, whereas contentSize()
  // just above answered 0 x 0 without recomputing.
  grid.width = 500;
  EXPECT_DOUBLE_EQ(grid.layout.collectionViewContentSize().width(), 5 * 102) << "492 / 102 = 4.8 -> 5";
}

TEST(LibraryFlowLayout, DropTargetsBeforeTilesOrPastTheLast) {
  Grid grid(1000, 25); // rows at y 4, 82.25, 160.5; the last tile (24) in row 2, column 4
  const QRectF last = frameOf(grid.layout, 24);
  // Tile 13 starts at 310, so its marker is a bar 8 wide from 306, reaching 4 to each side of the
  // tile's left edge. Past the last tile the bar starts at that tile's right edge, 512, and the
  // index is the count, 25. The two points without a target lie in the 2-wide gaps: y 159.5
  // between rows and x 105 between columns.
  const struct {
    const char *what;
    QPointF at;
    std::optional<VQLayoutAttributes> want;
  } cases[] = {
      {"on tile 13", frameOf(grid.layout, 13).center(),
       VQLayoutAttributes{VQLayoutAttributes::InterItemGap, 13, QRectF(4 + 3 * 102 - 4, 4 + 78.25, 8, 76.25)}},
      {"below the last row", {50, last.bottom() + 5},
       VQLayoutAttributes{VQLayoutAttributes::Item, 25, QRectF(last.right(), last.y(), 8, last.height())}},
      {"beside the last tile", {last.right() + 30, last.y() + 10},
       VQLayoutAttributes{VQLayoutAttributes::Item, 25, QRectF(last.right(), last.y(), 8, last.height())}},
      {"above-right of the last tile", {last.right() + 30, last.y() - 1}, std::nullopt},
      {"the gap between two tiles", {frameOf(grid.layout, 1).x() - 1, 20}, std::nullopt},
  };
  for (const auto &c : cases) EXPECT_EQ(grid.layout.layoutAttributesForDropTargetAtPoint(c.at), c.want) << c.what;

  Grid empty(1000, 0);
  // With no tiles, a point far from the origin still gives a drop before item 0, drawn where the
  // first tile would be.
  EXPECT_EQ(empty.layout.layoutAttributesForDropTargetAtPoint({300, 300}),
            (VQLayoutAttributes{VQLayoutAttributes::InterItemGap, 0, QRectF(4, 4, 8, 76.25)}));
  EXPECT_EQ(empty.layout.layoutAttributesForInterItemGapBeforeItem(0),
            (VQLayoutAttributes{VQLayoutAttributes::InterItemGap, 0, QRectF(4, 4, 8, 76.25)}));
  // The index is not clamped: item 30 of 25 stays 30, and only the frame falls back to the edge of
  // the last tile.
  EXPECT_EQ(grid.layout.layoutAttributesForInterItemGapBeforeItem(30),
            (VQLayoutAttributes{VQLayoutAttributes::Item, 30, QRectF(last.right(), last.y(), 8, last.height())}));
  EXPECT_EQ(grid.layout.layoutAttributesForInterItemGapBeforeItem(2)->frame, QRectF(4 + 2 * 102 - 4, 4, 8, 76.25));
}
