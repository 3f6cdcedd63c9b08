#include "browser/VQAssetStandIns.h"

#include "browser/VQAssetLoader.h"
#include "browser/VQThumbnailManager.h"
#include "kit/VQOperationQueue.h"
#include "library/VQAsset.h"
#include "library/VQLibrary.h"
#include "library/VQMediaAssets.h"
#include "library/VQMediaExtensions.h"
#include "story/VQStory.h"
#include "theme/VQStringAdditions.h"

#include "vqbase/vq_graph.h"

#include <QEvent>
#include <QHeaderView>
#include <QIcon>
#include <QPixmap>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kTileMargin = 6;
constexpr int kTextLines = 2;

bool isSound(const VQStoryNodePtr &node) {
  const std::shared_ptr<VQAsset> asset = node->asset();
  return asset && !node->hasVideo() && (VQIsAudioURL(asset->url) || node->type().contains(QLatin1String("audio")));
}

QString durationText(const VQStoryNodePtr &node) {
  const std::shared_ptr<VQAsset> asset = node->asset();
  const double seconds = node->totalDuration();
  if (!std::isfinite(seconds) || seconds <= 0) return {};
  return VQAdditions::timecodeWithTimeInSeconds(seconds, asset && asset->fps > 0 ? asset->fps : 30);
}

QString typeText(const VQStoryNodePtr &node) {
  if (!node->isLeafNode()) return node->level();
  const QString type = node->type();
  return type.isEmpty() ? node->level() : type;
}
} // namespace

VQStoryNodePtr VQAssetViewState::viewRoot() const {
  if (viewRoot_) return viewRoot_;
  const auto s = story();
  const auto library = s ? s->library() : nullptr;
  return library ? library->rootNode() : nullptr;
}

const QList<VQStoryNodePtr> &VQAssetViewState::nodes() {
  if (cached_) return *cached_;
  QList<VQStoryNodePtr> list;
  const VQStoryNodePtr root = viewRoot();
  const auto s = story();
  if (root) {
    const QList<VQTagNodePtr> tags = tagFiltering_ && s ? s->activeTags() : QList<VQTagNodePtr>();
    list = root->filteredChildrenWithTags(tags, searchFilter_, typeFilter_, flattened_);
  }
  // Names in the order a person reads them; ties keep the story's order.
  std::stable_sort(list.begin(), list.end(), [](const VQStoryNodePtr &a, const VQStoryNodePtr &b) {
    return QString::localeAwareCompare(a->name(), b->name()) < 0;
  });
  cached_ = std::move(list);
  return *cached_;
}

// --- list

VQAssetListStandIn::VQAssetListStandIn(const std::shared_ptr<VQStory> &story, QObject *parent)
    : QObject(parent), VQAssetViewState(story) {}

QStringList VQAssetListStandIn::columnTitles() {
  return {QStringLiteral("Name"), QStringLiteral("Duration"), QStringLiteral("Type"), QStringLiteral("Size")};
}

void VQAssetListStandIn::setView(QTreeWidget *view) {
  view_ = view;
  view->setColumnCount(4);
  view->setHeaderLabels(columnTitles());
  view->setRootIsDecorated(false);
  view->setUniformRowHeights(true);
  view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view->header()->setStretchLastSection(false);
  view->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  connect(view, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (!reloading_) emit selectionChanged(selectedNodes());
  });
  connect(view, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
    if (const VQStoryNodePtr node = nodeAtRow(view_->indexOfTopLevelItem(item))) emit nodeActivated(node);
  });
}

VQStoryNodePtr VQAssetListStandIn::nodeAtRow(int row) const {
  const QList<VQStoryNodePtr> &shown = const_cast<VQAssetListStandIn *>(this)->nodes();
  return row >= 0 && row < shown.size() ? shown[row] : nullptr;
}

QList<VQStoryNodePtr> VQAssetListStandIn::selectedNodes() const {
  QList<VQStoryNodePtr> result;
  if (!view_) return result;
  QList<int> rows;
  for (QTreeWidgetItem *item : view_->selectedItems()) rows << view_->indexOfTopLevelItem(item);
  std::sort(rows.begin(), rows.end());
  for (int row : rows)
    if (const VQStoryNodePtr node = nodeAtRow(row)) result << node;
  return result;
}

void VQAssetListStandIn::refresh() {
  if (!view_) return;
  const QList<VQStoryNodePtr> selected = selectedNodes();
  clearCache();
  reloading_ = true;
  view_->clear();
  QList<QTreeWidgetItem *> items;
  for (const VQStoryNodePtr &node : nodes()) {
    const std::shared_ptr<VQAsset> asset = node->asset();
    const QString size = node->fileSize().toString();
    auto *item = new QTreeWidgetItem(QStringList{node->name(), asset && asset->status != 0 ? QString() : durationText(node),
                                                 typeText(node), size});
    item->setIcon(0, QIcon(QPixmap::fromImage(node->icon().toImage(QSize(16, 16)))));
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    items << item;
  }
  view_->addTopLevelItems(items);
  for (int row = 0; row < items.size(); ++row)
    if (selected.contains(nodes()[row])) items[row]->setSelected(true);
  reloading_ = false;
}

