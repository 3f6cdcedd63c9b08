// Drags out of the icon grid and drops onto it: tiles leave as keys into the
// drag stash; files are imported under a node, tiles moved or copied, tags
// applied to the tile they land on; a container opens when a drag rests on
// it.

#include "browser/VQLibraryIconViewController.h"

#include "kit/VQDocumentRegistry.h"
#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "library/VQAsset.h"
#include "library/VQDragDropStash.h"
#include "library/VQLibrary.h"
#include "library/VQTagNode.h"

namespace {
const QString kIconDropUriList = QStringLiteral("text/uri-list");
// pasteboardWriterForItem stores the node under this key and draggedNodes reads it back, so both
// must use the same one.
const QString kStoryNode = QStringLiteral("VQStoryNode");

// A node without an asset does not count as partly read, so containers pass this test.
bool partlyRead(const VQStoryNodePtr &node) {
  const std::shared_ptr<VQAsset> asset = node->asset();
  return asset && asset->status != 0;
}

Qt::DropAction byModifier(const VQDragInfo &info) {
  return (info.modifiers & VQModifierOption) ? Qt::CopyAction : Qt::MoveAction;
}

// Entries that hold no node are skipped, so the result may be shorter than the drag, or empty.
QList<VQStoryNodePtr> draggedNodes(const VQDragInfo &info) {
  QList<VQStoryNodePtr> nodes;
  for (const QVariant &entry : VQDragDropStash::stash().entries(info, VQAssetRefType))
    if (const auto node = entry.toMap().value(kStoryNode).value<VQStoryNodePtr>()) nodes << node;
  return nodes;
}
} // namespace

// Drops work even when no root has been set: they then go to the library's root node.
VQStoryNodePtr VQLibraryIconViewController::dropRoot() const {
  if (const VQStoryNodePtr root = viewRoot()) return root;
  const std::shared_ptr<VQLibrary> library = this->library();
  return library ? library->rootNode() : nullptr;
}

// --- dragging tiles out

bool VQLibraryIconViewController::canDragItems(VQCollectionView *, const QSet<int> &items) {
  // One locked, partly read or media container node refuses the whole drag. Indexes without a node
  // are ignored here; pasteboardWriterForItem turns them down one by one.
  const QList<VQStoryNodePtr> visible = visibleNodesForNode(viewRoot());
  for (int item : items) {
    const VQStoryNodePtr node = visible.value(item);
    if (node && (node->isLocked() || partlyRead(node) || node->isMediaContainer())) return false;
  }
  return true;
}

std::optional<QString> VQLibraryIconViewController::pasteboardWriterForItem(VQCollectionView *view, int item) {
  const VQStoryNodePtr node = visibleNodesForNode(viewRoot()).value(item);
  // Checked before the stash is touched, so a refused tile leaves no entry behind.
  if (!node || node->isRoot() || node->isMediaContainer() || node->isLocked() || partlyRead(node)) return std::nullopt;
  const QString key = VQDragDropStash::stash().add(QVariantMap{{kStoryNode, QVariant::fromValue(node)},
                                                               {QStringLiteral("VQAsset"), QVariant::fromValue(node->asset())},
                                                               {QStringLiteral("indexPath"), item}});
  VQNotificationCenter::defaultCenter().post(VQStoryUpdatedNotification, windowDocument(),
                                             {{QStringLiteral("sender"), QVariant::fromValue<QObject *>(view)}});
  return key;
}

// --- drops

void VQLibraryIconViewController::setDropCounters(double value) {
  for (VQThumbnailCtrl *tile : tiles()) {
    tile->view()->dropCounter = value;
    tile->view()->update();
  }
}

// Ends a hover completely: with dropItem_ cleared, coming back to the same container starts the
// full delay again.
void VQLibraryIconViewController::cancelHover() {
  if (dropTimer_) timers_->cancel(*dropTimer_);
  dropTimer_.reset();
  dropItem_.reset();
  setDropCounters(0);
}

// The timer is left running. When it fires it finds no drag location and opens nothing.
void VQLibraryIconViewController::draggingExited(VQCollectionView *) { dragLocation_.reset(); }

