/*
 * Presents a story's tag tree to an outline view as a two-column item model, a name and a check
 * box, with the root tag as the single top row. Model indexes carry raw node pointers, so the
 * story has to keep the nodes alive and a structural change has to reset the model. Expansion and
 * selection travel from the view to the document, and restoreState brings them back from the
 * story's settings after a reset. Renames and moves announce the change first, then alter the
 * tree, then tell the document. The document is looked up through the view's widget, so without a
 * view most commands have nobody to report to.
 */
#include "browser/VQTagController.h"

#include "kit/VQDocumentRegistry.h"
#include "kit/VQDragInfo.h"
#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "library/VQDocumentProtocol.h"
#include "library/VQDragDropStash.h"
#include "library/VQLibrary.h"
#include "story/VQStory.h"
#include "story/VQStoryNode.h"
#include "theme/VQImage.h"
#include "ui/VQOutlineView.h"

#include <QItemSelectionModel>
#include <QMimeData>
#include <QPixmap>

#include <algorithm>

namespace {

// An invalid index yields null, and the pointer is good only while the tree still holds the node.
VQTagNode *nodeOf(const QModelIndex &index) { return static_cast<VQTagNode *>(index.internalPointer()); }

// Climbs the parent chain, counting the node itself. With A over B over C, C is at or below A, but
// A is not at or below C.
bool isAtOrBelow(const VQTagNodePtr &node, const VQTagNodePtr &ancestor) {
  for (auto n = node; n; n = n->parent())
    if (n == ancestor) return true;
  return false;
}

// The story nodes of an asset drag, in drag order.
QList<VQStoryNodePtr> draggedNodes(const VQDragInfo &info) {
  QList<VQStoryNodePtr> nodes;
  // Entries that carry no story node are skipped.
  for (const QVariant &entry : VQDragDropStash::stash().entries(info, VQAssetRefType))
    if (auto node = entry.toMap().value(QStringLiteral("VQStoryNode")).value<VQStoryNodePtr>()) nodes.append(node);
  return nodes;
}

QVariantList assetListOf(const QList<std::shared_ptr<VQAsset>> &assets) {
  QVariantList list;
  for (const auto &asset : assets) list.append(VQVariantFromObject(asset));
  return list;
}

// The mime data holds keys into the stash, as written by pasteboardData; the tags themselves are
// fetched from there.
QList<VQTagNodePtr> draggedTags(const VQDragInfo &info) {
  QList<VQTagNodePtr> tags;
  for (const QVariant &entry : VQDragDropStash::stash().entries(info, VQTagRefType))
    if (auto tag = entry.value<VQTagNodePtr>()) tags.append(tag);
  return tags;
}

} // namespace

// The story is held weakly, so the model does not prolong its life and simply becomes empty once
// it is gone.
VQTagController::VQTagController(const std::shared_ptr<VQStory> &story, QObject *parent)
    : QAbstractItemModel(parent), story_(story) {}

VQTagNodePtr VQTagController::root() const {
  auto s = story_.lock();
  return s ? s->tags() : nullptr;
}

void VQTagController::setView(VQOutlineView *view) {
  view_ = view;
  if (!view) return;
  // The model has to be set before the selection signal is connected below, because setModel gives
  // the view a new selection model.
  view->setModel(this);
  view->setDragEnabled(true);
  view->setAcceptDrops(true);
  view->setDropIndicatorShown(true);
  connect(view, &QTreeView::expanded, this, [this](const QModelIndex &i) { itemExpanded(i, true); });
  connect(view, &QTreeView::collapsed, this, [this](const QModelIndex &i) { itemExpanded(i, false); });
  connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { selectionChanged(); });
}

void VQTagController::refresh() {
  if (!view_) return;
  // A reset makes the view forget its expanded rows and its selection, hence the restore right
  // after it.
  beginResetModel();
  endResetModel();
  restoreState();
}

