/*
 * Presents the story's node tree to an outline view as a two-column Qt model and turns the user's
 * actions there into calls on the library, the document and docDelegate. Rows are Entry records
 * made on demand from the root down, and model indexes point straight at them, so records are
 * freed inside a model reset, after which expansion and selection are restored from saved
 * settings. Row numbers leave out leaf nodes while showLeafNodes_ is off, so drop positions are
 * converted before the library sees them. The item delegate paints level pills and hands finished
 * edits back as renames.
 */
#include "story_view/VQStoryController.h"

#include "kit/VQDefaults.h"
#include "kit/VQDocumentRegistry.h"
#include "kit/VQDragInfo.h"
#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "kit/VQPresenter.h"
#include "library/VQDocumentProtocol.h"
#include "library/VQDragDropStash.h"
#include "library/VQLibrary.h"
#include "story/VQStory.h"
#include "theme/VQColorAdditions.h"
#include "theme/VQImage.h"
#include "theme/VQTextPill.h"
#include "ui/VQOutlineView.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>

namespace {
// The level predicates of one node from one read of its level.
bool isLeafLevel(const QString &level) {
  static const QStringList leaves{"Clip", "ArcClip", "TextClip", "GapClip", "TransitionClip"};
  return leaves.contains(level);
}
bool isMediaContainerLevel(const QString &level) {
  return level == QLatin1String("MediaFolder") || level == QLatin1String("MediaBin");
}
} // namespace

VQStoryController::VQStoryController(const std::shared_ptr<VQStory> &story, QObject *parent)
    : QAbstractItemModel(parent), story_(story) {}

// The story is held weakly, so the controller does not keep it alive. Null comes back once the
// story is gone or has no library, and rowCount then reports no top row.
VQStoryNodePtr VQStoryController::root() const {
  auto s = story_.lock();
  auto library = s ? s->library() : nullptr;
  return library ? library->rootNode() : nullptr;
}

void VQStoryController::setView(VQOutlineView *view) {
  view_ = view;
  if (!view) return;
  // The model goes in first: setModel gives the view a new selection model, so the
  // selectionChanged connection must come after it, and layOutColumns needs header sections, which
  // exist only once there is a model.
  view->setModel(this);
  view->setItemDelegate(new VQStoryItemDelegate(this));
  view->setDragEnabled(true);
  view->setAcceptDrops(true);
  view->setDropIndicatorShown(true);
  view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  connect(view, &QTreeView::expanded, this, [this](const QModelIndex &i) { itemExpanded(i, true); });
  connect(view, &QTreeView::collapsed, this, [this](const QModelIndex &i) { itemExpanded(i, false); });
  connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { selectionChanged(); });
  layOutColumns(view);
}

void VQStoryController::layOutColumns(VQOutlineView *view) {
  // The name takes what the pane has; the version column keeps the width the
  // user gave it, from one window and run to the next.
  static const QString key = QStringLiteral("VQOutlineView storyOutline VersionColumnWidth");
  QHeaderView *header = view->header();
  header->setStretchLastSection(false);
  header->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
  header->setSectionResizeMode(VersionColumn, QHeaderView::Interactive);
  // A stored width of zero or less leaves the header's own width alone. The cap bounds the value
  // before it is cast to int: a stored 5000 gives a column of 2000.
  const qint64 width = VQDefaults::standard().integerForKey(key);
  if (width > 0)
    header->resizeSection(VersionColumn, int(std::min<qint64>(width, 2000)));
  // Connected after the stored width is applied, so applying it does not write the capped value
  // back.
  connect(header, &QHeaderView::sectionResized, this, [](int column, int, int size) {
    if (column == VersionColumn && size > 0)
      VQDefaults::standard().setInteger(key, size);
  });
}

void VQStoryController::refresh() {
  if (!view_) return;
  // Clearing entries_ frees the records that existing indexes point to, so it has to happen inside
  // the reset, which tells the view to drop its indexes. Code that keeps its place across a
  // refresh must hold the node and look the index up again.
  beginResetModel();
  entries_.clear();
  endResetModel();
  restoreState();
  // The name column's title depends on showLeafNodes_, so the header is asked to read it again.
  emit headerDataChanged(Qt::Horizontal, NameColumn, NameColumn);
}

