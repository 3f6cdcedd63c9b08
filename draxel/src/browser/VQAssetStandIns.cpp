#include "browser/VQAssetStandIns.h"

#include "browser/VQAssetFileOpening.h"
#include "browser/VQAssetLoader.h"
#include "browser/VQThumbnailManager.h"
#include "kit/VQOperationQueue.h"
#include "kit/VQPresenter.h"
#include "library/VQAsset.h"
#include "library/VQLibrary.h"
#include "library/VQMediaAssets.h"
#include "library/VQMediaExtensions.h"
#include "story/VQStory.h"
#include "theme/VQStringAdditions.h"

#include "vqbase/vq_graph.h"

#include <QEvent>
#include <QFileInfo>
#include <QPixmap>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kTileMargin = 6;

bool isSound(const VQStoryNodePtr &node) {
  const std::shared_ptr<VQAsset> asset = node->asset();
  return asset && !node->hasVideo() && (VQIsAudioURL(asset->url) || node->type().contains(QLatin1String("audio")));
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
  for (VQThumbnailCtrl *cell : tiles()) cell->view()->setFixedSize(tileSize());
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
    if (slots_[i]) slots_[i]->view()->move(tilePosition(int(i)));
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
    slots_[size_t(i)] = makeCell(i);
    made = true;
  };
  for (int i = 0; i < std::min<int>(kFirstTiles, int(slots_.size())); ++i) make(i);
  for (int i = from; i < to; ++i) make(i);
  if (made) emit picturesPendingChanged(pending_);
}

VQThumbnailCtrl *VQAssetGridStandIn::makeCell(int index) {
  VQThumbnailCtrl *cell = nullptr;
  if (!reusable_.empty()) {
    cell = reusable_.back();
    reusable_.pop_back();
    cell->prepareForReuse();
  } else {
    cell = new VQThumbnailCtrl(view_->widget());
    cell->setParent(this);
    cell->setObjectName(QString::fromLatin1(VQThumbnailCtrl::kIdentifier));
    cell->setDelegate(this);
    connect(cell->view(), &VQThumbnailView::clicked, this,
            [this, cell](Qt::KeyboardModifiers modifiers) { tileClicked(cell, modifiers); });
  }
  cell->view()->setFixedSize(tileSize());
  QObject *previous = cell->representedObject();
  cell->setRepresentedObject(VQThumbnailInfo::infoWithNode(shown_[index], cell));
  delete previous;
  cell->setSelected(selected_.contains(shown_[index]));
  cell->view()->move(tilePosition(index));
  cell->viewWillAppear();
  requestPicture(cell);
  return cell;
}

QList<VQThumbnailCtrl *> VQAssetGridStandIn::tiles() const {
  QList<VQThumbnailCtrl *> made;
  for (VQThumbnailCtrl *tile : slots_)
    if (tile) made << tile;
  return made;
}

QList<VQStoryNodePtr> VQAssetGridStandIn::selectedNodes() const {
  QList<VQStoryNodePtr> result;
  for (const VQStoryNodePtr &node : shown_)
    if (selected_.contains(node)) result << node;
  return result;
}

void VQAssetGridStandIn::tileClicked(VQThumbnailCtrl *clicked, Qt::KeyboardModifiers modifiers) {
  const VQStoryNodePtr node = clicked->node();
  if (!node) return;
  const bool extend = modifiers & (Qt::ControlModifier | Qt::ShiftModifier);
  if (!extend) selected_.clear();
  if (extend && selected_.contains(node)) selected_.remove(node);
  else selected_.insert(node);
  for (VQThumbnailCtrl *cell : tiles()) cell->setSelected(selected_.contains(cell->node()));
  emit selectionChanged(selectedNodes());
}

void VQAssetGridStandIn::refresh() {
  if (!view_) return;
  clearCache();
  ++generation_;
  // Cells go back to the pool; the next layout configures them again.
  for (VQThumbnailCtrl *cell : slots_)
    if (cell) {
      cell->view()->hide();
      reusable_.push_back(cell);
    }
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
  for (VQThumbnailCtrl *cell : tiles())
    if (cell->node() == node && cell->isSelected()) requestPicture(cell);
}

