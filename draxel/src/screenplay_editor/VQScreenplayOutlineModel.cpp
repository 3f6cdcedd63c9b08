/*
 * Presents the node tree to a Qt view, with a raw node pointer inside each index. The root is
 * shown as a title row beside its own children instead of above them, so top-level rows are
 * shifted by one against the child list. Counting, indexing and lookup all rely on shownChildren
 * and so agree on which rows exist. Edits and drops leave through the callbacks, and a callback
 * that is not set switches its feature off; new content comes in through setRoot or reload.
 */
#include "screenplay_editor/VQScreenplayOutlineModel.h"

#include "kit/VQDragInfo.h"
#include "library/VQDragDropStash.h"

#include <QMimeData>

#include <algorithm>

namespace {
// Marks the outline's own drags: a drop whose data lacks it came from elsewhere.
const char *const kOwnDragProperty = "vqScreenplayOutlineDrag";
} // namespace

VQScreenplayOutlineModel::VQScreenplayOutlineModel(QObject *parent) : QAbstractItemModel(parent) {}

void VQScreenplayOutlineModel::setRoot(const VQScreenplayNodePtr &root) {
  // The root is swapped inside the reset because existing indexes hold raw pointers into the old
  // tree; the reset makes views drop them.
  beginResetModel();
  root_ = root;
  endResetModel();
}

// For changes inside the same root. A reset invalidates persistent indexes too, so selection and
// expansion have to be set again by the caller.
void VQScreenplayOutlineModel::reload() {
  beginResetModel();
  endResetModel();
}

QList<VQScreenplayNodePtr> VQScreenplayOutlineModel::shownChildren(const VQScreenplayNode *node) const {
  QList<VQScreenplayNodePtr> children;
  // Shots are leaves, and a scene is one too unless showsShots is set and returns true. The root
  // is exempt, so a scene shown as the root still lists its children.
  if (!node || node->isShot() || (node != root_.get() && node->isScene() && !(showsShots && showsShots())))
    return children;
  // Other kinds of children are left out, so a row here can be smaller than the node's position in
  // childNodes.
  for (const VQScreenplayNodePtr &child : node->childNodes())
    if (child->isStoryGroup()) children << child;
  return children;
}

bool VQScreenplayOutlineModel::isTopLevel(const VQScreenplayNode *node) const {
  return node == root_.get() || (node && node->parentNode() == root_);
}

VQScreenplayNodePtr VQScreenplayOutlineModel::nodeForIndex(const QModelIndex &index) const {
  if (!index.isValid()) return nullptr;
  auto *node = static_cast<VQScreenplayNode *>(index.internalPointer());
  // Turns the raw pointer back into an owning one. The node must still be alive, so an index must
  // not be used beyond the next reset.
  return node ? node->shared_from_this() : nullptr;
}

QModelIndex VQScreenplayOutlineModel::indexForNode(const VQScreenplayNode *node) const {
  if (!node || !root_) return {};
  if (node == root_.get()) return createIndex(0, 0, const_cast<VQScreenplayNode *>(node));
  const VQScreenplayNodePtr parent = node->parentNode();
  // A node outside the shown tree has no index.
  if (!parent || !(parent == root_ || parent->isDescendantOf(root_.get()))) return {};
  const QList<VQScreenplayNodePtr> siblings = shownChildren(parent.get());
  const auto at = std::find_if(siblings.begin(), siblings.end(), [node](const auto &n) { return n.get() == node; });
  if (at == siblings.end()) return {};
  // The title row takes row 0, so the root's third shown child is at row 3, while the third child
  // of a sequence is at row 2.
  const int row = int(at - siblings.begin()) + (parent == root_ ? 1 : 0);
  return createIndex(row, 0, const_cast<VQScreenplayNode *>(node));
}

QModelIndex VQScreenplayOutlineModel::index(int row, int column, const QModelIndex &parent) const {
  if (!root_ || column != 0 || row < 0) return {};
  if (!parent.isValid()) {
    // Row 0 is the root's title row; the root's children follow it.
    if (row == 0) return createIndex(0, 0, root_.get());
    const QList<VQScreenplayNodePtr> children = shownChildren(root_.get());
    // Row 1 is child 0. With four children row 4 is the last, and row 5 gives an invalid index.
    return row - 1 < children.size() ? createIndex(row, 0, children[row - 1].get()) : QModelIndex();
  }
  const auto *node = static_cast<VQScreenplayNode *>(parent.internalPointer());
  if (!node || node == root_.get()) return {};
  const QList<VQScreenplayNodePtr> children = shownChildren(node);
  return row < children.size() ? createIndex(row, 0, children[row].get()) : QModelIndex();
}

QModelIndex VQScreenplayOutlineModel::parent(const QModelIndex &child) const {
  if (!child.isValid()) return {};
  const auto *node = static_cast<VQScreenplayNode *>(child.internalPointer());
  // The root's children report no parent although their node has one; index() and rowCount()
  // likewise treat the title row as childless, and a view needs the three to agree.
  if (!node || isTopLevel(node)) return {};
  const VQScreenplayNodePtr parent = node->parentNode();
  return parent ? indexForNode(parent.get()) : QModelIndex();
}

int VQScreenplayOutlineModel::rowCount(const QModelIndex &parent) const {
  if (!root_) return 0;
  if (!parent.isValid()) return 1 + int(shownChildren(root_.get()).size());
  const auto *node = static_cast<VQScreenplayNode *>(parent.internalPointer());
  // The title row has no disclosure: its children are the top level.
  if (!node || node == root_.get()) return 0;
  return int(shownChildren(node).size());
}