void VQTagController::restoreState() {
  auto s = story_.lock();
  if (!view_ || !s) return;
  // Settings are copied up front: setExpanded fires the signals that lead to itemExpanded and on
  // to the document, while the loop below goes on reading this list.
  const QVariantMap settings = s->uiSettings();
  const QVariantList collapsed = settings.value(QStringLiteral("collapsed.tags")).toList();
  // Only collapsed tags are recorded, so an empty list means that the whole tree is open.
  if (collapsed.isEmpty()) {
    view_->expandAll();
  } else {
    // Nodes are compared by object: the story keeps one node per tag id.
    auto isCollapsed = [&](VQTagNode *node) {
      return std::any_of(collapsed.begin(), collapsed.end(),
                         [&](const QVariant &v) { return v.value<VQTagNodePtr>().get() == node; });
    };
    // indexBelow sees rows that expanding has just added.
    for (QModelIndex row = index(0, 0); row.isValid(); row = view_->indexBelow(row))
      view_->setExpanded(row, !isCollapsed(nodeOf(row)));
  }
  const auto selected = settings.value(QStringLiteral("selected.tag")).value<VQTagNodePtr>();
  if (selected) view_->selectItem(indexForTag(selected));
}

void VQTagController::setRowBgColours(VQOutlineView *outline) {
  // The outline paints its stripes from evenColor/oddColor on every paint.
  if (outline) outline->viewport()->update();
}

// Falls back to the view when no sender is given. A sender that is not a widget finds no document,
// and callers must cope with null.
QObject *VQTagController::documentOf(QObject *sender) const {
  auto *widget = qobject_cast<QWidget *>(sender ? sender : static_cast<QObject *>(view_.data()));
  return widget ? VQDocumentRegistry::documentForWidget(widget) : nullptr;
}

void VQTagController::updateAssets(const QVariantList &assets, const QString &title, QObject *sender) {
  auto *document = dynamic_cast<VQDocumentProtocol *>(documentOf(sender));
  if (!document) return;
  document->updateAssets({{QStringLiteral("AssetList"), assets},
                          {QStringLiteral("title"), title},
                          {QStringLiteral("updateType"), QStringLiteral("clickEvent")},
                          {QStringLiteral("sender"), QVariant::fromValue(sender)}});
}

// The redraw key is left out rather than set to false. Naming the view as sender lets observers
// recognise where the update came from.
void VQTagController::postStoryUpdated(bool redraw) const {
  QVariantMap info{{QStringLiteral("sender"), QVariant::fromValue(static_cast<QObject *>(view_.data()))}};
  if (redraw) info.insert(QStringLiteral("redraw"), true);
  VQNotificationCenter::defaultCenter().post(VQStoryUpdatedNotification, documentOf(nullptr), info);
}

VQTagNodePtr VQTagController::tagForIndex(const QModelIndex &index) const {
  // An invalid index stands for the root, so a drop on the empty area below the rows lands there.
  // Callers that need a real row must test the index themselves, as setData and pasteboardData do.
  if (!index.isValid()) return root();
  VQTagNode *node = nodeOf(index);
  return node ? node->shared_from_this() : nullptr;
}

QModelIndex VQTagController::indexForTag(const VQTagNodePtr &tag, int column) const {
  if (!tag) return {};
  auto parent = tag->parent();
  // A tag without a parent has a row only if it is the current root; a detached tag gets an
  // invalid index.
  if (!parent) return tag == root() ? createIndex(0, column, tag.get()) : QModelIndex();
  const qsizetype row = tag->indexInParent();
  if (row == VQTagNode::kNotFound) return {};
  return createIndex(int(row), column, tag.get());
}

// The root is row 0 under the invalid index, and its children start one level down: index(2, 0,
// rootIndex) is the root's third child. Anything out of range gives an invalid index.
QModelIndex VQTagController::index(int row, int column, const QModelIndex &parent) const {
  if (row < 0 || column < 0 || column >= 2) return {};
  if (!parent.isValid()) {
    auto r = root();
    return row == 0 && r ? createIndex(0, column, r.get()) : QModelIndex();
  }
  VQTagNode *node = nodeOf(parent);
  if (!node || row >= node->children().size()) return {};
  return createIndex(row, column, node->children()[row].get());
}

