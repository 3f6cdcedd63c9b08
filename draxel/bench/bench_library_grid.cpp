// Scrolling the library's icon grid a page per frame over 2,000 and 10,000
// tiles, each frame laid out and drawn: the collection view with its
// recycled thumbnail cells against a QListView in icon mode with uniform
// item sizes and a delegate drawing the same picture and name.

#include "../../vqbase/bench/paired_timing.h"
#include "browser/VQCollectionView.h"
#include "browser/VQThumbnailCells.h"

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

#include "widget_bench_main.h"

namespace {
using bench::clock_type;
using bench::seconds_since;

constexpr QSize kTile(220, 144); // scale 60: 2 x 60 + 100 wide, 16:9 picture and a caption

QImage picture() {
  // A new QImage has undefined pixels; the gradient fill below covers the whole rectangle, so none
  // of them remain.
  QImage image(212, 120, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient gradient(0, 0, 212, 120);
  gradient.setColorAt(0, Qt::darkBlue);
  gradient.setColorAt(1, Qt::darkCyan);
  p.fillRect(image.rect(), gradient);
  return image;
}

// The grid's data source in its plainest form: one detached clip per tile.
class Tiles : public VQCollectionViewDelegate {
public:
  // All nodes are made up front, so creating them is no part of the scrolling that is timed.
  explicit Tiles(int count) {
    for (int i = 0; i < count; ++i) {
      auto node = std::make_shared<VQStoryNode>();
      node->setData({{QStringLiteral("name"), QStringLiteral("take %1").arg(i)},
                     {QStringLiteral("level"), QStringLiteral("Clip")},
                     {QStringLiteral("url"), QStringLiteral("file:///media/take%1.mov").arg(i)}});
      nodes_.push_back(node);
    }
  }
  int numberOfItems(VQCollectionView *) override { return int(nodes_.size()); }
  VQThumbnailCtrl *itemForIndex(VQCollectionView *view, int item) override {
    VQThumbnailCtrl *tile = view->makeItem(QStringLiteral("tile"), item);
    // A recycled cell still has the info of the item it showed before. That one is deleted after
    // the new info is set, so the tile does not point to a deleted object in between. For a cell
    // without an info this deletes null, which does nothing.
    QObject *previous = tile->representedObject();
    auto *info = VQThumbnailInfo::infoWithNode(nodes_[size_t(item)], tile);
    info->image = image_;
    tile->setRepresentedObject(info);
    delete previous;
    tile->viewWillAppear();
    return tile;
  }

private:
  std::vector<VQStoryNodePtr> nodes_;
  // QImage shares its pixels between copies, so one picture serves all tiles without being
  // duplicated.
  QImage image_ = picture();
};

class PictureDelegate : public QStyledItemDelegate {
public:
  void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    const QRectF tile = QRectF(option.rect).adjusted(2, 2, -2, -2);
    QPainterPath path;
    path.addRoundedRect(tile, 4, 4);
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    p->fillPath(path, QColor::fromRgbF(0.14f, 0.14f, 0.14f));
    // For an item of 220 x 144 the tile is 216 x 140 and this area 212 x 118, leaving a strip
    // below for the name. The 212 x 120 picture is then fitted by height to about 208.5 x 118 and
    // centred.
    const QRectF content = tile.adjusted(2, 2, -2, -20);
    const QSizeF fitted = QSizeF(image_.size()).scaled(content.size(), Qt::KeepAspectRatio);
    p->drawImage(QRectF(content.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), image_);
    p->setPen(QColor(0xe6, 0xe6, 0xe6));
    // With the same item, the picture area ends at y = 122 and the name takes 123 to 141, inside
    // the tile's lower edge at 142.
    p->drawText(QRectF(tile.left(), content.bottom() + 1, tile.width(), 18), Qt::AlignCenter,
                index.data().toString());
  }
  QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return kTile; }

private:
  QImage image_ = picture();
};

// Moves down by one viewport height and goes back to the top when that would pass the end. With a
// height of 900 and a maximum of 2,000 the positions are 0, 900, 1,800, 0. Rendering into the
// image draws at once, so painting falls within the caller's timing instead of waiting for the
// event loop.
template <class View> void scrollPage(View &view, QImage &target) {
  QScrollBar *bar = view.verticalScrollBar();
  int next = bar->value() + view.viewport()->height();
  if (next > bar->maximum()) next = 0;
  bar->setValue(next);
  view.viewport()->render(&target);
}

void BM_LibraryGridScrollPagePerFrame(benchmark::State &state) {
  const int count = int(state.range(0));
  // Declared before the grid, which is given a pointer to it, so it is destroyed after the grid.
  Tiles tiles(count);
  VQCollectionView grid;
  grid.setDelegate(&tiles);
  grid.collectionViewLayout().setItemSize(kTile);
  grid.resize(1200, 900);
  grid.show();
  grid.reloadData();

  QStandardItemModel model;
  for (int i = 0; i < count; ++i) model.appendRow(new QStandardItem(QStringLiteral("take %1").arg(i)));
  QListView list;
  PictureDelegate delegate;
  list.setViewMode(QListView::IconMode);
  list.setUniformItemSizes(true);
  list.setGridSize(kTile + QSize(2, 2));
  list.setMovement(QListView::Static);
  list.setResizeMode(QListView::Adjust);
  // Makes the scroll bar count pixels, which scrollPage relies on when it adds the viewport's
  // height to the value.
  list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list.setItemDelegate(&delegate);
  list.setModel(&model);
  list.resize(grid.size());
  list.show();
  // Handles the pending show and layout events, so that the viewport sizes read below and the
  // scroll ranges are settled before timing starts.
  QApplication::processEvents();

  QImage a(grid.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  QImage b(list.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  double subject = 0, reference = 0;
  // Both views advance one page in each iteration and keep their positions between iterations, so
  // they are measured in turn under like conditions.
  for (auto _ : state) {
    auto t0 = clock_type::now();
    scrollPage(grid, a);
    subject += seconds_since(t0);
    auto t1 = clock_type::now();
    scrollPage(list, b);
    reference += seconds_since(t1);
  }
  // To be compared with the tile count: it shows how far cells are recycled instead of made for
  // each item.
  state.counters["tiles_made"] = double(grid.allItems().size());
  bench::report_pair(state, "VQCollectionView", subject, "QListView", reference, 1, 1e3, "ms");
}
BENCHMARK(BM_LibraryGridScrollPagePerFrame)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }
