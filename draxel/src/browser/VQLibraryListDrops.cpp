// The asset list as a drag source (rows stashed under fresh keys) and a drop
// target (library items moved or copied, tags applied, files imported).

#include "browser/VQLibraryListViewController.h"

#include "kit/VQDragInfo.h"
#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "library/VQAsset.h"
#include "library/VQDocumentProtocol.h"
#include "library/VQDragDropStash.h"
#include "library/VQLibrary.h"
#include "library/VQTagNode.h"
#include "story/VQStory.h"

#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

namespace {
const QString kListDropUriList = QStringLiteral("text/uri-list");

// Reads back what pasteboardWriterForItem stored: each entry is a map with the node under
// "VQStoryNode". Entries without a node are skipped, so the result can be shorter than the list of
// keys.
QList<VQStoryNodePtr> stashedNodes(const VQDragInfo &info) {
  QList<VQStoryNodePtr> nodes;
  for (const QVariant &entry : VQDragDropStash::stash().entries(info, VQAssetRefType))
    if (const auto node = entry.toMap().value(QStringLiteral("VQStoryNode")).value<VQStoryNodePtr>()) nodes.append(node);
  return nodes;
}
} // namespace

bool VQLibraryListViewController::canDrag(const VQStoryNodePtr &node) {
  // The root has no parent and cannot be dragged. Media containers and locked nodes stay where
  // they are as well.
  if (!node || !node->parent() || node->isMediaContainer() || node->isLocked()) return false;
  const std::shared_ptr<VQAsset> asset = node->asset();
  // No asset, or the stub of an import that has not finished.
  return asset && asset->status == 0;
}

QString VQLibraryListViewController::pasteboardWriterForItem(const VQStoryNodePtr &node) {
  // An empty key tells mimeData to leave this row out of the drag.
  if (!canDrag(node)) return {};
  // The drag itself carries only the key. The drop looks the node up in the stash again through
  // stashedNodes.
  const QString key = VQDragDropStash::stash().add(QVariantMap{
      {QStringLiteral("VQStoryNode"), QVariant::fromValue(node)},
      {QStringLiteral("VQAsset"), QVariant::fromValue(node->asset())}});
  // Announced once per row. The pane redraws on it, which must wait until
  // Qt is done with the rows it is dragging.
  QPointer<QObject> document = windowDocument();
  // Both pointers are weak, as the window may close before the timer fires. Without a document
  // nothing is posted.
  QPointer<VQOutlineView> outline = view_;
  QTimer::singleShot(0, this, [document, outline] {
    if (!document) return;
    VQNotificationCenter::defaultCenter().post(
        VQStoryUpdatedNotification, document,
        {{QStringLiteral("sender"), QVariant::fromValue<QObject *>(outline)}, {QStringLiteral("redraw"), true}});
  });
  return key;
}

// A drop on empty space has no item. It goes to the root being viewed, or else to the library's
// root. The result is null only when neither exists.
VQStoryNodePtr VQLibraryListViewController::dropTarget(const VQStoryNodePtr &item) const {
  if (item) return item;
  if (viewRoot_) return viewRoot_;
  const auto s = story();
  const auto library = s ? s->library() : nullptr;
  return library ? library->rootNode() : nullptr;
}