void VQStoryController::restoreState() {
  auto s = story_.lock();
  if (!view_ || !s) return;
  const QVariantMap settings = s->uiSettings();
  const QVariantList collapsed = settings.value(kCollapsedKey).toList();
  // Restoring the saved state is no user's expansion: the document, which
  // records those, does not hear of every row.
  QSignalBlocker restoring(view_.data());
  // The settings list the closed rows, so an empty list means the whole tree is open.
  if (collapsed.isEmpty()) {
    view_->expandAll();
  } else {
    // The walk starts at the root row and steps through visible rows. If the root holds A, which
    // is closed, and then B, it visits root, A, B and skips A's children. The raw pointers stay
    // valid because the collapsed list still owns the nodes.
    QSet<VQStoryNode *> closed;
    for (const QVariant &v : collapsed)
      if (auto node = v.value<VQStoryNodePtr>()) closed.insert(node.get());
    // indexBelow sees the rows an expansion has just revealed.
    for (QModelIndex row = index(0, 0); row.isValid(); row = view_->indexBelow(row))
      view_->setExpanded(row, !closed.contains(entryOf(row)->node.get()));
  }
  restoring.unblock();
  // Showing the saved row again is no user's choice either: the document
  // would clear every timeline's selection for it, mid-edit after a drag.
  if (auto selected = settings.value(kSelectedKey).value<VQStoryNodePtr>()) {
    // While the flag is up, selectionChanged still records the row in previousSelection_ but does
    // not call docDelegate.
    restoringSelection_ = true;
    view_->selectItem(indexForNode(selected));
    restoringSelection_ = false;
  }
}

void VQStoryController::clearSelection() {
  if (!view_) return;
  view_->clearSelection();
  // With an empty record, selecting the same row again counts as a change and is reported.
  previousSelection_.clear();
}

void VQStoryController::setRowBgColours(VQOutlineView *outline) {
  // The outline paints its stripes by row on every paint.
  if (outline) outline->viewport()->update();
}

// Hands out records from blocks of kBlock entries. A block stays where it was allocated, so the
// pointers held by indexes, parent links and shown lists remain valid as rows are added; one
// growing vector of entries would move them.
VQStoryController::Entry *VQStoryController::EntryStore::add() {
  if (used_ == kBlock) {
    blocks_.push_back(std::make_unique<Entry[]>(kBlock));
    used_ = 0;
  }
  return &blocks_.back()[used_++];
}

void VQStoryController::EntryStore::clear() {
  blocks_.clear();
  // A full count makes the next add allocate a block first, as there is no last block left to take
  // a record from.
  used_ = kBlock;
}

// Needs node, level and parent filled in beforehand; without a parent the entry counts as the root
// and cannot be dragged. The result is stored in the record, so a later change of lock or asset
// status reaches the flags only when the records are rebuilt.
int VQStoryController::rowFlags(const Entry &entry) {
  const VQStoryNode *node = entry.node.get();
  const QString &level = entry.level;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  const bool draggable = entry.parent && !isMediaContainerLevel(level) && !node->isLocked() &&
                         !(node->asset() && node->asset()->status != 0);
  if (draggable) f |= Qt::ItemIsDragEnabled;
  if (!isLeafLevel(level)) f |= Qt::ItemIsDropEnabled;
  if (level != QLatin1String("MediaBin")) f |= Qt::ItemIsEditable;
  return int(f);
}

VQStoryController::Entry *VQStoryController::rootEntry() const {
  // The root is always the first record made, because every other record is listed under an
  // existing one. It is kept until entries_ is cleared.
  if (!entries_.isEmpty()) return entries_.first();
  VQStoryNodePtr node = root();
  if (!node) return nullptr;
  Entry *entry = entries_.add();
  // The level is read before the node pointer is moved into the record.
  entry->level = node->level();
  entry->node = std::move(node);
  entry->flags = rowFlags(*entry);
  return entry;
}