int VQScreenplayOutlineModel::columnCount(const QModelIndex &) const { return 1; }

QVariant VQScreenplayOutlineModel::data(const QModelIndex &index, int role) const {
  const auto *node = static_cast<VQScreenplayNode *>(index.internalPointer());
  if (!node) return {};
  // The bare name, so that an edit starts without the prefix and cannot store it as part of the
  // name.
  if (role == Qt::EditRole) return node->displayName();
  if (role == Qt::DisplayRole) {
    // A prefix "scene 4" and the name "Kitchen" give "scene 4  Kitchen".
    const QString prefix = node == root_.get() || !prefixForItem ? QString() : prefixForItem(*node);
    return prefix.isEmpty() ? node->displayName() : prefix + QStringLiteral("  ") + node->displayName();
  }
  if (role == Qt::ToolTipRole) return node->synopsis().isEmpty() ? QVariant() : QVariant(node->synopsis());
  const bool titleRow = node == root_.get();
  switch (role) {
  case TitleRowRole: return titleRow;
  case SubtitleRole: return node->displayName();
  case SynopsisRole: return node->synopsis();
  case PrefixRole: return titleRow || !prefixForItem ? QString() : prefixForItem(*node);
  case PillLevelRole:
    // Whatever is neither scene nor shot counts as a sequence here, the title row included.
    return node->isScene() ? QStringLiteral("scene") : node->isShot() ? QStringLiteral("shot") : QStringLiteral("sequence");
  case PillIndexRole: {
    // The scene number after an empty prefix, a sequence's number, a shot's letter.
    if (titleRow || !pillIndexForItem || !(node->isScene() || node->isSequence() || node->isShot())) return QString();
    return pillIndexForItem(*node).trimmed();
  }
  default: return {};
  }
}

// Hands the edit to a callback and changes nothing in the model itself. A lone synopsis is treated
// as a row with an empty name; since empty means unchanged, an edit with both texts empty is
// refused.
bool VQScreenplayOutlineModel::setData(const QModelIndex &index, const QVariant &value, int role) {
  if (role == SynopsisRole || role == RowRole) {
    const QVariantMap row = role == RowRole ? value.toMap() : QVariantMap{{QStringLiteral("synopsis"), value}};
    const QString name = row.value(QStringLiteral("name")).toString(),
                  synopsis = row.value(QStringLiteral("synopsis")).toString();
    if (!editRow || (name.isEmpty() && synopsis.isEmpty())) return false;
    editRow(nodeForIndex(index), name, synopsis);
    return true;
  }
  if (role != Qt::EditRole || !renameItem) return false;
  const QString name = value.toString();
  if (name.isEmpty()) return false;
  renameItem(nodeForIndex(index), name);
  return true;
}

Qt::ItemFlags VQScreenplayOutlineModel::flags(const QModelIndex &index) const {
  // The invalid index stands for the top level, which must accept drops for rows to land between
  // its items.
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

QVariant VQScreenplayOutlineModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole) return tr("Screenplay");
  return {};
}

QStringList VQScreenplayOutlineModel::mimeTypes() const { return {VQScreenplayNodeType}; }

QMimeData *VQScreenplayOutlineModel::mimeData(const QModelIndexList &indexes) const {
  if (!pasteboardData || !root_) return nullptr;
  // Rows in outline order, whatever order they were selected in.
  const QList<VQScreenplayNodePtr> order = root_->flatten();
  QList<VQScreenplayNodePtr> nodes;
  // An index list may name a node more than once, for instance through several columns; each node
  // is taken once.
  for (const QModelIndex &index : indexes)
    if (VQScreenplayNodePtr node = nodeForIndex(index); node && !nodes.contains(node)) nodes << node;
  std::sort(nodes.begin(), nodes.end(),
            [&order](const auto &a, const auto &b) { return order.indexOf(a) < order.indexOf(b); });
  const QByteArray data = pasteboardData(nodes);
  // Without data there is no drag: a view starts none when it gets null.
  if (data.isEmpty()) return nullptr;
  auto *mime = new QMimeData;
  mime->setData(VQScreenplayNodeType, data);
  // A property sits on this object and not among its formats, so data rebuilt in another process
  // arrives without it.
  mime->setProperty(kOwnDragProperty, true);
  return mime;
}

VQScreenplayNodePtr VQScreenplayOutlineModel::dropItem(const QModelIndex &parent) const {
  return parent.isValid() ? nodeForIndex(parent) : nullptr;
}

bool VQScreenplayOutlineModel::canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int,
                                               const QModelIndex &parent) const {
  if (!data || action != Qt::MoveAction || !validateDrop) return false;
  // The row is passed on unshifted: at the top level it still counts the title row, and -1 means a
  // drop onto the item.
  return validateDrop(VQDragInfo::fromMimeData(*data, data->property(kOwnDragProperty).toBool()), dropItem(parent), row);
}

bool VQScreenplayOutlineModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                            const QModelIndex &parent) {
  // The check sees the drag's real origin mark, and the editor's validation refuses a drag from
  // elsewhere, so the fixed true in the call below holds for what gets through.
  if (!acceptDrop || !canDropMimeData(data, action, row, column, parent)) return false;
  // Returning YES never removes source rows: this model has no removeRows.
  return acceptDrop(VQDragInfo::fromMimeData(*data, true), dropItem(parent), row);
}