QModelIndex VQTagController::parent(const QModelIndex &child) const {
  if (!child.isValid()) return {};
  auto parent = nodeOf(child)->parent();
  // The parent index is in column 0, as Qt expects, whichever column the child is in.
  return parent ? indexForTag(parent) : QModelIndex();
}

int VQTagController::rowCount(const QModelIndex &parent) const {
  if (!parent.isValid()) return root() ? 1 : 0;
  // Only the first column has children, which is the usual Qt tree convention.
  if (parent.column() != 0) return 0;
  return int(nodeOf(parent)->children().size());
}

int VQTagController::columnCount(const QModelIndex &) const { return 2; }

QVariant VQTagController::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return section == NameColumn ? QStringLiteral("name") : QStringLiteral("state");
}

QVariant VQTagController::data(const QModelIndex &index, int role) const {
  VQTagNode *tag = index.isValid() ? nodeOf(index) : nullptr;
  if (!tag) return {};
  if (index.column() == NameColumn) {
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return tag->name;
    case Qt::ForegroundRole: return QColor(Qt::lightGray);
    case Qt::DecorationRole: {
      const QImage image = VQImage::imageNamed(tag->iconName()).toImage(QSize(16, 16));
      return image.isNull() ? QVariant() : QVariant(QPixmap::fromImage(image));
    }
    default: return {};
    }
  }
  if (role == Qt::CheckStateRole) {
    // A negative state is shown as partial only on a tag with children. So -1 gives a partial box
    // on a group but a checked one on a leaf, and 0 is unchecked on both.
    if (tag->state < 0 && !tag->children().isEmpty()) return Qt::PartiallyChecked;
    return tag->state != 0 ? Qt::Checked : Qt::Unchecked;
  }
  return {};
}

Qt::ItemFlags VQTagController::flags(const QModelIndex &index) const {
  // The empty area accepts drops, which tagForIndex then directs to the root.
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  VQTagNode *tag = nodeOf(index);
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
  // The root can be neither dragged nor renamed, and automatic tags can be dragged but not
  // renamed.
  if (tag->parent()) f |= Qt::ItemIsDragEnabled;
  if (index.column() == NameColumn && tag->parent() && !tag->isAutoTag()) f |= Qt::ItemIsEditable;
  if (index.column() == StateColumn) {
    f |= Qt::ItemIsUserCheckable;
    if (!tag->children().isEmpty()) f |= Qt::ItemIsUserTristate;
  }
  return f;
}

bool VQTagController::setData(const QModelIndex &index, const QVariant &value, int role) {
  auto tag = tagForIndex(index);
  if (!index.isValid() || !tag) return false;
  if (index.column() == StateColumn && role == Qt::CheckStateRole) {
    // The tag node decides the next state and tells the document.
    tag->changeState(view_);
    // Covers the row from the name up to the clicked column, so both cells are repainted. The
    // value passed in is not used, as the node picks its own next state.
    emit dataChanged(this->index(index.row(), 0, index.parent()), index);
    return true;
  }
  if (index.column() == NameColumn && role == Qt::EditRole)
    return renameTag(tag, value.toString(), view_);
  return false;
}

bool VQTagController::renameTag(const VQTagNodePtr &tag, const QString &newName, QObject *sender) {
  // An unchanged name, the root and automatic tags are left as they are. The answer is still true,
  // and the row is merely redrawn.
  if (newName == tag->name || !tag->parent() || tag->isAutoTag()) {
    // After editing ends, so the editor's text does not linger in the row.
    QPointer<VQTagController> self(this);
    // Weak references, because the tag or the model may be gone by the time the queued call runs.
    std::weak_ptr<VQTagNode> weak = tag;
    QMetaObject::invokeMethod(
        this,
        [self, weak] {
          auto t = weak.lock();
          if (!self || !t) return;
          const QModelIndex row = self->indexForTag(t);
          if (row.isValid()) emit self->dataChanged(row, row);
        },
        Qt::QueuedConnection);
    return true;
  }
  // Built while the tag still has its old name. Both names are substituted in one pass, so a
  // percent sign in one cannot be taken for a placeholder.
  const QString title = QStringLiteral("Rename Tag %1 to %2").arg(tag->name, newName);
  QObject *document = documentOf(sender);
  // Posted before the name changes, so that observers can still capture the old tree.
  VQNotificationCenter::defaultCenter().post(VQTagsWillChangeNotification, document,
                                             {{QStringLiteral("title"), title}});
  tag->name = newName;
  const QModelIndex row = indexForTag(tag);
  if (row.isValid()) emit dataChanged(row, row);
  // The rebuilt tree gives the tag a new value under its id; the assets that
  // carry the id take that value.
  if (auto *doc = dynamic_cast<VQDocumentProtocol *>(document)) doc->tagsChanged();
  const auto s = story();
  const auto library = s ? s->library() : nullptr;
  // Runs after tagsChanged, since the assets are to take the values of the rebuilt tree. Without a
  // library the list is empty, but the title is still submitted.
  updateAssets(library ? assetListOf(library->replaceTags({tag}, library->rootNode())) : QVariantList(), title, sender);
  return true;
}