// Lists a record's children on the first request and keeps the answer until the records are
// cleared. The listed flag is separate from the list because an empty list is an answer too. Row
// numbers count shown rows: with leaves hidden, a folder, a Clip and a second folder give rows 0
// and 1 for the first and third child.
const std::vector<VQStoryController::Entry *> &VQStoryController::shownRows(Entry *entry) const {
  if (entry->listed) return entry->shown;
  entry->listed = true;
  const QList<VQStoryNodePtr> children = entry->node->children();
  for (const VQStoryNodePtr &child : children) {
    QString level = child->level();
    if (!showLeafNodes_ && isLeafLevel(level)) continue;
    Entry *row = entries_.add();
    row->node = child;
    row->level = std::move(level);
    row->parent = entry;
    row->row = int(entry->shown.size());
    // The view asks every row it lays out: worked out while the node is at hand.
    row->flags = rowFlags(*row);
    entry->shown.push_back(row);
  }
  return entry->shown;
}

// Climbs to the root by recursion, then finds each node among its parent's rows on the way back,
// creating records as needed. Null means that the node is in another tree, is a hidden leaf or
// sits below one, or was added after its parent's rows were listed.
VQStoryController::Entry *VQStoryController::entryForNode(const VQStoryNodePtr &node) const {
  if (!node) return nullptr;
  const VQStoryNodePtr parent = node->parent();
  if (!parent) {
    Entry *top = rootEntry();
    return top && top->node == node ? top : nullptr;
  }
  Entry *above = entryForNode(parent);
  if (!above) return nullptr;
  for (Entry *row : shownRows(above))
    if (row->node == node) return row;
  return nullptr;
}

// Uses the listed rows when the node has a record, so positions agree with what the view counts. A
// node without one, such as a hidden leaf, gets its current children through the same leaf filter.
QList<VQStoryNodePtr> VQStoryController::shownChildren(const VQStoryNodePtr &node) const {
  QList<VQStoryNodePtr> shown;
  if (Entry *entry = entryForNode(node)) {
    for (const Entry *row : shownRows(entry)) shown.append(row->node);
    return shown;
  }
  if (!node) return shown;
  for (const VQStoryNodePtr &child : node->children())
    if (showLeafNodes_ || !isLeafLevel(child->level())) shown.append(child);
  return shown;
}

// An invalid index means the root here. Callers that must not mistake "no row" for the project
// test isValid first, as pasteboardData does.
VQStoryNodePtr VQStoryController::nodeForIndex(const QModelIndex &index) const {
  if (!index.isValid()) return root();
  return entryOf(index)->node;
}

QModelIndex VQStoryController::indexForNode(const VQStoryNodePtr &node, int column) const {
  Entry *entry = entryForNode(node);
  return entry ? createIndex(entry->row, column, entry) : QModelIndex();
}

QModelIndex VQStoryController::index(int row, int column, const QModelIndex &parent) const {
  if (row < 0 || column < 0 || column >= 2) return {};
  // The root has a visible row of its own: the invalid parent has one child, row 0, and the root's
  // children come below that.
  if (!parent.isValid()) {
    Entry *top = rootEntry();
    if (row != 0 || !top) return {};
    return createIndex(0, column, top);
  }
  // Children hang from the name column alone; rowCount and hasChildren apply the same test, and
  // parent() returns column 0 to match.
  if (parent.column() != 0) return {};
  Entry *entry = entryOf(parent);
  const auto &rows = shownRows(entry);
  if (size_t(row) >= rows.size()) {
    qWarning("%s error: %ld story group child of parent %ld not found", "-[VQStoryController outlineView:child:ofItem:]",
             long(row), long(entry->node->childCount()));
    return {}; // never the parent itself: it would be its own child
  }
  return createIndex(row, column, rows[size_t(row)]);
}

QModelIndex VQStoryController::parent(const QModelIndex &child) const {
  if (!child.isValid()) return {};
  Entry *above = entryOf(child)->parent;
  return above ? createIndex(above->row, 0, above) : QModelIndex();
}

int VQStoryController::rowCount(const QModelIndex &parent) const {
  if (!parent.isValid()) return root() ? 1 : 0;
  if (parent.column() != 0) return 0;
  return int(shownRows(entryOf(parent)).size());
}

int VQStoryController::columnCount(const QModelIndex &) const { return 2; }

bool VQStoryController::hasChildren(const QModelIndex &parent) const {
  if (!parent.isValid()) return root() != nullptr;
  return parent.column() == 0 && rowCount(parent) > 0;
}

