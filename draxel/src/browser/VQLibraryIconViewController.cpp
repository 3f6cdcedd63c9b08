/*
 * Fills the icon grid with tiles for the visible nodes, has their pictures drawn in the background
 * and passes selections and edits on. refresh() reloads the view, which gets its tiles from
 * numberOfItems and itemForIndex; both read the same cached list from visibleNodesForNode. A tile
 * without a ready picture queues a job, whose result returns through the main queue to the tile
 * and to pictureDone. Edits go to the library first and then, as a list of changed objects,
 * through updateAssets to the document. The setters for root, filters, flattening and tags only
 * store values, so refresh() has to follow before the grid shows them.
 */
#include "browser/VQLibraryIconViewController.h"

#include "browser/VQAssetFileOpening.h"
#include "library/VQAssetLoader.h"
#include "browser/VQThumbnailManager.h"
#include "kit/VQDocumentRegistry.h"
#include "kit/VQOperationQueue.h"
#include "kit/VQPresenter.h"
#include "library/VQAsset.h"
#include "library/VQLibrary.h"
#include "library/VQMediaExtensions.h"
#include "story/VQStory.h"

#include "vqbase/vq_graph.h"

#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {
// Shared by both directions: reportSelection and expandNode hand this key to the document, and
// restoreState looks up the same key in the story's settings.
const QString kSelectedAsset = QStringLiteral("selected.asset");

// An asset with video is not a sound, even if its address or type says audio; neither is a null
// asset.
bool isSound(const std::shared_ptr<VQAsset> &asset) {
  return asset && !asset->hasVideo() && (VQIsAudioURL(asset->url) || asset->type.contains(QLatin1String("audio")));
}

// A sound's picture is its waveform; anything else the loader draws.
QImage defaultThumbnail(const std::shared_ptr<VQAsset> &asset, double time, const std::shared_ptr<VQLibrary> &library,
                        QSize size) {
  if (!asset) return {};
  if (isSound(asset)) {
    const auto context = VQObject::newWithObject(zi_context::create(library ? library->base() : nullptr, 0, nullptr));
    const QImage waveform = VQThumbnailManager::sharedInstance().thumbnailForPin(
        asset->pinObj(), context,
        {{VQThumbnailManagerOptionAudio, true},
         {VQThumbnailManagerOptionWidth, size.width()},
         {VQThumbnailManagerOptionHeight, size.height()},
         {VQThumbnailManagerOptionsTimerange, asset->duration},
         {VQThumbnailManagerOptionWaveformColor, QColor(0x3f, 0xae, 0x6a)},
         {VQThumbnailManagerOptionWaveformBackgroundColor, QColor(Qt::black)}});
    // A null waveform falls through, so the sound still gets whatever picture the loader can make.
    if (!waveform.isNull()) return waveform;
  }
  // A NaN or infinite time is drawn as time 0.
  return VQAssetLoader::loader().thumbnailForAsset(asset, std::isfinite(time) ? time : 0, library, size);
}

// Dereferences the node at once, so callers must have ruled out null.
bool isMediaLeaf(const VQStoryNodePtr &node) {
  return node->isLeafNode() && !node->isArc() && !node->isText() && !node->isTransition();
}
} // namespace

VQLibraryIconViewController::VQLibraryIconViewController(const std::shared_ptr<VQStory> &story, QObject *parent)
    : QObject(parent), story_(story) {}

// The view and its tiles may outlive the controller, so both have to drop their delegate pointers
// to it here.
VQLibraryIconViewController::~VQLibraryIconViewController() {
  if (dropTimer_) timers_->cancel(*dropTimer_);
  if (view_) {
    view_->setDelegate(nullptr);
    for (VQThumbnailCtrl *tile : view_->allItems()) tile->setDelegate(nullptr);
  }
}

VQOperationQueue &VQLibraryIconViewController::thumbnailQueue() {
  // Created on first use and never deleted, so no teardown at exit can pull the queue from under a
  // running job. Being static, its six slots are shared by the controllers.
  static VQOperationQueue *const queue = new VQOperationQueue(QStringLiteral("Library Thumbnails"), 6);
  return *queue;
}

// --- fields