Qt::DropAction VQLibraryIconViewController::validateDrop(VQCollectionView *view, const VQDragInfo &info, int &item,
                                                         VQDropOperation &operation) {
  dragLocation_ = info.location;
  const QList<VQStoryNodePtr> visible = visibleNodesForNode(dropRoot());
  const int count = view->numberOfItems();
  // With five tiles, last is 4: item 9 is treated as 4 and item -1 as 0. An empty grid counts as
  // one tile, so i is 0 and never negative.
  const int c = std::max(count, 1), last = c - 1;
  const int i = std::min(std::max(item, 0), last);
  VQThumbnailCtrl *tile = view->itemAtIndex(i);
  VQThumbnailView *itemView = tile ? tile->view() : nullptr;
  const VQStoryNodePtr node = visible.value(i);

  const VQStoryNodePtr parent = node ? node->parent() : nullptr;
  if (parent && parent->isMediaContainer() && !info.fileUrls().isEmpty()) {
    // Files dropped among a media folder's contents go to its end.
    item = c;
    operation = VQDropOperation::Before;
    view->scrollToItem(last);
    return Qt::CopyAction;
  }
  if (operation == VQDropOperation::Before) {
    cancelHover();
    return byModifier(info);
  }
  // Must come before the test for the last tile: that one changes the operation to Before, and
  // acceptDrop applies tags only for On.
  if (info.hasFormat(VQTagRefType)) return Qt::LinkAction;
  if (i == last) {
    operation = VQDropOperation::Before;
    return Qt::CopyAction;
  }
  // A leaf cannot hold other nodes, so the drop becomes one in the gap before it.
  if (!node || node->isLeafNode()) {
    if (node) operation = VQDropOperation::Before;
    cancelHover();
    return byModifier(info);
  }
  // A container: nothing may go into itself or its own descendants.
  if (info.hasFormat(VQAssetRefType))
    for (const VQStoryNodePtr &dragged : draggedNodes(info))
      if (!node->validParentOf(dragged)) {
        operation = VQDropOperation::Before;
        break;
      }
  // The left quarter of a tile is the gap before it.
  if (const auto frame = view->collectionViewLayout().layoutAttributesForItem(i)) {
    const QRectF f = frame->frame;
    // For a tile at x 200 that is 100 wide, x 220 means the gap before it and x 240 means the
    // container itself.
    if (QRectF(f.x(), f.y(), f.width() / 4, f.height()).contains(info.location)) {
      operation = VQDropOperation::Before;
      if (itemView) {
        itemView->dropCounter = 0;
        itemView->update();
      }
    }
  }
  if (operation == VQDropOperation::Before) {
    cancelHover();
    return byModifier(info);
  }
  // Entering another container restarts the delay and clears the counters. While the drag stays on
  // the same one, each call only raises that tile's counter, and the timer runs on.
  if (dropItem() != node) {
    dropItem_ = node;
    if (dropTimer_) timers_->cancel(*dropTimer_);
    QPointer<VQThumbnailView> hovered(itemView);
    QPointer<VQLibraryIconViewController> self(this);
    dropTimer_ = timers_->startOneShot(kHoverExpandDelay, [self, hovered] {
      if (self) self->timerDoneExpandNode(hovered);
    });
    setDropCounters(0);
  } else if (itemView) {
    itemView->dropCounter += 1;
    itemView->update();
  }
  return byModifier(info);
}

void VQLibraryIconViewController::timerDoneExpandNode(VQThumbnailView *itemView) {
  // The timer has fired, so its id is dropped first and no later call tries to cancel it.
  dropTimer_.reset();
  const VQStoryNodePtr node = dropItem();
  if (itemView && view_ && dragLocation_) {
    // A widget's geometry is relative to the viewport, while dragLocation_ is in content
    // coordinates. With the content scrolled down by 300, a tile at y 10 has to be compared as y
    // 310.
    const QRectF frame = QRectF(itemView->geometry()).translated(view_->contentPointFromViewport(QPointF(0, 0)));
    if (frame.contains(*dragLocation_) && node) expandNode(node);
  }
  dropItem_.reset();
  if (itemView) {
    itemView->dropCounter = 0;
    itemView->update();
  }
}