QVariant VQStoryController::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section == NameColumn) return showLeafNodes_ ? QStringLiteral("Story") : QStringLiteral("Story Structure");
  return QStringLiteral("Version");
}

QVariant VQStoryController::data(const QModelIndex &index, int role) const {
  VQStoryNode *node = index.isValid() ? entryOf(index)->node.get() : nullptr;
  if (!node) return {};
  const QString key = index.column() == NameColumn ? QStringLiteral("name") : QStringLiteral("version");
  // A name cell shows either a pill or an icon, never both: DecorationRole returns nothing where
  // ShowsPillRole is true, and the item delegate paints the pill instead.
  const bool showsPill = !(node->isGroup() || node->isMediaContainer() || node->isLeafNode() || !node->parent());
  switch (role) {
  case Qt::DisplayRole:
  case Qt::EditRole: {
    const QVariant value = node->valueForKey(key);
    if (!value.isValid()) {
      qWarning("library item has no %s %s", qPrintable(key), qPrintable(node->name()));
      return QString();
    }
    return value.toString();
  }
  case Qt::ForegroundRole: return VQAdditionsQuestionable::textColor();
  case Qt::ToolTipRole:
    if (index.column() != NameColumn) return {};
    return QStringLiteral("%1 %2: %3").arg(node->level(), node->projectIndexStr(), node->name());
  case Qt::DecorationRole: {
    if (index.column() != NameColumn || showsPill) return {};
    const QImage image = node->icon().toImage(QSize(16, 16));
    return image.isNull() ? QVariant() : QVariant(QPixmap::fromImage(image));
  }
  case ShowsPillRole: return index.column() == NameColumn && showsPill;
  case PillIndexRole: return node->projectIndexStr();
  case PillLevelRole: return node->level();
  default: return {};
  }
}

// Applies the same drag rules as rowFlags, but reads them from the node at the moment of asking.
// Change both together, or a row will offer a drag that pasteboardData leaves out.
bool VQStoryController::canDrag(const VQStoryNodePtr &node) {
  if (!node || !node->parent() || node->isMediaContainer() || node->isLocked()) return false;
  const auto asset = node->asset();
  // A stub of an import that has not finished.
  return !(asset && asset->status != 0);
}

Qt::ItemFlags VQStoryController::flags(const QModelIndex &index) const {
  // Lets the empty part of the outline take drops, which nodeForIndex then directs to the root.
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  const Entry &entry = *entryOf(index);
  Qt::ItemFlags f = Qt::ItemFlags(entry.flags);
  if (index.column() != NameColumn) f &= ~Qt::ItemIsEditable;
  return f;
}

// Gives the row's position from the top of the outline, or -1 when an ancestor is closed or the
// row has no height. The sum relies on equal row heights and a scroll bar that counts pixels: y
// 40, scrolled by 60, with rows of 20 is row 5.
int VQStoryController::rowOf(const QModelIndex &index) const {
  if (!view_ || !index.isValid()) return -1;
  for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
    if (!view_->isExpanded(up)) return -1;
  const QRect rect = view_->visualRect(index.siblingAtColumn(0));
  const int height = rect.height();
  if (height <= 0) return -1;
  return (rect.y() + view_->verticalScrollBar()->value()) / height;
}

VQDocumentProtocol *VQStoryController::windowDocument() const {
  return view_ ? VQDocumentRegistry::documentFor<VQDocumentProtocol>(view_) : nullptr;
}

void VQStoryController::itemExpanded(const QModelIndex &index, bool expanded) {
  setRowBgColours(view_);
  VQStoryNodePtr remembered;
  const QModelIndexList selected = view_ ? view_->selectionModel()->selectedRows(0) : QModelIndexList();
  // Remembered as a node, not an index, because the document call may rebuild the rows;
  // indexForNode looks the row up afresh afterwards. A multiple selection is not reselected.
  if (selected.size() == 1) remembered = nodeForIndex(selected.first());
  if (auto *document = windowDocument()) {
    if (expanded)
      document->expandStoryItem(nodeForIndex(index), kCollapsedKey);
    else
      document->collapseStoryItem(nodeForIndex(index), kCollapsedKey);
  }
  if (remembered && view_) view_->selectItem(indexForNode(remembered));
}