// --- tiles

VQAssetTile::VQAssetTile(const VQStoryNodePtr &node, QSize size, QWidget *parent) : QWidget(parent), node_(node) {
  const std::shared_ptr<VQAsset> asset = node->asset();
  loading_ = asset && asset->status != 0;
  setFixedSize(size);
  setToolTip(node->name());
}

void VQAssetTile::setImage(const QImage &image) {
  image_ = image;
  update();
}

void VQAssetTile::setSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  update();
}

void VQAssetTile::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRect frame = rect().adjusted(2, 2, -2, -2);
  p.fillRect(rect(), selected_ ? QColor(0x2f, 0x5f, 0x9e) : QColor(0x26, 0x26, 0x26));
  const int textHeight = fontMetrics().height() * kTextLines + 4;
  const QRect picture = frame.adjusted(0, 0, 0, -textHeight);
  p.fillRect(picture, Qt::black);
  if (loading_) {
    p.setPen(QColor(0xbb, 0xbb, 0xbb));
    p.drawText(picture, Qt::AlignCenter, QStringLiteral("LOADING..."));
  } else if (!image_.isNull()) {
    const QSize fitted = image_.size().scaled(picture.size(), Qt::KeepAspectRatio);
    const QRect target(picture.center() - QPoint(fitted.width() / 2, fitted.height() / 2), fitted);
    p.drawImage(target, image_);
  } else {
    node_->icon().draw(p, QRectF(picture.center() - QPointF(16, 16), QSizeF(32, 32)));
  }
  p.setPen(QColor(0xe6, 0xe6, 0xe6));
  const QRect name(frame.left() + 2, picture.bottom() + 2, frame.width() - 4, fontMetrics().height());
  p.drawText(name, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(node_->name(), Qt::ElideMiddle, name.width()));
  p.setPen(QColor(0x9a, 0x9a, 0x9a));
  p.drawText(name.translated(0, fontMetrics().height()), Qt::AlignLeft | Qt::AlignVCenter,
             loading_ ? QString() : durationText(node_));
}

void VQAssetTile::mousePressEvent(QMouseEvent *event) { emit clicked(this, event->modifiers()); }
void VQAssetTile::mouseDoubleClickEvent(QMouseEvent *) { emit doubleClicked(this); }

// --- grid

VQAssetGridStandIn::VQAssetGridStandIn(const std::shared_ptr<VQStory> &story, QObject *parent)
    : QObject(parent), VQAssetViewState(story) {}

VQAssetGridStandIn::~VQAssetGridStandIn() { ++generation_; }

VQOperationQueue &VQAssetGridStandIn::thumbnailQueue() {
  static VQOperationQueue *queue = new VQOperationQueue(QStringLiteral("Library Thumbnails"), 6);
  return *queue;
}

void VQAssetGridStandIn::setView(QScrollArea *view) {
  view_ = view;
  view->setWidgetResizable(false);
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view->setWidget(new QWidget);
  view->viewport()->installEventFilter(this);
  connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { ensureTiles(); });
}

bool VQAssetGridStandIn::eventFilter(QObject *watched, QEvent *event) {
  if (view_ && watched == view_->viewport() && event->type() == QEvent::Resize) layoutTiles();
  return QObject::eventFilter(watched, event);
}

QSize VQAssetGridStandIn::tileSize() const {
  const double width = 2 * scale_ + 100;
  return QSize(int(std::lround(width)), int(std::lround(0.5625 * width + 20)));
}

bool VQAssetGridStandIn::setThumbnailScale(double scale) {
  if (!std::isfinite(scale) || scale == scale_) return false;
  scale_ = std::clamp(scale, 0.0, 1000.0);
  for (VQAssetTile *tile : tiles()) tile->setFixedSize(tileSize());
  layoutTiles();
  return true;
}

QPoint VQAssetGridStandIn::tilePosition(int index) const {
  const QSize tile = tileSize();
  return QPoint(kTileMargin + (index % columns_) * (tile.width() + kTileMargin),
                kTileMargin + (index / columns_) * (tile.height() + kTileMargin));
}

void VQAssetGridStandIn::layoutTiles() {
  if (!view_ || !view_->widget()) return;
  const QSize tile = tileSize();
  const int width = std::max(view_->viewport()->width(), tile.width() + 2 * kTileMargin);
  columns_ = std::max(1, (width - kTileMargin) / (tile.width() + kTileMargin));
  for (size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i]) slots_[i]->move(tilePosition(int(i)));
  const int rows = (int(slots_.size()) + columns_ - 1) / columns_;
  view_->widget()->resize(width, kTileMargin + rows * (tile.height() + kTileMargin));
  ensureTiles();
}