QByteArray VQTagController::pasteboardData(const QModelIndexList &items) {
  QStringList keys;
  QSet<VQTagNode *> seen;
  for (const QModelIndex &item : items) {
    auto tag = tagForIndex(item);
    // A row may come in once per column; the set keeps each tag to one key. Invalid indexes are
    // dropped explicitly because tagForIndex would turn them into the root.
    if (!item.isValid() || !tag || seen.contains(tag.get())) continue;
    seen.insert(tag.get());
    keys.append(VQDragDropStash::stash().add(QVariant::fromValue(tag)));
  }
  postStoryUpdated(false);
  return VQDragDropStash::itemData(keys);
}

// Works out where a drop would really land. Assets are linked to a tag and tags are moved, so an
// asset drop between rows is redirected onto a row while a tag drop keeps its gap.
VQTagController::DropProposal VQTagController::validateDrop(const VQDragInfo &info, const QModelIndex &item,
                                                            int childIndex) const {
  DropProposal proposal{Qt::MoveAction, item, childIndex};
  auto target = tagForIndex(item);
  if (!target) return {Qt::IgnoreAction, item, childIndex};
  if (info.hasFormat(VQAssetRefType)) {
    proposal.operation = Qt::LinkAction;
    if (childIndex >= 0) {
      const auto &children = target->children();
      // Without children there is nothing to redirect to: drop on the item.
      if (!children.isEmpty()) {
        // The gap's index picks the child below it, and the gap after the last row picks the last
        // child: with 3 children, index 3 becomes child 2.
        const auto child = children[std::min<qsizetype>(childIndex, children.size() - 1)];
        proposal.item = indexForTag(child);
      }
      proposal.childIndex = kOnItem;
    }
    return proposal;
  }
  if (info.hasFormat(VQTagRefType)) {
    // A root, or a tag moved into its own subtree, would leave the tree.
    for (const auto &tag : draggedTags(info))
      if (!tag->parent() || isAtOrBelow(target, tag)) return {Qt::IgnoreAction, item, childIndex};
  }
  return proposal;
}