void VQStoryController::selectionChanged() {
  if (!view_) return;
  QList<std::pair<int, QModelIndex>> rows;
  for (const QModelIndex &i : view_->selectionModel()->selectedRows(0)) rows.append({rowOf(i), i});
  // Puts the nodes in top to bottom order for the delegate, since the selection model promises no
  // order. Rows under a closed ancestor have position -1 and come first.
  std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  QList<int> indexes;
  QList<VQStoryNodePtr> nodes;
  for (const auto &[row, index] : rows) {
    indexes.append(row);
    nodes.append(nodeForIndex(index));
  }
  if (indexes == previousSelection_) return;
  // Recorded before the delegate is called, so if that call selects the same rows again, the
  // nested call stops at the comparison above.
  previousSelection_ = indexes;
  if (docDelegate && !restoringSelection_) docDelegate->selectNodes(nodes, view_, true, kSelectedKey);
}

void VQStoryController::updateAssets(const QVariantList &assets, const QString &title, QObject *view, bool redraw) {
  auto *widget = qobject_cast<QWidget *>(view);
  // The document is found through the window of the given view, so without a widget or a document
  // nothing is sent.
  auto *document = widget ? VQDocumentRegistry::documentFor<VQDocumentProtocol>(widget) : nullptr;
  if (!document) return;
  document->updateAssets({{QStringLiteral("AssetList"), assets},
                          {QStringLiteral("title"), title},
                          {QStringLiteral("sender"), QVariant::fromValue(view)},
                          {QStringLiteral("redraw"), redraw},
                          {QStringLiteral("updateType"), QStringLiteral("clickEvent")},
                          {QStringLiteral("updateMedia"), true}});
}

// Makes every check before changing anything and returns the objects the library changed. An empty
// list means the rename did not happen, which controlTextShouldEndEditing relies on to put the old
// name back.
QList<std::shared_ptr<VQObject>> VQStoryController::renameNode(const VQStoryNodePtr &node, const QString &newName) {
  auto s = story_.lock();
  auto library = s ? s->library() : nullptr;
  if (!node || !library) return {};
  if (!VQLibrary::nameIsUnique(newName, node->parent(), true)) return {};
  if (!node->parent()) {
    // The project's name becomes its package's file name: the document
    // must be able to take it before anything changes.
    auto *document = windowDocument();
    if (!document || !document->canTakeProjectName(newName)) {
      VQAlert alert;
      alert.message =
          QStringLiteral("The name \"%1\" cannot be used for the project. Please choose a different name.").arg(newName);
      VQPresenter::shared().runAlert(alert, view_);
      return {};
    }
  }
  return library->modifyNode(node, QStringLiteral("name"), newName);
}

void VQStoryController::controlTextShouldEndEditing(const VQStoryNodePtr &node, QLineEdit *editor) {
  if (!node || !editor) return;
  QString newName = editor->text();
  const QString oldName = node->name();
  if (newName == oldName) return;
  const QString lower = newName.toLower();
  // Scene headings are put in capitals, so "int. kitchen" becomes "INT. KITCHEN". This comes
  // before the rename so that the uniqueness check and the library see the final text.
  if (node->isScene() && (lower.startsWith(QLatin1String("int. ")) || lower.startsWith(QLatin1String("ext. ")))) {
    newName = newName.toUpper();
    editor->setText(newName);
  }
  QList<std::shared_ptr<VQObject>> changed = renameNode(node, newName);
  if (changed.isEmpty()) {
    editor->setText(node->name());
    return;
  }
  // Only the root has no parent, and renaming it renames the project. The assets retagged by that
  // join the list, so one updateAssets call covers both.
  if (!node->parent()) changed.append(renameProject(newName));
  QVariantList assets;
  for (const auto &object : changed) assets.append(VQVariantFromObject(object));
  updateAssets(assets, QStringLiteral("Rename %1 to %2").arg(oldName, newName), view_, true);
  // Looked up after updateAssets, since an index taken earlier would dangle if the rows were
  // rebuilt meanwhile.
  const QModelIndex row = indexForNode(node);
  if (row.isValid()) emit dataChanged(row, row.siblingAtColumn(VersionColumn));
  if (view_) view_->selectItem(row);
}