// Decides what a drop would do, without doing it. The cases are tried in order: files into a media
// container, then tags, then library items and other files. The proposal starts as DragNone, so
// each early return before an operation is set is a refusal. The item and index it returns may
// differ from those passed in, and dropMimeData hands the returned ones to acceptDrop.
VQLibraryListViewController::DropProposal VQLibraryListViewController::validateDrop(const VQDragInfo &info,
                                                                                    const VQStoryNodePtr &item,
                                                                                    int childIndex) {
  DropProposal proposal{DragNone, item, childIndex};
  VQStoryNodePtr target = dropTarget(item);
  if (!target) return proposal;
  const VQStoryNodePtr parent = target->parent();
  if (parent && parent->isMediaContainer() && info.hasFormat(kListDropUriList) && !info.fileUrls().isEmpty()) {
    // Files land in the media container, in front of its last child.
    if (!target->isMediaContainer()) target = parent;
    // With four children the index is 3, in front of the last one. An empty container gets
    // kOnItem, which acceptDrop turns into its child count, 0.
    const int n = int(target->childCount());
    proposal.item = target;
    proposal.childIndex = n > 0 ? n - 1 : kOnItem;
    // The list scrolls to the last child, so the place the files will take is in sight during the
    // drag.
    if (view_ && n > 0) {
      const QModelIndex row = indexForNode(target->children().value(n - 1));
      if (row.isValid()) view_->scrollTo(row);
    }
    proposal.operation = DragCopy;
    return proposal;
  }
  // Tested before the leaf check below, since a tag can be applied to a leaf while a library item
  // cannot be put inside one.
  if (info.hasFormat(VQTagRefType)) {
    proposal.operation = DragLink;
    if (childIndex >= 0) {
      // Between rows: onto the child there, counted among all children.
      const QList<VQStoryNodePtr> children = target->children();
      // An index past the end takes the last child: 7 among 3 children gives child 2. Without
      // children the tag goes to the target itself.
      proposal.item = children.isEmpty() ? target : children[std::min<qsizetype>(childIndex, children.size() - 1)];
      proposal.childIndex = kOnItem;
    }
    return proposal;
  }
  if (target->isLeafNode()) return proposal;
  if (info.hasFormat(VQAssetRefType)) {
    // A single node the target cannot hold refuses the whole drop, so a selection is not split.
    for (const VQStoryNodePtr &node : stashedNodes(info))
      if (!target->validParentOf(node)) return proposal;
  }
  // Holding Option copies. acceptNodeDrop reads the same modifier again when it carries out the
  // drop.
  proposal.operation = (info.modifiers & VQModifierOption) ? DragCopy : DragMove;
  return proposal;
}

bool VQLibraryListViewController::acceptDrop(const VQDragInfo &info, const VQStoryNodePtr &item, int childIndex) {
  VQStoryNodePtr target = dropTarget(item);
  if (!target) return false;
  // A drop on the item itself appends after its last child.
  qint64 index = childIndex == kOnItem ? target->childCount() : childIndex;
  // Tags need only the target row, so they leave before the index is translated for the flat list.
  if (info.hasFormat(VQTagRefType)) return acceptTagDrop(info, target);
  if (flattened_) {
    // A place in the flat list is a place beside a row in its own parent.
    const QList<VQStoryNodePtr> shown = itemsForView(target);
    if (shown.isEmpty()) {
      index = 0;
    } else {
      VQStoryNodePtr anchor;
      // In front of the first row means the start of that row's parent, whatever position the row
      // has there.
      if (index < 1) {
        anchor = shown.first();
        index = 0;
      } else {
        // The anchor is the row above the gap. With index 3 it is shown[2]; if that node is child
        // 5 of its parent, the drop goes to that parent at 6. The minimum keeps an index past the
        // end on the last row.
        anchor = shown[std::min<qsizetype>(index, shown.size()) - 1];
        index = qint64(anchor->indexInParent()) + 1;
      }
      if (const VQStoryNodePtr up = anchor->parent()) target = up;
    }
  }
  if (!info.hasFormat(VQAssetRefType)) {
    // Without a document for the view's window, the delegate takes the import.
    VQDocumentProtocol *document = windowDocument() ? windowDocument() : docDelegate_.data();
    // Nothing to import is no drop.
    if (!document || info.dataForFormat(kListDropUriList).trimmed().isEmpty()) return false;
    document->importAssets(info, target, index, view_);
    return true;
  }
  return acceptNodeDrop(info, target, index);
}

// Tag entries in the stash are the tags themselves, not maps as for assets. The drop is refused
// when no tag is found or the library reports no changed asset, and no update is sent then.
bool VQLibraryListViewController::acceptTagDrop(const VQDragInfo &info, const VQStoryNodePtr &target) {
  const auto s = story();
  const auto library = s ? s->library() : nullptr;
  if (!library) return false;
  QList<VQTagNodePtr> tags;
  for (const QVariant &entry : VQDragDropStash::stash().entries(info, VQTagRefType))
    if (auto tag = entry.value<VQTagNodePtr>()) tags.append(tag);
  if (tags.isEmpty()) return false;
  const auto assets = library->applyTags(tags, target ? QList<VQStoryNodePtr>{target} : QList<VQStoryNodePtr>{}, false);
  if (assets.isEmpty()) return false;
  // The title lists every tag by name, as in "Apply Tags to Clip: red blue".
  QString title = QStringLiteral("Apply Tags to %1:").arg(target ? target->name() : QString());
  for (const auto &tag : tags) title = QStringLiteral("%1 %2").arg(title, tag->name);
  QList<std::shared_ptr<VQObject>> changed;
  for (const auto &asset : assets) changed.append(asset);
  updateAssets(changed, title, view_, true);
  return true;
}

