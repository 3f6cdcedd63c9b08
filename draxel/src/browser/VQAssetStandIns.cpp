/*
 * Fills a tree widget with the nodes under a view root, filtered and sorted by name, and reports
 * selections and double clicks as nodes. The view state caches the filtered list, and the widget's
 * row numbers are indexes into it, so rows and cache have to change together. refresh does both,
 * which is why a new filter or root shows only after it runs. Edits go the other way, packed into
 * a single document update.
 */
#include "browser/VQAssetStandIns.h"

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
#include <QHeaderView>
#include <QIcon>
#include <QPixmap>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {
// Empty when the duration is zero, negative or not finite. Without a usable frame rate from the
// asset the timecode counts 30 frames a second.
QString durationText(const VQStoryNodePtr &node) {
  const std::shared_ptr<VQAsset> asset = node->asset();
  const double seconds = node->totalDuration();
  if (!std::isfinite(seconds) || seconds <= 0) return {};
  return VQAdditions::timecodeWithTimeInSeconds(seconds, asset && asset->fps > 0 ? asset->fps : 30);
}

// Containers show their level; a leaf shows its type and falls back to the level when it has none.
QString typeText(const VQStoryNodePtr &node) {
  if (!node->isLeafNode()) return node->level();
  const QString type = node->type();
  return type.isEmpty() ? node->level() : type;
}
} // namespace

// A root set explicitly wins over the library's. The result is null once the story is gone or has
// no library, and nodes() then yields an empty list.
VQStoryNodePtr VQAssetViewState::viewRoot() const {
  if (viewRoot_) return viewRoot_;
  const auto s = story();
  const auto library = s ? s->library() : nullptr;
  return library ? library->rootNode() : nullptr;
}

// The reference points into the cache, so it must not be used after clearCache. The filter setters
// leave the cache alone, and even an empty result is kept until it is cleared.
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

// Call this once per widget, because a second call would connect the signals again and report each
// event twice.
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
    // Clearing and reselecting rows in refresh also fires this signal; the flag keeps listeners
    // from seeing those half-built selections.
    if (!reloading_) emit selectionChanged(selectedNodes());
  });
  connect(view, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
    if (const VQStoryNodePtr node = nodeAtRow(view_->indexOfTopLevelItem(item))) emit nodeActivated(node);
  });
}

VQStoryNodePtr VQAssetListStandIn::nodeAtRow(int row) const {
  // The cast is needed because nodes() may have to fill the cache. Row -1, which Qt returns for an
  // item that is not top level, ends up as null.
  const QList<VQStoryNodePtr> &shown = const_cast<VQAssetListStandIn *>(this)->nodes();
  return row >= 0 && row < shown.size() ? shown[row] : nullptr;
}

QList<VQStoryNodePtr> VQAssetListStandIn::selectedNodes() const {
  QList<VQStoryNodePtr> result;
  if (!view_) return result;
  QList<int> rows;
  for (QTreeWidgetItem *item : view_->selectedItems()) rows << view_->indexOfTopLevelItem(item);
  // Qt does not promise selectedItems in display order, so sorting the rows makes the result
  // follow the list from top to bottom.
  std::sort(rows.begin(), rows.end());
  for (int row : rows)
    if (const VQStoryNodePtr node = nodeAtRow(row)) result << node;
  return result;
}

void VQAssetListStandIn::refresh() {
  if (!view_) return;
  // Has to come before clearCache: the old rows can be turned into nodes only through the old
  // list.
  const QList<VQStoryNodePtr> selected = selectedNodes();
  clearCache();
  reloading_ = true;
  view_->clear();
  QList<QTreeWidgetItem *> items;
  for (const VQStoryNodePtr &node : nodes()) {
    const std::shared_ptr<VQAsset> asset = node->asset();
    const QString size = node->fileSize().toString();
    // An asset whose status is not 0 gets an empty duration cell.
    auto *item = new QTreeWidgetItem(QStringList{node->name(), asset && asset->status != 0 ? QString() : durationText(node),
                                                 typeText(node), size});
    item->setIcon(0, QIcon(QPixmap::fromImage(node->icon().toImage(QSize(16, 16)))));
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    items << item;
  }
  view_->addTopLevelItems(items);
  // Items can be selected only once they belong to the widget. The selection follows the node, not
  // the row: a node moving from row 2 to row 5 stays selected, and one filtered out drops away.
  for (int row = 0; row < items.size(); ++row)
    if (selected.contains(nodes()[row])) items[row]->setSelected(true);
  reloading_ = false;
}

// --- edits the cells ask for

void VQSubmitAssetChanges(VQDocumentProtocol *doc, const QList<std::shared_ptr<VQObject>> &changed,
                          const QString &title, QObject *sender) {
  // With no document or no changes nothing is sent, so no empty edit arises.
  if (!doc || changed.isEmpty()) return;
  QVariantList list;
  for (const auto &object : changed) list << VQVariantFromObject(object);
  doc->updateAssets({{QStringLiteral("AssetList"), list},
                     {QStringLiteral("title"), title},
                     {QStringLiteral("sender"), QVariant::fromValue(sender)},
                     {QStringLiteral("updateType"), QStringLiteral("clickEvent")},
                     {QStringLiteral("updateMedia"), true}});
}