bool VQLibraryIconViewController::acceptDrop(VQCollectionView *view, const VQDragInfo &info, int k,
                                             VQDropOperation operation) {
  const std::shared_ptr<VQLibrary> library = this->library();
  const VQStoryNodePtr root = dropRoot();
  const QList<VQStoryNodePtr> visible = visibleNodesForNode(root);
  VQStoryNodePtr target;
  // -1 means no position chosen yet; it becomes the child count below, which appends.
  qint64 index = -1;
  if (operation == VQDropOperation::On) {
    target = visible.value(k);
    if (target) index = target->childCount();
  } else {
    target = root;
    if (k >= 0 && k < view->numberOfItems()) {
      // The grid may hide some children: place before the tile's own child
      // index (a flattened grid reads the visible index below).
      const VQStoryNodePtr before = visible.value(k);
      // With children A, B, C, D and B hidden, a drop before C has k = 1, but C's own index is 2,
      // and 2 is used.
      index = !flattened_ && before && before->parent() == target ? qint64(before->indexInParent()) : k;
    }
    if (index == -1 && target) index = target->childCount();
  }
  const bool option = info.modifiers & VQModifierOption;

  if (operation == VQDropOperation::On && info.hasFormat(VQTagRefType)) {
    // A tag released past the last tile lands on no node.
    if (!target || !library) return false;
    QList<VQTagNodePtr> tags;
    for (const QVariant &entry : VQDragDropStash::stash().entries(info, VQTagRefType))
      if (const auto tag = entry.value<VQTagNodePtr>()) tags << tag;
    const auto assets = library->applyTags(tags, {target}, false);
    // If no asset took the tags, the drop is refused and no undo step is made.
    if (assets.isEmpty()) return false;
    QString title = QStringLiteral("Apply Tags to %1:").arg(target->name());
    for (const VQTagNodePtr &tag : tags) title = QStringLiteral("%1 %2").arg(title, tag->name);
    QList<std::shared_ptr<VQObject>> changed;
    for (const auto &asset : assets) changed << asset;
    updateAssets(changed, title, view, true);
    return true;
  }
  if (flattened_) {
    // In a flattened grid neighbours may have different parents, so the visible index is
    // translated into a parent and a position. Index 3 means right after visible[2], in that
    // tile's parent; index 0 means first in the parent of the first tile.
    if (visible.isEmpty()) {
      index = 0;
    } else if (index <= 0) {
      target = visible[0]->parent();
      index = 0;
    } else {
      // An index beyond the list is cut to its size, so the place after the last visible tile is
      // used.
      const VQStoryNodePtr before = visible[std::min<qsizetype>(index, visible.size()) - 1];
      target = before->parent();
      const qsizetype at = before->indexInParent();
      // If the parent does not list the node, the drop goes to the parent's end.
      index = at == VQStoryNode::kNotFound ? (target ? target->childCount() : 0) : at + 1;
    }
  }
  // Without asset references only files remain. True here says that the document was handed the
  // import, not how it ended.
  if (!info.hasFormat(VQAssetRefType)) {
    VQDocumentProtocol *doc = windowDocument();
    if (!doc || !info.hasFormat(kIconDropUriList)) return false;
    doc->importAssets(info, target, index, view);
    return true;
  }
  QList<VQStoryNodePtr> nodes;
  // A node dropped onto itself is left out; if nothing else was dragged, the drop is refused.
  for (const VQStoryNodePtr &node : draggedNodes(info))
    if (node != target) nodes << node;
  if (nodes.isEmpty() || !library || !target) return false;
  // The option key decides between copy and move here again, matching the action byModifier showed
  // during the drag. No result means the library refused, so nothing is sent to the document.
  const auto changed = library->dragNodes(nodes, target, index, option);
  if (!changed) return false;
  QString title = QStringLiteral("%1 %2 Assets to %3:")
                      .arg(option ? QStringLiteral("Copy") : QStringLiteral("Move"))
                      .arg(nodes.size())
                      .arg(target->name());
  for (const VQStoryNodePtr &node : nodes) title = QStringLiteral("%1 %2").arg(title, node->name());
  updateAssets(*changed, title, view, true);
  return true;
}