QList<std::shared_ptr<VQObject>> VQStoryController::renameProject(const QString &newName) {
  auto *document = windowDocument();
  auto s = story_.lock();
  if (!document || !s) return {};
  document->rename(newName);
  document->updateProjectSettings({{QStringLiteral("project.title"), newName}});
  // Posted before the tag's name is changed, so observers can still read the old one; tagsChanged
  // follows once the new name is in place.
  VQNotificationCenter::defaultCenter().post(VQTagsWillChangeNotification, document,
                                             {{QStringLiteral("title"), QStringLiteral("Rename Tag")}});
  const VQTagNodePtr tags = s->tags();
  if (tags) tags->name = newName;
  document->tagsChanged();
  return retaggedAssets(tags);
}

// Stores each draggable node with its asset in the stash and returns data made from the resulting
// keys, from which validateDrop gets the nodes back. Repeated indexes for one node count once.
// With nothing to drag, the result is empty and no notification is posted.
QByteArray VQStoryController::pasteboardData(const QModelIndexList &items) {
  QStringList keys;
  QSet<VQStoryNode *> seen;
  for (const QModelIndex &item : items) {
    const VQStoryNodePtr node = item.isValid() ? nodeForIndex(item) : nullptr;
    if (!canDrag(node) || seen.contains(node.get())) continue;
    seen.insert(node.get());
    keys.append(VQDragDropStash::stash().add(QVariantMap{
        {QStringLiteral("VQStoryNode"), QVariant::fromValue(node)},
        {QStringLiteral("VQAsset"), QVariant::fromValue(node->asset())}}));
  }
  if (keys.isEmpty()) return {};
  VQNotificationCenter::defaultCenter().post(VQStoryUpdatedNotification, windowDocument(),
                                             {{QStringLiteral("sender"), QVariant::fromValue<QObject *>(view_)}});
  return VQDragDropStash::itemData(keys);
}

// Turns a position among shown rows into one among all children. With leaves hidden and children
// folder, Clip, folder, shown position 1 becomes 2, and position 2, past the last shown row,
// becomes 3, the end. Negative positions pass through unchanged.
qint64 VQStoryController::allChildrenIndex(const VQStoryNodePtr &target, int shownIndex) const {
  if (showLeafNodes_ || shownIndex < 0 || !target) return shownIndex;
  const QList<VQStoryNodePtr> shown = shownChildren(target);
  if (shownIndex >= shown.size()) return target->childCount();
  const qsizetype all = shown[shownIndex]->indexInParent();
  return all == VQStoryNode::kNotFound ? target->childCount() : qint64(all);
}

VQStoryController::DropProposal VQStoryController::validateDrop(const VQDragInfo &info, const QModelIndex &item,
                                                                int childIndex) const {
  // Begins as a refusal, so each return before operation is set turns the drop down.
  DropProposal proposal{Qt::IgnoreAction, item, childIndex};
  const VQStoryNodePtr target = nodeForIndex(item);
  if (!target) return proposal;
  // Tags are handled before the leaf test, so a leaf can take one. A tag lands on a node, not
  // between two: a gap is redirected to the row after it, or to the last row at the end. With
  // three children, position 3 becomes min(3, 2), the third child.
  if (info.hasFormat(VQTagRefType)) {
    proposal.operation = Qt::LinkAction;
    if (childIndex >= 0) {
      const QList<VQStoryNodePtr> children = shownChildren(target);
      proposal.item = children.isEmpty() ? indexForNode(target)
                                         : indexForNode(children[std::min<qsizetype>(childIndex, children.size() - 1)]);
      proposal.childIndex = kOnItem;
    }
    return proposal;
  }
  if (target->isLeafNode()) return proposal;
  if (info.hasFormat(VQAssetRefType)) {
    // One node that the target cannot hold refuses the whole drag.
    for (const QVariant &entry : VQDragDropStash::stash().entries(info, VQAssetRefType)) {
      const auto node = entry.toMap().value(QStringLiteral("VQStoryNode")).value<VQStoryNodePtr>();
      if (node && !target->validParentOf(node)) return proposal;
    }
  }
  const int shownCount = int(shownChildren(target).size());
  if (childIndex > shownCount) {
    qWarning("validateDrop RANGE %ld", long(shownCount));
    proposal.childIndex = shownCount;
  }
  proposal.operation = (info.modifiers & VQModifierOption) ? Qt::CopyAction : Qt::MoveAction;
  return proposal;
}

