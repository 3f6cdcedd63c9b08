#include "screenplay_editor/VQScreenplayOutlineModel.h"

VQScreenplayOutlineModel::VQScreenplayOutlineModel(QObject *parent) : QAbstractItemModel(parent) {}

void VQScreenplayOutlineModel::setRoot(const VQScreenplayNodePtr &root) {
  beginResetModel();
  root_ = root;
  endResetModel();
}

void VQScreenplayOutlineModel::reload() {
  beginResetModel();
  endResetModel();
}

VQScreenplayNodePtr VQScreenplayOutlineModel::nodeForIndex(const QModelIndex &index) const {
  if (!index.isValid()) return nullptr;
  auto *node = static_cast<VQScreenplayNode *>(index.internalPointer());
  return node ? node->shared_from_this() : nullptr;
}

QModelIndex VQScreenplayOutlineModel::indexForNode(const VQScreenplayNode *node) const {
  if (!node || !root_) return {};
  if (node == root_.get()) return createIndex(0, 0, const_cast<VQScreenplayNode *>(node));
  const VQScreenplayNodePtr parent = node->parentNode();
  if (!parent || !(parent == root_ || parent->isDescendantOf(root_.get()))) return {};
  for (qsizetype row = 0; row < parent->childNodes().size(); ++row)
    if (parent->childNodes()[row].get() == node) return createIndex(int(row), 0, const_cast<VQScreenplayNode *>(node));
  return {};
}

QModelIndex VQScreenplayOutlineModel::index(int row, int column, const QModelIndex &parent) const {
  if (!root_ || column != 0 || row < 0) return {};
  if (!parent.isValid()) return row == 0 ? createIndex(0, 0, root_.get()) : QModelIndex();
  const auto *node = static_cast<VQScreenplayNode *>(parent.internalPointer());
  if (!node || row >= node->childNodes().size()) return {};
  return createIndex(row, 0, node->childNodes()[row].get());
}

QModelIndex VQScreenplayOutlineModel::parent(const QModelIndex &child) const {
  if (!child.isValid()) return {};
  const auto *node = static_cast<VQScreenplayNode *>(child.internalPointer());
  if (!node || node == root_.get()) return {};
  const VQScreenplayNodePtr parent = node->parentNode();
  return parent ? indexForNode(parent.get()) : QModelIndex();
}

int VQScreenplayOutlineModel::rowCount(const QModelIndex &parent) const {
  if (!root_) return 0;
  if (!parent.isValid()) return 1;
  const auto *node = static_cast<VQScreenplayNode *>(parent.internalPointer());
  return node ? int(node->childNodes().size()) : 0;
}

int VQScreenplayOutlineModel::columnCount(const QModelIndex &) const { return 1; }

QVariant VQScreenplayOutlineModel::data(const QModelIndex &index, int role) const {
  const auto *node = static_cast<VQScreenplayNode *>(index.internalPointer());
  if (!node) return {};
  if (role == Qt::EditRole) return node->displayName();
  if (role == Qt::DisplayRole) {
    const QString prefix = prefixForItem ? prefixForItem(*node) : QString();
    return prefix.isEmpty() ? node->displayName() : prefix + QStringLiteral("  ") + node->displayName();
  }
  if (role == Qt::ToolTipRole) return node->synopsis().isEmpty() ? QVariant() : QVariant(node->synopsis());
  return {};
}

bool VQScreenplayOutlineModel::setData(const QModelIndex &index, const QVariant &value, int role) {
  if (role != Qt::EditRole || !renameItem) return false;
  const QString name = value.toString();
  if (name.isEmpty()) return false;
  renameItem(nodeForIndex(index), name);
  return true;
}

Qt::ItemFlags VQScreenplayOutlineModel::flags(const QModelIndex &index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

QVariant VQScreenplayOutlineModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole) return tr("Screenplay");
  return {};
}