VQStoryNodePtr VQLibraryIconViewController::viewRoot() const {
  // fieldsLock_ guards the root and the two filters. The getters return copies, so the lock is not
  // held while a caller works with the value.
  std::lock_guard hold(fieldsLock_);
  return viewRoot_;
}
void VQLibraryIconViewController::setViewRoot(const VQStoryNodePtr &node) {
  std::lock_guard hold(fieldsLock_);
  viewRoot_ = node;
}
QString VQLibraryIconViewController::searchFilter() const {
  std::lock_guard hold(fieldsLock_);
  return searchFilter_;
}
void VQLibraryIconViewController::setSearchFilter(const QString &text) {
  std::lock_guard hold(fieldsLock_);
  searchFilter_ = text;
}
QStringList VQLibraryIconViewController::typeFilter() const {
  std::lock_guard hold(fieldsLock_);
  return typeFilter_;
}
void VQLibraryIconViewController::setTypeFilter(const QStringList &types) {
  std::lock_guard hold(fieldsLock_);
  typeFilter_ = types;
}

void VQLibraryIconViewController::setThumbnailer(Thumbnailer thumbnailer) {
  std::lock_guard hold(thumbnailerLock_);
  thumbnailer_ = std::move(thumbnailer);
}

// Returns a copy: a queued job keeps the function it was made with even if setThumbnailer replaces
// it, and drawing runs without the lock held.
VQLibraryIconViewController::Thumbnailer VQLibraryIconViewController::thumbnailer() const {
  std::lock_guard hold(thumbnailerLock_);
  return thumbnailer_ ? thumbnailer_ : Thumbnailer(defaultThumbnail);
}

std::shared_ptr<VQLibrary> VQLibraryIconViewController::library() const {
  const auto s = story();
  return s ? s->library() : nullptr;
}

// --- view and scale

void VQLibraryIconViewController::setView(VQCollectionView *view) {
  view_ = view;
  if (!view) return;
  view->setDelegate(this);
  view->registerClass(QString::fromLatin1(kTileIdentifier), [this](QWidget *parent) {
    auto *tile = new VQThumbnailCtrl(parent);
    tile->setDelegate(this);
    return tile;
  });
  // -1 marks that no scale has been set yet. Scale 0 gives tiles of 100 by 76.25.
  if (thumbnailSize_ == -1.0) setThumbnailScale(0);
}

// Rounds the layout's size to whole pixels: 100 by 76.25 becomes 100 by 76. Picture requests then
// take off 8 by 24, which leaves 92 by 52. Without a view the answer is the size for scale 0.
QSize VQLibraryIconViewController::tileSize() const {
  const QSizeF size = view_ ? view_->collectionViewLayout().itemSize() : QSizeF(100, 76.25);
  return QSize(int(std::lround(size.width())), int(std::lround(size.height())));
}

bool VQLibraryIconViewController::setThumbnailScale(double scale) {
  if (!std::isfinite(scale) || scale == thumbnailSize_) return false;
  thumbnailSize_ = scale;
  // Scale 50 gives a width of 200 and a height of 132.5. Scale -60 would give -20, so the width is
  // held at 1 and the layout never gets an empty or negative size.
  const double width = std::clamp(2 * scale + 100, 1.0, 4000.0);
  if (view_) {
    view_->collectionViewLayout().setItemSize(QSizeF(width, 0.5625 * width + 20));
    view_->invalidateLayout();
  }
  return true;
}

// --- visible nodes

void VQLibraryIconViewController::clearCache() {
  cachedNode_.reset();
  cachedResults_.clear();
}

// Computes the list afresh and leaves the cache alone. With tag filtering off, or the story gone,
// the tag list passed on is empty.
QList<VQStoryNodePtr> VQLibraryIconViewController::filteredChildrenOfNode(const VQStoryNodePtr &node) const {
  if (!node) return {};
  const auto s = story();
  const QList<VQTagNodePtr> tags = tagFiltering_ && s ? s->activeTags() : QList<VQTagNodePtr>();
  return node->filteredChildrenWithTags(tags, searchFilter(), typeFilter(), flattened_);
}

// Remembers the result for one node only; asking about another node replaces it. A leaf stands for
// itself, so a leaf as root gives a grid of one tile. An empty result does not count as cached and
// is computed again at the next call.
QList<VQStoryNodePtr> VQLibraryIconViewController::visibleNodesForNode(const VQStoryNodePtr &node) {
  if (!node) return {};
  if (node->isLeafNode()) return {node};
  if (node == cachedNode_ && !cachedResults_.isEmpty()) return cachedResults_;
  cachedNode_ = node;
  cachedResults_ = filteredChildrenOfNode(node);
  return cachedResults_;
}