void VQAssetGridStandIn::ensureTiles() {
  if (!view_ || slots_.empty()) return;
  // A grid of thousands of assets makes widgets only for what can be seen.
  constexpr int kFirstTiles = 64;
  const int rowHeight = tileSize().height() + kTileMargin;
  const int top = view_->verticalScrollBar()->value();
  const int height = std::max(view_->viewport()->height(), 1);
  const int firstRow = std::max(0, top / rowHeight - 1);
  const int lastRow = (top + height) / rowHeight + 1;
  const int from = std::min<int>(firstRow * columns_, int(slots_.size()));
  const int to = std::min<int>((lastRow + 1) * columns_, int(slots_.size()));
  bool made = false;
  auto make = [&](int i) {
    if (slots_[size_t(i)]) return;
    auto *tile = new VQAssetTile(shown_[i], tileSize(), view_->widget());
    tile->setSelected(selected_.contains(shown_[i]));
    tile->move(tilePosition(i));
    connect(tile, &VQAssetTile::clicked, this, &VQAssetGridStandIn::tileClicked);
    connect(tile, &VQAssetTile::doubleClicked, this, [this](VQAssetTile *t) { emit nodeActivated(t->node()); });
    tile->show();
    slots_[size_t(i)] = tile;
    requestPicture(tile);
    made = true;
  };
  for (int i = 0; i < std::min<int>(kFirstTiles, int(slots_.size())); ++i) make(i);
  for (int i = from; i < to; ++i) make(i);
  if (made) emit picturesPendingChanged(pending_);
}

QList<VQAssetTile *> VQAssetGridStandIn::tiles() const {
  QList<VQAssetTile *> made;
  for (VQAssetTile *tile : slots_)
    if (tile) made << tile;
  return made;
}

QList<VQStoryNodePtr> VQAssetGridStandIn::selectedNodes() const {
  QList<VQStoryNodePtr> result;
  for (const VQStoryNodePtr &node : shown_)
    if (selected_.contains(node)) result << node;
  return result;
}

void VQAssetGridStandIn::tileClicked(VQAssetTile *clicked, Qt::KeyboardModifiers modifiers) {
  const bool extend = modifiers & (Qt::ControlModifier | Qt::ShiftModifier);
  if (!extend) selected_.clear();
  if (extend && selected_.contains(clicked->node())) selected_.remove(clicked->node());
  else selected_.insert(clicked->node());
  for (VQAssetTile *tile : tiles()) tile->setSelected(selected_.contains(tile->node()));
  emit selectionChanged(selectedNodes());
}

void VQAssetGridStandIn::refresh() {
  if (!view_) return;
  clearCache();
  ++generation_;
  for (VQAssetTile *tile : slots_) delete tile;
  slots_.clear();
  pending_ = 0;
  shown_ = nodes();
  // Selected nodes that are no longer shown are no longer selected.
  QSet<VQStoryNodePtr> kept;
  for (const VQStoryNodePtr &node : shown_)
    if (selected_.contains(node)) kept.insert(node);
  selected_ = kept;
  slots_.assign(size_t(shown_.size()), nullptr);
  layoutTiles();
  emit picturesPendingChanged(pending_);
}

void VQAssetGridStandIn::refreshNode(const VQStoryNodePtr &node) {
  for (VQAssetTile *tile : tiles())
    if (tile->node() == node && tile->isSelected()) requestPicture(tile);
}

void VQAssetGridStandIn::requestPicture(VQAssetTile *tile) {
  const VQStoryNodePtr node = tile->node();
  const std::shared_ptr<VQAsset> asset = node->asset();
  if (!asset || tile->isLoading() || !node->isLeafNode()) return;
  const auto s = story();
  const std::shared_ptr<VQLibrary> library = s ? s->library() : nullptr;
  const QSize size = tileSize() - QSize(4, view_->fontMetrics().height() * kTextLines + 8);
  const bool sound = isSound(node);
  const double scrub = node->scrubTime();
  ++pending_;
  QPointer<VQAssetTile> target(tile);
  QPointer<VQAssetGridStandIn> self(this);
  const quint64 generation = generation_;
  // Only QImage is made off the main thread; the tile takes it there, if it
  // still exists and belongs to the set it was asked for.
  thumbnailQueue().addOperation([asset, library, size, sound, scrub, target, self, generation] {
    QImage image;
    if (sound) {
      const auto context = VQObject::newWithObject(zi_context::create(library ? library->base() : nullptr, 0, nullptr));
      image = VQThumbnailManager::sharedInstance().thumbnailForPin(
          asset->pinObj(), context,
          {{VQThumbnailManagerOptionAudio, true},
           {VQThumbnailManagerOptionWidth, size.width()},
           {VQThumbnailManagerOptionHeight, size.height()},
           {VQThumbnailManagerOptionsTimerange, asset->duration},
           {VQThumbnailManagerOptionWaveformColor, QColor(0x3f, 0xae, 0x6a)},
           {VQThumbnailManagerOptionWaveformBackgroundColor, QColor(Qt::black)}});
    }
    if (image.isNull())
      image = VQAssetLoader::loader().thumbnailForAsset(asset, std::isfinite(scrub) ? scrub : 0, library, size);
    VQOperationQueue::mainQueue().addOperation([image, target, self, generation] {
      if (!self || self->generation_ != generation) return;
      if (target) target->setImage(image);
      self->pending_ = std::max(0, self->pending_ - 1);
      emit self->picturesPendingChanged(self->pending_);
    });
  });
}