// A negative childIndex means a drop on the item itself and appends. Tags are tried first, then
// stashed nodes; data with neither format goes to docDelegate as an import, and true then means
// handed over, not finished.
bool VQStoryController::acceptDrop(const VQDragInfo &info, const QModelIndex &item, int childIndex) {
  const VQStoryNodePtr target = nodeForIndex(item);
  if (!target) return false;
  // The shown index counts only the rows shown; the library counts all children.
  const qint64 index = childIndex < 0 ? target->childCount() : allChildrenIndex(target, childIndex);
  if (info.hasFormat(VQTagRefType)) return acceptTagDrop(info, target);
  if (!info.hasFormat(VQAssetRefType)) {
    if (!docDelegate) return false;
    docDelegate->importAssets(info, target, index, view_);
    return true;
  }
  return acceptNodeDrop(info, target, index);
}

QStringList VQStoryController::mimeTypes() const { return {VQAssetRefType, VQTagRefType, QStringLiteral("text/uri-list")}; }

QMimeData *VQStoryController::mimeData(const QModelIndexList &indexes) const {
  QModelIndexList names;
  for (const QModelIndex &i : indexes)
    if (i.column() == NameColumn) names.append(i);
  // The cast is needed because pasteboardData, which fills the stash and posts a notification, is
  // not const.
  const QByteArray data = const_cast<VQStoryController *>(this)->pasteboardData(names);
  if (data.isEmpty()) return nullptr; // nothing draggable: no drag
  auto *mime = new QMimeData;
  mime->setData(VQAssetRefType, data);
  return mime;
}

bool VQStoryController::canDropMimeData(const QMimeData *data, Qt::DropAction, int row, int,
                                        const QModelIndex &parent) const {
  if (!data) return false;
  // Modifier keys are not read here: they choose between copy and move, while this asks only
  // whether the drop is refused.
  return validateDrop(VQDragInfo::fromMimeData(*data, true), parent, row).operation != Qt::IgnoreAction;
}

bool VQStoryController::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                     const QModelIndex &parent) {
  if (!canDropMimeData(data, action, row, column, parent)) return false;
  VQDragInfo info = VQDragInfo::fromMimeData(*data, true);
  info.modifiers = vqModifierFlagsFromQt(QGuiApplication::queryKeyboardModifiers());
  // Validated again with the modifiers filled in. The drop must use the proposal's item and index,
  // not parent and row, because a tag may have been redirected and a position beyond the end
  // clamped.
  const DropProposal p = validateDrop(info, parent, row);
  // removeRows refuses: a move answered YES takes no source rows away.
  return acceptDrop(info, p.item, p.childIndex);
}

VQStoryItemDelegate::VQStoryItemDelegate(VQStoryController *controller)
    : QStyledItemDelegate(controller), controller_(controller) {}

void VQStoryItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
  QStyleOptionViewItem opt = option;
  // The value paintInCell returns is added to the left edge, so the base class draws the name from
  // there. The option is copied because the one passed in is const.
  if (index.data(VQStoryController::ShowsPillRole).toBool())
    opt.rect.adjust(VQTextPill::paintInCell(painter, opt.rect, index.data(VQStoryController::PillIndexRole).toString(),
                                            index.data(VQStoryController::PillLevelRole).toString()),
                    0, 0, 0);
  QStyledItemDelegate::paint(painter, opt, index);
}

void VQStoryItemDelegate::setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const {
  auto *line = qobject_cast<QLineEdit *>(editor);
  if (!line)
    return;
  // A rename rebuilds the rows, which must not happen while the view still
  // holds its editor: it runs once the editor has closed.
  const VQStoryNodePtr node = controller_->nodeForIndex(index);
  // Node and text are captured by value, as neither the index nor the editor can be relied on by
  // then. A temporary line edit carries the text. With controller_ as the timer's context, the
  // call is dropped if the controller is destroyed first.
  QTimer::singleShot(0, controller_, [controller = controller_, node, text = line->text()] {
    QLineEdit field(text);
    controller->controlTextShouldEndEditing(node, &field);
  });
}