void VQLibraryIconViewController::refresh() {
  if (!view_) return;
  // The old pictures must be collected before the reload, since reused tiles are given new infos
  // and lose them.
  previousPictures_.clear();
  for (VQThumbnailCtrl *tile : itemCache_)
    if (const VQStoryNodePtr node = tile->node(); node && !tile->view()->image.isNull())
      previousPictures_.insert(node->nodeId(), tile->view()->image);
  clearCache();
  // Count and generation change before the reload, so that pictures requested during it belong to
  // the new round, while late results of the old round no longer match in pictureDone.
  pending_ = 0;
  ++generation_;
  view_->reloadData();
  restoreState();
  emit picturesPendingChanged(pending_);
}

void VQLibraryIconViewController::clearMediaPlayers() {
  // The tiles belong to the view and go with it.
  if (!view_) return;
  for (VQThumbnailCtrl *tile : itemCache_) tile->clearMediaPlayer();
}

QList<VQThumbnailCtrl *> VQLibraryIconViewController::tiles() const {
  return view_ ? view_->visibleItems() : QList<VQThumbnailCtrl *>();
}

// --- tiles and pictures

int VQLibraryIconViewController::numberOfItems(VQCollectionView *) { return int(visibleNodesForNode(viewRoot()).size()); }

// Dresses a new or reused tile. An index outside the visible list leaves the tile's info as it is,
// but still sets its selection state.
VQThumbnailCtrl *VQLibraryIconViewController::itemForIndex(VQCollectionView *view, int item) {
  VQThumbnailCtrl *tile = view->makeItem(QString::fromLatin1(kTileIdentifier), item);
  const QList<VQStoryNodePtr> visible = visibleNodesForNode(viewRoot());
  if (item >= 0 && item < visible.size()) {
    const VQStoryNodePtr node = visible[item];
    QObject *previous = tile->representedObject();
    auto *info = VQThumbnailInfo::infoWithNode(node, tile);
    // Every tile gets its node's info: a pooled tile must never go on
    // showing the node it showed before. Only fully read media get pictures.
    const std::shared_ptr<VQAsset> asset = node->asset();
    if (!node->path().isEmpty() && (!asset || asset->status == 0)) _thumbnailInfoForNode(node, tile, info);
    // What has no media of its own (containers, arcs, titles) shows its kind's icon.
    else if (!isMediaLeaf(node)) info->image = node->icon().toImage(QSize(42, 42));
    // A reused tile comes through here again, so it is added only once. refresh() and
    // clearMediaPlayers() walk this list.
    if (std::find(itemCache_.begin(), itemCache_.end(), tile) == itemCache_.end()) itemCache_.push_back(tile);
    tile->setRepresentedObject(info);
    // Deleted only after the tile points to the new info, so the tile never refers to a freed
    // object. Deleting it also clears the guarded pointer in jobs still running for the old info,
    // and their pictures are dropped.
    if (previous != info) delete previous;
  }
  tile->setSelected(view->selectionIndexes().contains(item));
  tile->viewWillAppear();
  return tile;
}

void VQLibraryIconViewController::_thumbnailInfoForNode(const VQStoryNodePtr &node, VQThumbnailCtrl *tile,
                                                        VQThumbnailInfo *info) {
  // Nodes that are not media leaves keep this icon and return before any job is made; for media
  // leaves it is replaced by the cached picture, or by null if there is none.
  QImage image = node->icon().toImage(QSize(42, 42));
  const std::shared_ptr<VQAsset> asset = node->asset();
  const std::shared_ptr<VQLibrary> library = this->library();
  const QSize size = tileSize() - QSize(8, 24);
  // A sound's picture is its waveform, which the loader's cache never holds.
  if (isMediaLeaf(node))
    image = isSound(asset) ? QImage()
                           : VQAssetLoader::loader().cachedThumbnailForAsset(asset, node->scrubTime(), library, size);
  info->image = image.isNull() ? previousPictures_.value(node->nodeId()) : image;
  if (!image.isNull() || !asset) return;
  ++pending_;
  // The job may finish after the tile, the info or the controller is gone. These guarded pointers
  // turn null then, and they are looked at only in the step on the main queue.
  QPointer<VQThumbnailCtrl> target(tile);
  QPointer<QObject> made(info);
  QPointer<VQLibraryIconViewController> self(this);
  const double time = node->scrubTime();
  const Thumbnailer draw = thumbnailer();
  const quint64 generation = generation_;
  auto job = VQOperation::create([asset, library, size, time, draw, target, made, self, generation] {
    const QImage picture = draw(asset, time, library, size);
    VQOperationQueue::mainQueue().addOperation([picture, target, made, self, generation] {
      // A tile that meanwhile shows another info keeps what it shows.
      if (target && made && target->representedObject() == made && !picture.isNull()) target->udpateThumbnail(picture);
      // Called even when the picture is null or the tile has moved on; otherwise pendingPictures()
      // would never get back to 0.
      if (self) self->pictureDone(generation);
    });
  });
  // Waveforms go to their own wide queue, not behind every still's picture.
  if (isSound(asset)) VQThumbnailManager::sharedInstance().addWaveformOperation(job);
  else thumbnailQueue().addOperation(job);
}