void VQAssetGridStandIn::requestPicture(VQThumbnailCtrl *cell) {
  const VQStoryNodePtr node = cell->node();
  if (!node) return;
  if (!node->isLeafNode() && (node->isGroup() || node->isMediaContainer() || node->isArc())) {
    // Containers show their icon.
    const QImage icon = node->icon().toImage(QSize(42, 42));
    if (auto *info = qobject_cast<VQThumbnailInfo *>(cell->representedObject())) info->image = icon;
    cell->udpateThumbnail(icon);
    return;
  }
  const std::shared_ptr<VQAsset> asset = node->asset();
  if (!asset || VQAssetCellStatus(asset) != 0 || !node->isLeafNode()) return;
  const auto s = story();
  const std::shared_ptr<VQLibrary> library = s ? s->library() : nullptr;
  const QSize size = tileSize() - QSize(8, 24);
  const bool sound = isSound(node);
  const double scrub = node->scrubTime();
  ++pending_;
  QPointer<VQThumbnailCtrl> target(cell);
  QPointer<QObject> info(cell->representedObject());
  QPointer<VQAssetGridStandIn> self(this);
  const quint64 generation = generation_;
  // Only QImage is made off the main thread; the tile takes it there, if it
  // still exists and belongs to the set it was asked for.
  thumbnailQueue().addOperation([asset, library, size, sound, scrub, target, info, self, generation] {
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
    VQOperationQueue::mainQueue().addOperation([image, target, info, self, generation] {
      if (!self || self->generation_ != generation) return;
      if (auto *i = qobject_cast<VQThumbnailInfo *>(info.data())) i->image = image;
      if (target && target->representedObject() == info) target->udpateThumbnail(image);
      self->pending_ = std::max(0, self->pending_ - 1);
      emit self->picturesPendingChanged(self->pending_);
    });
  });
}

// --- edits the cells ask for

void VQSubmitAssetChanges(VQDocumentProtocol *doc, const QList<std::shared_ptr<VQObject>> &changed,
                          const QString &title, QObject *sender) {
  if (!doc || changed.isEmpty()) return;
  QVariantList list;
  for (const auto &object : changed) list << VQVariantFromObject(object);
  doc->updateAssets({{QStringLiteral("AssetList"), list},
                     {QStringLiteral("title"), title},
                     {QStringLiteral("sender"), QVariant::fromValue(sender)},
                     {QStringLiteral("updateType"), QStringLiteral("clickEvent")},
                     {QStringLiteral("updateMedia"), true}});
}

void VQAssetGridStandIn::expandNode(const VQStoryNodePtr &node) {
  if (node && !node->isLeafNode()) emit nodeActivated(node);
}

void VQAssetGridStandIn::openFile(const VQStoryNodePtr &node) { VQOpenAssetFile(node, view_); }

bool VQAssetGridStandIn::renameNode(const VQStoryNodePtr &node, const QString &newName) {
  const auto s = story();
  if (!node || !s || !s->library()) return false;
  // Names are the components of node paths: blank or repeated names under
  // one parent would make nodes no path can find.
  if (newName.trimmed().isEmpty()) return false;
  if (const VQStoryNodePtr parent = node->parent()) {
    for (const VQStoryNodePtr &sibling : parent->children())
      if (sibling != node && sibling->name() == newName) {
        qWarning("warning: a node named \"%s\" already exists under \"%s\"", qPrintable(newName),
                 qPrintable(parent->name()));
        return false;
      }
  }
  const QString title = tr("Rename %1 to %2").arg(node->name(), newName);
  VQSubmitAssetChanges(docDelegate(), s->library()->modifyNode(node, QStringLiteral("name"), newName), title, view_);
  return true;
}

void VQAssetGridStandIn::trimNode(const VQStoryNodePtr &node, double in, double out) {
  const auto s = story();
  if (!node || !s || !s->library() || !std::isfinite(in) || !std::isfinite(out)) return;
  const std::shared_ptr<VQLibrary> library = s->library();
  library->modifyNode(node, QStringLiteral("start"), QString::asprintf("%f", in));
  // The second edit builds on the first: its asset carries both times.
  const auto changed = library->modifyNode(node, QStringLiteral("end"), QString::asprintf("%f", out));
  VQSubmitAssetChanges(docDelegate(), changed, QStringLiteral("Trim Asset %1: %2 - %3")
                              .arg(node->name(), QString::asprintf("%g", in), QString::asprintf("%g", out)),
                       view_);
}

QImage VQAssetGridStandIn::updateNode(const VQStoryNodePtr &node, double scrubTime) {
  const auto s = story();
  if (!node || !s || !s->library() || !std::isfinite(scrubTime)) return {};
  const std::shared_ptr<VQLibrary> library = s->library();
  const QString time = QString::asprintf("%f", scrubTime);
  const auto changed = library->modifyNode(node, QStringLiteral("scrub-time"), time);
  VQSubmitAssetChanges(docDelegate(), changed, QStringLiteral("Scrub Asset %1: %2").arg(node->name(), time), view_);
  return VQAssetLoader::loader().thumbnailForAsset(node->asset(), scrubTime, library, tileSize() - QSize(8, 24));
}