bool VQLibraryListViewController::acceptNodeDrop(const VQDragInfo &info, const VQStoryNodePtr &target, qint64 index) {
  const auto s = story();
  const auto library = s ? s->library() : nullptr;
  if (!library) return false;
  QList<VQStoryNodePtr> nodes;
  // The target is left out, so a node dropped on itself is not put inside itself. If nothing else
  // was dragged, the drop is refused.
  for (const VQStoryNodePtr &node : stashedNodes(info))
    if (node != target) nodes.append(node);
  if (nodes.isEmpty()) return false;
  const bool altDown = info.modifiers & VQModifierOption;
  const auto changed = library->dragNodes(nodes, target, index, altDown);
  // A refusal by the library is told apart from a list of changes. Only the latter is dereferenced
  // and sent on.
  if (!changed) return false;
  // Two moved nodes give a title such as "Move 2 Assets to Scenes: a b".
  QString title = QStringLiteral("%1 %2 Assets to %3:")
                      .arg(altDown ? QStringLiteral("Copy") : QStringLiteral("Move"))
                      .arg(nodes.size())
                      .arg(target->name());
  for (const auto &node : nodes) title = QStringLiteral("%1 %2").arg(title, node->name());
  updateAssets(*changed, title, view_, true);
  return true;
}

// --- Qt's drag and drop

QStringList VQLibraryListViewController::mimeTypes() const { return {VQAssetRefType, VQTagRefType, kListDropUriList}; }

QMimeData *VQLibraryListViewController::mimeData(const QModelIndexList &indexes) const {
  QStringList keys;
  // Qt passes one index per selected cell, so a row turns up once per column. Without this set a
  // node would be stashed and announced several times.
  QSet<const VQStoryNode *> seen;
  for (const QModelIndex &i : indexes) {
    const VQStoryNodePtr node = nodeForIndex(i);
    if (!node || seen.contains(node.get())) continue;
    seen.insert(node.get());
    // The writer adds to the stash and starts a timer, so it is not const, while Qt's signature
    // for this method is.
    const QString key = const_cast<VQLibraryListViewController *>(this)->pasteboardWriterForItem(node);
    if (!key.isEmpty()) keys.append(key);
  }
  if (keys.isEmpty()) return nullptr; // nothing draggable: no drag
  auto *mime = new QMimeData;
  mime->setData(VQAssetRefType, VQDragDropStash::itemData(keys));
  return mime;
}

bool VQLibraryListViewController::canDropMimeData(const QMimeData *data, Qt::DropAction, int row, int,
                                                  const QModelIndex &parent) const {
  if (!data) return false;
  auto *self = const_cast<VQLibraryListViewController *>(this);
  // Only the operation matters here. The adjusted item and index are worked out again at the drop.
  return self->validateDrop(VQDragInfo::fromMimeData(*data, true), nodeForIndex(parent), row).operation != DragNone;
}

bool VQLibraryListViewController::dropMimeData(const QMimeData *data, Qt::DropAction, int row, int,
                                               const QModelIndex &parent) {
  if (!data) return false;
  VQDragInfo info = VQDragInfo::fromMimeData(*data, true);
  // The keys are read at the moment of the drop, so it is Option at release that decides between
  // copy and move.
  info.modifiers = vqModifierFlagsFromQt(QGuiApplication::queryKeyboardModifiers());
  // Validated again because acceptDrop needs the adjusted item and index, not the ones Qt reports.
  const DropProposal p = validateDrop(info, nodeForIndex(parent), row);
  if (p.operation == DragNone) return false;
  // removeRows refuses: a move answered YES takes no source rows away.
  return acceptDrop(info, p.item, p.childIndex);
}