void VQLibraryIconViewController::pictureDone(quint64 generation) {
  // Pictures asked for before the last refresh were no longer counted.
  if (generation != generation_) return;
  pending_ = std::max(0, pending_ - 1);
  emit picturesPendingChanged(pending_);
}

// Draws on the calling thread and returns when the picture is done, unlike the queued requests of
// the tiles.
QImage VQLibraryIconViewController::thumbnailImageForNode(const VQStoryNodePtr &node, double time) {
  if (!node) return {};
  return thumbnailer()(node->asset(), time, library(), tileSize() - QSize(8, 24));
}

// These jobs are not counted in pendingPictures() and leave the current picture in place until the
// new one arrives.
void VQLibraryIconViewController::refreshNode(const VQStoryNodePtr &node) {
  if (!view_ || !node) return;
  for (int item : view_->selectionIndexes()) {
    VQThumbnailCtrl *tile = view_->itemAtIndex(item);
    if (!tile || tile->node() != node) continue;
    QPointer<VQThumbnailCtrl> target(tile);
    const std::shared_ptr<VQAsset> asset = node->asset();
    const std::shared_ptr<VQLibrary> library = this->library();
    const QSize size = tileSize() - QSize(8, 24);
    const double time = node->scrubTime();
    const Thumbnailer draw = thumbnailer();
    // Held weakly so that a waiting job does not keep a removed node alive.
    const std::weak_ptr<VQStoryNode> shown = node;
    thumbnailQueue().addOperation([asset, library, size, time, draw, target, shown] {
      const QImage picture = draw(asset, time, library, size);
      VQOperationQueue::mainQueue().addOperation([picture, target, shown] {
        // Only while the tile still shows that node.
        const VQStoryNodePtr node = shown.lock();
        if (target && node && target->node() == node && !picture.isNull()) target->udpateThumbnail(picture);
      });
    });
  }
}

// --- selection

QSet<int> VQLibraryIconViewController::shouldChangeHighlight(VQCollectionView *, const QSet<int> &items,
                                                             bool forSelection) {
  // A deselection that comes before the new selection then updates previousSelection_ without
  // reporting, so the document is not told of the state in between. The next select or deselect
  // callback clears the flag.
  if (forSelection && !items.isEmpty()) addingToSelection_ = true;
  return items;
}

void VQLibraryIconViewController::reportSelection() {
  if (!view_) return;
  selectionUnreported_ = false;
  // The set has no order, so indexes are sorted to report nodes in grid order: {7, 2} is sent as
  // 2, 7. Indexes past the end of the visible list are left out.
  QList<int> items(view_->selectionIndexes().cbegin(), view_->selectionIndexes().cend());
  std::sort(items.begin(), items.end());
  const QList<VQStoryNodePtr> visible = visibleNodesForNode(viewRoot());
  QList<VQStoryNodePtr> nodes;
  for (int item : items)
    if (item < visible.size()) nodes << visible[item];
  if (docDelegate_) docDelegate_->selectNodes(nodes, view_, false, kSelectedAsset);
}

void VQLibraryIconViewController::didDeselectItems(VQCollectionView *view, const QSet<int> &) {
  if (view->selectionIndexes() != previousSelection_) {
    previousSelection_ = view->selectionIndexes();
    if (!addingToSelection_) reportSelection();
  }
  addingToSelection_ = false;
}

void VQLibraryIconViewController::didSelectItems(VQCollectionView *view, const QSet<int> &items) {
  if (items != previousSelection_) {
    previousSelection_ = view->selectionIndexes();
    reportSelection();
  }
  addingToSelection_ = false;
}

// Clicking a tile that is already selected changes no selection, so this is where a restored
// selection gets reported, once.
void VQLibraryIconViewController::didClickSelectedItem(VQCollectionView *, int) {
  if (selectionUnreported_) reportSelection();
}