// Carries out a drop on a target already settled by validateDrop. Assets get the target tag
// through the library, and tags are moved within the tree.
bool VQTagController::acceptDrop(const VQDragInfo &info, const QModelIndex &item, int childIndex) {
  auto target = tagForIndex(item);
  QObject *document = documentOf(nullptr);
  if (target && info.hasFormat(VQAssetRefType)) {
    const QList<VQStoryNodePtr> nodes = draggedNodes(info);
    QString title = QStringLiteral("Apply Tag %1 to Assets:").arg(target->name);
    for (const auto &node : nodes) title = QStringLiteral("%1 %2").arg(title, node->name());
    const auto s = story();
    const auto library = s ? s->library() : nullptr;
    if (library) updateAssets(assetListOf(library->applyTags({target}, nodes, false)), title, view_.data());
  } else if (target && info.hasFormat(VQTagRefType)) {
    VQNotificationCenter::defaultCenter().post(VQTagsWillChangeNotification, document,
                                               {{QStringLiteral("title"), QStringLiteral("Move Tag")}});
    // Several tags may leave different parents in one drop, so the whole model is reset instead of
    // reporting each row move.
    beginResetModel();
    qsizetype at = childIndex;
    for (const auto &tag : draggedTags(info)) {
      // The tests of validateDrop are applied again to each tag, because inserting a tag below
      // itself would cut its subtree off from the root.
      if (tag == target || !tag->parent() || isAtOrBelow(target, tag)) continue;
      if (childIndex == kOnItem) {
        tag->removeFromParent();
        target->insertChild(tag, VQTagNode::kAppend);
        continue;
      }
      // Taking a tag out from above the gap shifts the gap up by one. With children A B C D and A
      // and B dropped at 3, A goes in at 2 giving B C A D, then B goes in at 2 giving C A B D, so
      // the dragged order is kept.
      if (tag->parent() == target && tag->indexInParent() < at) --at;
      tag->removeFromParent();
      target->insertChild(tag, std::clamp<qsizetype>(at, 0, target->children().size()));
      ++at;
    }
    endResetModel();
    if (auto *doc = dynamic_cast<VQDocumentProtocol *>(document)) doc->tagsChanged();
    // Needed after the reset, and placed after tagsChanged so that it reads the settings as the
    // document leaves them.
    restoreState();
  }
  postStoryUpdated(true);
  return true;
}

QStringList VQTagController::mimeTypes() const { return {VQTagRefType, VQAssetRefType}; }

QMimeData *VQTagController::mimeData(const QModelIndexList &indexes) const {
  QModelIndexList names;
  // The view passes an index for each selected column, and one per row is enough.
  for (const QModelIndex &i : indexes)
    if (i.column() == NameColumn) names.append(i);
  auto *mime = new QMimeData;
  // The const_cast is needed because Qt declares mimeData const while pasteboardData fills the
  // stash and posts a notification. The caller takes ownership of the returned object.
  mime->setData(VQTagRefType, const_cast<VQTagController *>(this)->pasteboardData(names));
  return mime;
}

bool VQTagController::canDropMimeData(const QMimeData *data, Qt::DropAction, int row, int,
                                      const QModelIndex &parent) const {
  if (!data) return false;
  // Qt's row is passed as the child index; a negative row means a drop on the parent item itself.
  return validateDrop(VQDragInfo::fromMimeData(*data, true), parent, row).operation != Qt::IgnoreAction;
}

bool VQTagController::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                   const QModelIndex &parent) {
  if (!canDropMimeData(data, action, row, column, parent)) return false;
  const VQDragInfo info = VQDragInfo::fromMimeData(*data, true);
  // Validated once more to obtain the redirected item and index, which canDropMimeData reduces to
  // yes or no.
  const DropProposal p = validateDrop(info, parent, row);
  acceptDrop(info, p.item, p.childIndex);
  // The move is done; Qt must not remove the source rows.
  return false;
}

// Records the change under the same settings key that restoreState reads, which is how the tree's
// shape survives a reset.
void VQTagController::itemExpanded(const QModelIndex &index, bool expanded) {
  setRowBgColours(view_);
  auto *document = dynamic_cast<VQDocumentProtocol *>(documentOf(nullptr));
  if (!document) return;
  const auto tag = tagForIndex(index);
  if (expanded)
    document->expandItem(tag, QStringLiteral("collapsed.tags"));
  else
    document->collapseItem(tag, QStringLiteral("collapsed.tags"));
}

void VQTagController::selectionChanged() {
  if (!view_) return;
  QModelIndexList rows = view_->selectionModel()->selectedRows(0);
  // The selection model gives rows in no dependable order, so they are sorted by their position on
  // screen and the document gets the tags from top to bottom. An empty selection is reported as an
  // empty list.
  std::sort(rows.begin(), rows.end(), [this](const QModelIndex &a, const QModelIndex &b) {
    return view_->visualRect(a).top() < view_->visualRect(b).top();
  });
  QList<VQTagNodePtr> tags;
  for (const QModelIndex &row : rows) tags.append(tagForIndex(row));
  if (auto *document = dynamic_cast<VQDocumentProtocol *>(documentOf(nullptr))) document->selectTags(tags);
}