// Selects the tile of the node stored in the story's settings, if that node is visible under the
// current root and filters.
void VQLibraryIconViewController::restoreState() {
  const auto s = story();
  if (!view_ || !s) return;
  const VQStoryNodePtr selected = s->uiSettings().value(kSelectedAsset).value<VQStoryNodePtr>();
  const qsizetype i = selected ? visibleNodesForNode(viewRoot()).indexOf(selected) : -1;
  if (i < 0) {
    previousSelection_.clear();
    return;
  }
  const QSet<int> wanted{int(i)};
  if (wanted != view_->selectionIndexes()) {
    // Set before the view is changed: if the view calls didSelectItems in response, the sets are
    // equal and nothing is reported. The flag below leaves the report to the first click.
    previousSelection_ = wanted;
    view_->setSelectionIndexes(wanted);
    selectionUnreported_ = true;
  }
}

void VQLibraryIconViewController::insertText(const QString &text) {
  if (text == QLatin1String(" ") && togglePlayback) togglePlayback(this);
}

// --- edits

VQDocumentProtocol *VQLibraryIconViewController::windowDocument() const {
  // The document registered for the view comes first; docDelegate_ serves when there is no view or
  // none is registered.
  if (view_)
    if (auto *doc = VQDocumentRegistry::documentFor<VQDocumentProtocol>(view_)) return doc;
  return docDelegate_;
}

void VQLibraryIconViewController::updateAssets(const QList<std::shared_ptr<VQObject>> &changed, const QString &title,
                                               QObject *view, bool redraw) {
  VQDocumentProtocol *doc = windowDocument();
  // Callers pass the library's result straight in, so an edit that changed nothing sends nothing
  // to the document.
  if (!doc || changed.isEmpty()) return;
  QVariantList list;
  for (const auto &object : changed) list << VQVariantFromObject(object);
  doc->updateAssets({{QStringLiteral("AssetList"), list},
                     {QStringLiteral("title"), title},
                     {QStringLiteral("sender"), QVariant::fromValue(view)},
                     {QStringLiteral("redraw"), redraw},
                     {QStringLiteral("updateType"), QStringLiteral("clickEvent")},
                     {QStringLiteral("updateMedia"), true}});
}

bool VQLibraryIconViewController::renameNode(const VQStoryNodePtr &node, const QString &newName) {
  const std::shared_ptr<VQLibrary> library = this->library();
  if (!node || !library) return false;
  // Names are the components of node paths: a blank name finds nothing.
  if (newName.trimmed().isEmpty() || !VQLibrary::nameIsUnique(newName, node->parent(), true)) return false;
  // Built before the edit, while node->name() still gives the old name. Passing both names in one
  // arg() call keeps a "%2" inside the first from being taken for a placeholder.
  const QString title = QStringLiteral("Rename %1 to %2").arg(node->name(), newName);
  updateAssets(library->modifyNode(node, QStringLiteral("name"), newName), title, view_, false);
  return true;
}

void VQLibraryIconViewController::trimNode(const VQStoryNodePtr &node, double in, double out) {
  const std::shared_ptr<VQLibrary> library = this->library();
  if (!node || !library || !std::isfinite(in) || !std::isfinite(out)) return;
  // %g keeps six significant digits, so 12.3456789 reads 12.3457 in the title; the library gets
  // the full values.
  const QString title = QStringLiteral("Trim Asset %1: %2 - %3")
                            .arg(node->name(), QString::asprintf("%g", in), QString::asprintf("%g", out));
  updateAssets(library->trimNode(node, in, out), title, view_, false);
}

QImage VQLibraryIconViewController::updateNode(const VQStoryNodePtr &node, double scrubTime) {
  const std::shared_ptr<VQLibrary> library = this->library();
  if (!node || !library || !std::isfinite(scrubTime)) return {};
  // This text is also the stored value, so the scrub time is kept to six decimals: 1.5 is stored
  // as "1.500000". The returned picture is drawn at the unrounded time.
  const QString time = QString::asprintf("%f", scrubTime);
  const QString title = QStringLiteral("Scrub Asset %1: %2").arg(node->name(), time);
  updateAssets(library->modifyNode(node, QStringLiteral("scrub-time"), time), title, view_, false);
  return thumbnailImageForNode(node, scrubTime);
}

void VQLibraryIconViewController::openFile(const VQStoryNodePtr &node) { VQOpenAssetFile(node, view_); }

// Uses the same call as reportSelection, but with the third argument true instead of false. The
// hover timer opens containers through here as well.
void VQLibraryIconViewController::expandNode(const VQStoryNodePtr &node) {
  if (node && docDelegate_) docDelegate_->selectNodes({node}, view_, true, kSelectedAsset);
}
