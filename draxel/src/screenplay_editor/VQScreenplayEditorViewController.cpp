/*
 * Coordinates the outline tree, four editing modes and the library behind them.
 * setRepresentedObject builds the node tree from a story node, hands its root to the mode
 * controllers and the outline model, and fills assetTable_, a map from handle to weak node
 * pointer. A library notification runs updateNode, which reuses nodes through that table, and then
 * restores expansion and selection. Choices made in the outline and in the shot column both end in
 * selectedObjects_, while updatingSelection_ keeps row changes made by the code from being taken
 * for the user's.
 */
#include "screenplay_editor/VQScreenplayEditorViewController.h"

#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "library/VQAsset.h"
#include "library/VQEngineBridge.h"
#include "library/VQTagNode.h"
#include "screenplay_editor/VQScreenplayShotEditorViewController.h"
#include "screenplay_editor/VQScreenplayEditorMenus.h"
#include "screenplay_editor/VQScreenplayInfoEditorViewController.h"
#include "screenplay_editor/VQScreenplayOutlineEditorViewController.h"
#include "screenplay_editor/VQScreenplayOutlineCells.h"
#include "screenplay_editor/VQScreenplayOutlineModel.h"
#include "screenplay_editor/VQScreenplayTextEditorViewController.h"
#include "screenplay_editor/VQScreenplayTextView.h"
#include "theme/VQColorAdditions.h"
#include "ui/VQOutlineView.h"
#include "ui/VQSegmentedControl.h"

#include "vqbase/vq_array.h"
#include "vqtimeline/vq_group.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QSet>
#include <QSplitter>
#include <QVBoxLayout>
#include <QtDebug>

#include <utility>

namespace {
// These names mark the entries that menuNeedsUpdate adds, so that the next opening can find and
// remove them.
const QString kSetRootAction = QStringLiteral("setRootFromMenuItem:");
const QString kVersionsAction = QStringLiteral("versions");

VQObjectKey keyOf(const vq_sptr<zi_handle> &handle) { return VQObjectKey{VQObject::newWithObject(handle)}; }

// Two nulls count as the same, and a null differs from any object. Identity is tried first, so
// _compare runs only on two distinct objects.
bool sameObject(const vq_sptr<zi_object> &a, const vq_sptr<zi_object> &b) {
  if (!a || !b) return !a && !b;
  return a.get() == b.get() || a->_compare(b) == 0;
}

QString groupLevel(const vq_sptr<zi_object> &object) {
  const auto group = vq_query<zi_group>(object);
  return group ? VQQString(group->_level()) : QString();
}

// Goes from the node through its asset to the engine's group. A gap anywhere on the way gives an
// empty level, which matches no level name, so callers need no null checks.
QString storyNodeLevel(const VQStoryNodePtr &node) {
  const std::shared_ptr<VQAsset> asset = node ? node->asset() : nullptr;
  const vq_sptr<zi_asset> engine = asset ? asset->asset() : nullptr;
  return engine ? groupLevel(engine->_object()) : QString();
}

bool isShowOrEpisode(const QString &level) {
  return level == QLatin1String("Show") || level == QLatin1String("Episode");
}

// Finds a show or episode under the node, never the node itself. All direct children are tested
// before any is descended into: with a first child that merely contains a show and a second that
// is an episode, the episode is returned. The path set holds the nodes from the start down to
// here, which stops a cycle without barring a node that occurs in two branches.
VQStoryNodePtr showBelow(const VQStoryNodePtr &node, QSet<const VQStoryNode *> &path) {
  if (!node || path.contains(node.get())) return nullptr;
  path.insert(node.get());
  const QList<VQStoryNodePtr> children = node->children();
  VQStoryNodePtr found;
  for (const VQStoryNodePtr &child : children)
    if (isShowOrEpisode(storyNodeLevel(child))) {
      found = child;
      break;
    }
  for (qsizetype i = 0; !found && i < children.size(); ++i) found = showBelow(children[i], path);
  path.remove(node.get());
  return found;
}

// Gathers shows depth first. Descent stops at a show, so one nested in another is not listed, and
// episodes do not count here. The library is used unchecked, so the caller has to rule out null,
// as libraryShows does. An id leaves the path set on the way out, so only a repeat below itself is
// cut off.
void collectShows(const vq_sptr<zi_storynode> &node, const vq_sptr<zi_library> &library, QSet<QString> &path,
                  QList<vq_sptr<zi_storynode>> &shows) {
  if (!node) return;
  const QString id = VQQString(node->_node_id());
  if (path.contains(id)) return;
  const vq_sptr<zi_asset> asset = library->_asset(node->_handle());
  if (asset && groupLevel(asset->_object()) == QLatin1String("Show")) {
    shows << node;
    return;
  }
  path.insert(id);
  const vq_sptr<zi_array> children = node->_children();
  // Children are stored as ids, so each is looked up in the library. An element that is not a
  // string is skipped, and a lookup that gives null ends at the check on entry.
  for (uint64_t i = 0; children && i < children->_count(); ++i)
    if (const auto childId = vq_query<zi_string>(children->_element(i))) collectShows(library->_node(childId), library, path, shows);
  path.remove(id);
}
} // namespace

VQScreenplayEditorViewController::VQScreenplayEditorViewController(QObject *parent) : VQViewController(parent) {
  // The mode controllers come before buildView, which embeds their views, and before the wiring
  // below, which needs the text view and the breakdown view.
  infoEditor_ = new VQScreenplayInfoEditorViewController(this);
  outlineEditor_ = new VQScreenplayOutlineEditorViewController(this);
  shotEditor_ = new VQScreenplayShotEditorViewController(this);
  textEditor_ = new VQScreenplayTextEditorViewController(this);
  buildView();

  shotEditor_->setTextView(textEditor_->textView());
  shotEditor_->textItems = [this] { return textEditor_->textItems(); };
  // Only remembers the handle. The next library change that reaches libraryObjectDidChange turns
  // it into the selection and clears it.
  shotEditor_->willAddShot = [this](const std::shared_ptr<VQObject> &handle) { drawnShot_ = handle; };
  auto &center = VQNotificationCenter::defaultCenter();
  center.addObserver(this, VQScreenplayBreakdownViewSelectionDidChange, shotEditor_->breakdownView(),
                     [this](const VQNotification &) { shotSelectionDidChange(); });
  // Asset changes from these three editors are posted again with this controller as the sender, so
  // an outside observer has a single object to watch.
  for (QObject *child : {static_cast<QObject *>(textEditor_), static_cast<QObject *>(shotEditor_),
                         static_cast<QObject *>(infoEditor_)})
    for (const QString &name : {VQAssetDidChangeNotification, VQMultipleAssetsDidChangeNotification})
      center.addObserver(this, name, child, [this](const VQNotification &note) { forwardNotification(note); });
}

// The observers capture this, so they have to go before the object does. The context menu was
// created without a parent, so no parent widget will delete it.
VQScreenplayEditorViewController::~VQScreenplayEditorViewController() {
  VQNotificationCenter::defaultCenter().removeObserver(this);
  delete outlineViewMenu_;
}

void VQScreenplayEditorViewController::buildView() {
  auto *view = new QWidget;
  view->setObjectName(QStringLiteral("screenplayEditorView"));
  auto *layout = new QHBoxLayout(view);
  layout->setContentsMargins(0, 0, 0, 0);
  splitView_ = new QSplitter(Qt::Horizontal, view);
  layout->addWidget(splitView_);

  outlineView_ = new VQOutlineView(splitView_);
  outlineView_->setObjectName(QStringLiteral("screenplayOutlineView"));
  outlineModel_ = new VQScreenplayOutlineModel(this);
  outlineModel_->prefixForItem = [this](const VQScreenplayNode &node) {
    return prefixForItem(node, QStringLiteral("scene"));
  };
  outlineModel_->pillIndexForItem = [this](const VQScreenplayNode &node) { return prefixForItem(node, QString()); };
  outlineModel_->renameItem = [this](const VQScreenplayNodePtr &node, const QString &name) {
    editOutlineViewItem(node, name, 0);
  };
  outlineModel_->editRow = [this](const VQScreenplayNodePtr &node, const QString &name, const QString &synopsis) {
    storeOutlineRow(node, name, synopsis);
  };
  // The model asks for the mode through this callback instead of being told of a change, which is
  // why switchEditMode reloads the outline when the shots mode begins or ends.
  outlineModel_->showsShots = [this] { return contentViewController_ == shotEditor_; };
  outlineModel_->pasteboardData = [this](const QList<VQScreenplayNodePtr> &nodes) { return pasteboardData(nodes); };
  outlineModel_->validateDrop = [this](const VQDragInfo &info, const VQScreenplayNodePtr &item, int index) {
    return validateDrop(info, item, index);
  };
  outlineModel_->acceptDrop = [this](const VQDragInfo &info, const VQScreenplayNodePtr &item, int index) {
    return acceptDrop(info, item, index);
  };
  outlineView_->setModel(outlineModel_);
  outlineView_->setItemDelegate(new VQScreenplayOutlineCellDelegate(outlineView_));
  // Rows in two stripes, from the first row on.
  outlineView_->oddColor = VQAdditionsQuestionable::VQListOddRowBG();
  outlineView_->evenColor = VQAdditionsQuestionable::VQListEvenRowBG();
  outlineView_->setDragDropMode(QAbstractItemView::DragDrop);
  outlineView_->setDefaultDropAction(Qt::MoveAction);
  outlineView_->setDropIndicatorShown(true);
  // The delete keys remove the selected rows (not while a row's name is being edited).
  auto *remove = new QAction(tr("Delete"), outlineView_);
  remove->setShortcuts({QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)});
  // A name editor is a child widget with its own focus, and a widget shortcut does not extend to
  // children, so the keys keep editing text there.
  remove->setShortcutContext(Qt::WidgetShortcut);
  connect(remove, &QAction::triggered, this, [this] { removeLevel(); });
  outlineView_->addAction(remove);
  outlineView_->setHeaderHidden(true);
  outlineView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  outlineView_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  // The view gets its selection model from setModel, so this connection has to come after that
  // call. Setting another model later would leave it attached to the old selection model.
  connect(outlineView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { outlineSelectionDidChange(); });
  outlineViewMenu_ = new QMenu;
  VQAddScreenplayCommands(outlineViewMenu_, this, false);
  outlineViewMenu_->addSeparator();
  connect(outlineViewMenu_, &QMenu::aboutToShow, this, [this] { menuNeedsUpdate(outlineViewMenu_); });
  outlineView_->contextMenuHandler = [this](const QModelIndex &index, bool, VQOutlineView *) {
    // Set before the menu opens, so that validation and the commands act on the clicked row even
    // when other rows are selected.
    clickedItem = outlineModel_->nodeForIndex(index);
    return outlineViewMenu_;
  };
  connect(outlineViewMenu_, &QMenu::aboutToHide, this, [this] {
    // The menu hides before the chosen action is triggered. Clearing through the event queue lets
    // the command still see the clicked row; clearing at once would make it fall back to the
    // selection.
    QMetaObject::invokeMethod(this, [this] { clickedItem.reset(); }, Qt::QueuedConnection);
  });

  auto *right = new QWidget(splitView_);
  auto *rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->setSpacing(0);
  editModeControl_ = new VQSegmentedControl(right);
  editModeControl_->setSegmentCount(4);
  const QStringList labels{tr("Text"), tr("Shots"), tr("Title Page"), tr("Outline")};
  for (int i = 0; i < 4; ++i) editModeControl_->setLabel(labels[i], i);
  editModeControl_->setSelectedSegment(TextMode);
  connect(editModeControl_, &VQSegmentedControl::segmentClicked, this, [this](int segment) {
    switchEditMode(segment);
  });
  auto *bar = new QHBoxLayout;
  bar->setContentsMargins(8, 4, 8, 4);
  bar->addStretch();
  bar->addWidget(editModeControl_);
  bar->addStretch();
  rightLayout->addLayout(bar);

  // The container holds a first view no mode changes and the active mode's view.
  contentContainer_ = new QWidget(right);
  auto *content = new QVBoxLayout(contentContainer_);
  content->setContentsMargins(0, 0, 0, 0);
  content->setSpacing(0);
  auto *first = new QWidget(contentContainer_);
  first->setFixedHeight(0);
  content->addWidget(first);
  rightLayout->addWidget(contentContainer_, 1);
  contentViewController_ = textEditor_;
  contentView_ = textEditor_->view();
  content->addWidget(contentView_, 1);
  // These views get the container as parent but stay out of its layout; showContent adds one when
  // its mode is chosen. The shot editor's view is parented here too, although the shots mode shows
  // the text editor's view.
  for (VQViewController *mode : {static_cast<VQViewController *>(infoEditor_), static_cast<VQViewController *>(outlineEditor_),
                                 static_cast<VQViewController *>(shotEditor_)}) {
    mode->view()->setParent(contentContainer_);
    mode->view()->hide();
  }
  // With stretch 0 against 1, widening the window gives the extra width to the right pane and the
  // outline keeps its own.
  splitView_->setStretchFactor(0, 0);
  splitView_->setStretchFactor(1, 1);
  splitView_->setSizes({260, 900});
  setView(view);
}

// Library changes are observed per document, so the observer on the old one is removed before the
// pointer is replaced. A null document leaves no such observer.
void VQScreenplayEditorViewController::setDocument(QObject *document) {
  auto &center = VQNotificationCenter::defaultCenter();
  if (document_) center.removeObserver(this, VQLibraryDidChangeNotification, document_);
  document_ = document;
  textEditor_->setDocument(document);
  if (document)
    center.addObserver(this, VQLibraryDidChangeNotification, document,
                       [this](const VQNotification &note) { libraryObjectDidChange(note); });
}

std::shared_ptr<VQObject> VQScreenplayEditorViewController::representedObject() const {
  return root_ ? root_->handleObj() : nullptr;
}

// The table does not own its nodes. A node that nothing else keeps alive comes back as null,
// although its key is still in the table.
VQScreenplayNodePtr VQScreenplayEditorViewController::assetTableNode(const std::shared_ptr<VQObject> &handle) const {
  return handle ? assetTable_.value(VQObjectKey{handle}).lock() : nullptr;
}

// The snapshot holds strong pointers, so the nodes in it stay alive while updateNode replaces
// child lists that may have been their last owners. Entries whose node is gone are left out.
QHash<VQObjectKey, VQScreenplayNodePtr> VQScreenplayEditorViewController::assetTableContents() const {
  QHash<VQObjectKey, VQScreenplayNodePtr> contents;
  for (auto it = assetTable_.begin(); it != assetTable_.end(); ++it)
    if (VQScreenplayNodePtr node = it.value().lock()) contents.insert(it.key(), node);
  return contents;
}

// An entry replaces the one under the same key and is stored as a weak pointer, so the node has to
// be owned elsewhere, normally by the tree it was attached to.
void VQScreenplayEditorViewController::storeInAssetTable(const QHash<VQObjectKey, VQScreenplayNodePtr> &entries) {
  for (auto it = entries.begin(); it != entries.end(); ++it) assetTable_.insert(it.key(), it.value());
}

// A wrapped story node becomes the root, and a variant without an object clears it. A wrapped
// object of another kind is reported and root_ stays as it was. In each case the children are
// given root_ and reloaded.
void VQScreenplayEditorViewController::setRepresentedObject(const QVariant &object) {
  if (const std::shared_ptr<VQObject> wrapper = VQObjectFromVariant(object)) {
    const vq_sptr<zi_storynode> node = vq_query<zi_storynode>(wrapper->base());
    if (!node) {
      qWarning("%s error: unexpected object - expecting a vq_storynode",
               "-[VQScreenplayEditorViewController setRepresentedObject:]");
    } else {
      root_ = VQScreenplayNode::newWithNode(node, lib_);
      setTitle(root_->displayName());
      // updateNode returns only the nodes it creates below the root, so the root itself is entered
      // here.
      assetTable_.insert(keyOf(node->_handle()), root_);
      storeInAssetTable(updateNode(root_, lib_, assetTableContents()));
      if (root_->storyNode()) {
        const std::shared_ptr<VQObject> entry = root_->nodeObj();
        // A root shown twice in a row is recorded once, so the history that previousSelectedShow
        // walks back through holds no immediate repeats.
        if (previousRootNodes_.isEmpty() || !previousRootNodes_.last()->isEqual(entry)) previousRootNodes_ << entry;
      }
    }
  } else {
    root_.reset();
    setTitle(QString());
  }
  representedObject_ = object;
  VQViewController::setRepresentedObject(object);
  textEditor_->setRoot(root_);
  shotEditor_->root = root_;
  infoEditor_->root = root_;
  outlineEditor_->root = root_;
  outlineModel_->setRoot(root_);
  reloadChildren();
  // Selecting a row runs outlineSelectionDidChange, which passes the selection on to the editors,
  // so they must have the new root and be reloaded by now. With no rows nothing is selected.
  selectOutlineRow(0);
  expandAll();
}

// No node is refreshed by this call; libraryObjectDidChange follows it with updateNode or with a
// new root.
void VQScreenplayEditorViewController::setLibrary(const vq_sptr<zi_library> &library) {
  lib_ = library;
  shotEditor_->setLibrary(library);
  textEditor_->setLibrary(library);
}

// Brings the node and its subtree in line with the library and returns just the nodes it had to
// create, keyed by handle, for the caller to store. A child whose handle is found in assets keeps
// its VQScreenplayNode object, and since selection and expansion go by node identity, both can be
// restored afterwards. A null node gives an empty result.
QHash<VQObjectKey, VQScreenplayNodePtr>
VQScreenplayEditorViewController::updateNode(const VQScreenplayNodePtr &node, const vq_sptr<zi_library> &library,
                                             const QHash<VQObjectKey, VQScreenplayNodePtr> &assets) {
  QHash<VQObjectKey, VQScreenplayNodePtr> entries;
  QSet<QString> path;
  std::function<void(const VQScreenplayNodePtr &)> rebuild = [&](const VQScreenplayNodePtr &n) {
    const vq_sptr<zi_asset> asset = library ? library->_asset(n->handle()) : nullptr;
    const vq_sptr<zi_storynode> current =
        library && n->storyNode() ? library->_node(n->storyNode()->_node_id()) : nullptr;
    // Story nodes are compared by pointer, but the group and the metadata go through sameObject,
    // so an equal value in a new object is not set again.
    if (current.get() != n->storyNode().get()) n->setStoryNode(current);
    const vq_sptr<zi_object> group = asset ? vq_sptr<zi_object>(asset->_object()) : nullptr;
    if (!sameObject(n->group(), group)) n->setGroup(group);
    const vq_sptr<zi_dict> meta = asset ? asset->_meta() : nullptr;
    if (!sameObject(n->meta(), meta)) n->setMeta(meta);
    QList<VQScreenplayNodePtr> children;
    const QString id = current ? VQQString(current->_node_id()) : QString();
    const vq_sptr<zi_array> ids = current ? current->_children() : nullptr;
    // Holds the ids from the start of this walk down to n. Each is taken out again once its
    // subtree is done, so the check below bars an id only beneath itself, not in a sibling branch.
    path.insert(id);
    for (uint64_t i = 0; ids && i < ids->_count(); ++i) {
      const auto childId = vq_query<zi_string>(ids->_element(i));
      const vq_sptr<zi_storynode> child = childId ? library->_node(childId) : nullptr;
      // A damaged tree may list an ancestor again: its subtree is not repeated.
      if (!child || path.contains(VQQString(childId))) continue;
      const VQObjectKey key = keyOf(child->_handle());
      VQScreenplayNodePtr childNode = assets.value(key);
      // A known node that is n itself, or one n descends from, cannot become its child without
      // closing a loop in the tree. A new node is made in its place, and its entry later replaces
      // the old one in the table.
      if (!childNode || childNode == n || n->isDescendantOf(childNode.get())) {
        childNode = VQScreenplayNode::newWithNode(child, library);
        entries.insert(key, childNode);
      }
      children << childNode;
    }
    // Children are attached before the walk goes down, so the isDescendantOf test at the next
    // level is asked of the new tree and not of the old one.
    n->setChildNodes(children);
    for (const VQScreenplayNodePtr &child : children) rebuild(child);
    path.remove(id);
  };
  if (node) rebuild(node);
  return entries;
}

// Saves the selection, refreshes the tree from the library carried in the note, then puts
// expansion and selection back. A note without a library still reloads the children and restores
// the selection.
void VQScreenplayEditorViewController::libraryObjectDidChange(const VQNotification &note) {
  if (!document_ || note.object != document_) return;
  // A change sent by a widget inside this view ends here, before anything is reloaded or the
  // selection is touched.
  if (auto *sender = qobject_cast<QWidget *>(note.userInfo.value(QStringLiteral("sender")).value<QObject *>()))
    if (view() && view()->isAncestorOf(sender)) return;
  // The selection follows its nodes; where none of them is left, it stays on its rows.
  QList<int> savedRows;
  // Nodes and row numbers are saved instead of indexes, because a QModelIndex does not outlive a
  // model reset.
  QList<VQScreenplayNodePtr> savedNodes;
  for (const QModelIndex &index : outlineView_->selectionModel()->selectedRows()) {
    savedNodes << outlineModel_->nodeForIndex(index);
    savedRows << outlineRow(savedNodes.last());
  }
  const std::shared_ptr<VQObject> wrapper = VQObjectFromVariant(note.userInfo.value(QStringLiteral("VQObject")));
  QList<VQScreenplayNodePtr> toExpand;
  if (const vq_sptr<zi_library> library = vq_query<zi_library>(wrapper ? wrapper->base() : nullptr)) {
    setLibrary(library);
    const vq_sptr<zi_storynode> rootNode =
        root_ && root_->storyNode() ? library->_node(root_->storyNode()->_node_id()) : nullptr;
    const vq_sptr<zi_string> parentId = rootNode ? rootNode->_parent_id() : nullptr;
    // A root that still has a parent in the library is updated in place. One that is gone from it,
    // or has no parent there, gives way to the show viewed last that still exists.
    if (parentId && parentId->_length() > 0) {
      const QHash<VQObjectKey, VQScreenplayNodePtr> entries = updateNode(root_, library, assetTableContents());
      // Has to run before storeInAssetTable, while the table can still tell new handles from known
      // ones. A new node is noted together with its parent, since its row shows only when the
      // parent is open.
      for (auto it = entries.begin(); it != entries.end(); ++it)
        if (!assetTable_.value(it.key()).lock()) toExpand << it.value() << it.value()->parentNode();
      storeInAssetTable(entries);
      setTitle(root_->displayName());
      outlineModel_->reload();
    } else {
      setRepresentedObject(VQVariantFromObject(previousSelectedShow()));
    }
  }
  reloadChildren();
  expandAll();
  for (const VQScreenplayNodePtr &node : toExpand)
    if (node) outlineView_->expand(outlineModel_->indexForNode(node.get()));
  // The first row is the fallback only when neither outline rows nor selected objects exist.
  if (savedRows.isEmpty() && selectedObjects_.isEmpty()) savedRows << 0;
  // A shot just drawn in the column becomes the selection.
  if (const std::shared_ptr<VQObject> drawn = std::exchange(drawnShot_, nullptr))
    if (const VQScreenplayNodePtr shot = assetTableNode(drawn)) savedNodes = {shot};
  // Restoring the selection is no new choice of the user's: the rows change
  // quietly and the text stays where it was read (a drawn shot, an edit).
  updatingSelection_ = true;
  outlineView_->selectionModel()->clearSelection();
  QModelIndexList kept;
  for (const VQScreenplayNodePtr &node : savedNodes)
    if (const QModelIndex index = outlineModel_->indexForNode(node.get()); index.isValid()) kept << index;
  for (const QModelIndex &index : kept)
    outlineView_->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // Row numbers are used only when no saved node is left in the outline. They count visible rows:
  // 2 means two indexBelow steps from the first row. A number past the end reaches an invalid
  // index and selects nothing.
  for (int row : kept.isEmpty() ? savedRows : QList<int>{}) {
    QModelIndex at = outlineModel_->index(0, 0);
    for (int i = 0; i < row && at.isValid(); ++i) at = outlineView_->indexBelow(at);
    if (at.isValid()) outlineView_->selectionModel()->select(at, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  // While the flag was set, outlineSelectionDidChange returned at once, so the restored selection
  // still has to be applied by hand below.
  updatingSelection_ = false;
  // A selection made without outline rows (rows not shown in this mode) stays.
  const QList<VQScreenplayNodePtr> restored = outlineSelectedNodes();
  if (!savedNodes.isEmpty() || !restored.isEmpty()) applySelection(restored, false);
}

// Chooses which show or episode to represent for the given nodes. The nodes themselves are tried
// first, then what lies below them, then their ancestors, nearest first.
void VQScreenplayEditorViewController::updateSelection(const QList<VQStoryNodePtr> &nodes) {
  auto show = [this](const VQStoryNodePtr &node) {
    setRepresentedObject(VQVariantFromObject(VQObject::newWithObject(node->baseNode())));
  };
  for (const VQStoryNodePtr &node : nodes)
    if (isShowOrEpisode(storyNodeLevel(node))) return show(node);
  for (const VQStoryNodePtr &node : nodes) {
    QSet<const VQStoryNode *> path;
    if (const VQStoryNodePtr below = showBelow(node, path)) show(below);
  }
  for (const VQStoryNodePtr &node : nodes) {
    // A node with a live entry in the table can be shown under the present root, so the search for
    // another ends for the whole list.
    if (assetTableNode(VQObject::newWithObject(node->handle()))) return;
    // Stops the climb if the parent chain leads back to a node already visited.
    QSet<const VQStoryNode *> seen;
    for (VQStoryNodePtr up = node; up && !seen.contains(up.get()); up = up->parent()) {
      seen.insert(up.get());
      if (isShowOrEpisode(storyNodeLevel(up))) return show(up);
    }
  }
}

QList<vq_sptr<zi_storynode>> VQScreenplayEditorViewController::libraryShows() const {
  QList<vq_sptr<zi_storynode>> shows;
  if (!lib_) return shows;
  QSet<QString> path;
  collectShows(lib_->_root(), lib_, path, shows);
  return shows;
}

// Walks back through the history, using up the entries it tries, until one matches a show the
// library still has. With A, B, C recorded and C deleted, C is dropped, B is returned and A
// remains. The entry found is removed as well; setRepresentedObject records it again once it is
// the root. The result wraps the library's current node, not the recorded one. If nothing matches,
// the first show is returned, and null if there are none.
std::shared_ptr<VQObject> VQScreenplayEditorViewController::previousSelectedShow() {
  const QList<vq_sptr<zi_storynode>> shows = libraryShows();
  if (shows.isEmpty()) return nullptr;
  for (qsizetype rounds = previousRootNodes_.size(); rounds > 0 && !previousRootNodes_.isEmpty(); --rounds) {
    const std::shared_ptr<VQObject> last = previousRootNodes_.takeLast();
    const auto node = vq_query<zi_storynode>(last ? last->base() : nullptr);
    for (const vq_sptr<zi_storynode> &show : shows)
      if (node && sameObject(show->_node_id(), node->_node_id())) return VQObject::newWithObject(show);
  }
  return VQObject::newWithObject(shows.first());
}

// Makes the outline follow a shot chosen in the breakdown column. A segment whose handle has no
// live node changes nothing. selectedObjects_ is set directly and the flag mutes the outline's
// handler, so the choice is not sent back to the editors.
void VQScreenplayEditorViewController::shotSelectionDidChange() {
  const VQScreenplaySegmentPtr segment = shotEditor_->breakdownView()->selectedSegment();
  if (!segment) return;
  const VQScreenplayNodePtr node = assetTableNode(VQObjectFromVariant(segment->info.value(QStringLiteral("handle"))));
  if (!node) return;
  selectedObjects_ = {node};
  const QModelIndex index = outlineModel_->indexForNode(node.get());
  // A row under a collapsed parent has no valid rectangle. The outline's selection is then left
  // alone, though selectedObjects_ already names the shot.
  if (index.isValid() && outlineView_->visualRect(index).isValid()) {
    updatingSelection_ = true;
    outlineView_->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    updatingSelection_ = false;
  }
}

void VQScreenplayEditorViewController::updateLibrary(const QVariantList &changes) {
  VQNotificationCenter::defaultCenter().post(VQMultipleAssetsDidChangeNotification, this,
                                             {{QStringLiteral("AssetList"), changes},
                                              {QStringLiteral("updateIsFromStoryEditor"), true},
                                              {QStringLiteral("updateType"), QStringLiteral("clickEvent")}});
}

// Posts a child's notification again under the same name with this controller as the sender. It
// does not come back here, because the observers are bound to the child editors. The flag is added
// only to a note that carries information; an empty one goes out empty.
void VQScreenplayEditorViewController::forwardNotification(const VQNotification &note) {
  QVariantMap info = note.userInfo;
  if (!info.isEmpty()) info.insert(QStringLiteral("updateIsFromStoryEditor"), true);
  VQNotificationCenter::defaultCenter().post(note.name, this, info);
}

void VQScreenplayEditorViewController::setLevelNames(const QStringList &names) {
  // Equal names would rebuild the whole outline for nothing.
  if (names == levelNames_) return;
  levelNames_ = names;
  reloadOutline();
}

void VQScreenplayEditorViewController::reloadPreferences() { textEditor_->reloadPreferences(); }

// Opens again just the rows that were open before, where expandAll would also unfold those the
// user had closed.
void VQScreenplayEditorViewController::reloadOutline() {
  // Expansion survives the reset by node identity.
  QList<VQScreenplayNodePtr> expanded;
  if (root_)
    for (const VQScreenplayNodePtr &node : root_->flatten())
      if (outlineView_->isExpanded(outlineModel_->indexForNode(node.get()))) expanded << node;
  outlineModel_->reload();
  for (const VQScreenplayNodePtr &node : expanded) outlineView_->expand(outlineModel_->indexForNode(node.get()));
}

void VQScreenplayEditorViewController::reloadChildren() {
  for (VQScreenplayModeViewController *mode : {infoEditor_, outlineEditor_, static_cast<VQScreenplayModeViewController *>(shotEditor_)})
    mode->reloadData();
  textEditor_->reloadData();
}

// Counts visible rows from the top until the node's index is met. The result is -1 for a null
// node, one the model does not show, or one under a collapsed parent.
int VQScreenplayEditorViewController::outlineRow(const VQScreenplayNodePtr &node) const {
  const QModelIndex target = node ? outlineModel_->indexForNode(node.get()) : QModelIndex();
  if (!target.isValid()) return -1;
  int row = 0;
  for (QModelIndex at = outlineModel_->index(0, 0); at.isValid(); at = outlineView_->indexBelow(at), ++row)
    if (at == target) return row;
  return -1;
}

// The reverse of outlineRow: row 3 is three indexBelow steps from the first row. A number past the
// last row leaves the selection as it is.
void VQScreenplayEditorViewController::selectOutlineRow(int row) {
  QModelIndex at = outlineModel_->index(0, 0);
  for (int i = 0; i < row && at.isValid(); ++i) at = outlineView_->indexBelow(at);
  if (at.isValid()) outlineView_->selectionModel()->select(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void VQScreenplayEditorViewController::expandAll() { outlineView_->expandAll(); }

void VQScreenplayEditorViewController::setSelectedObjects(const QList<VQScreenplayNodePtr> &nodes) {
  applySelection(nodes, true);
}

// Records the selection and passes it on. The text editor is told in every mode, as the shots mode
// shows its view too, but the shot editor only while it is active. A library change passes false
// for scrollText, so that restoring a selection does not move the text.
void VQScreenplayEditorViewController::applySelection(const QList<VQScreenplayNodePtr> &nodes, bool scrollText) {
  selectedObjects_ = nodes;
  displayedObjects_ = nodes;
  textEditor_->setSelectedObjects(nodes, scrollText);
  if (contentViewController_ == shotEditor_) shotEditor_->setSelectedObjects(nodes);
}

QList<VQScreenplayNodePtr> VQScreenplayEditorViewController::outlineSelectedNodes() const {
  QList<VQScreenplayNodePtr> nodes;
  for (const QModelIndex &index : outlineView_->selectionModel()->selectedRows())
    if (VQScreenplayNodePtr node = outlineModel_->nodeForIndex(index)) nodes << node;
  return nodes;
}

void VQScreenplayEditorViewController::outlineSelectionDidChange() {
  // Without this check each step of a restore, the clearing included, would be applied as a
  // selection of its own.
  if (updatingSelection_) return;
  setSelectedObjects(outlineSelectedNodes());
}

// The mode is not stored separately; it follows from contentViewController_, and text is the
// answer when no other controller matches.
int VQScreenplayEditorViewController::editMode() const {
  if (contentViewController_ == shotEditor_) return ShotsMode;
  if (contentViewController_ == infoEditor_) return TitlePageMode;
  if (contentViewController_ == outlineEditor_) return OutlineMode;
  return TextMode;
}

// Swaps the visible view and records the controller. The text and shots modes share one view, so
// going between them leaves the layout untouched. The view that gives way is hidden and kept for
// its next turn.
void VQScreenplayEditorViewController::showContent(VQViewController *controller) {
  auto *layout = static_cast<QVBoxLayout *>(contentContainer_->layout());
  if (contentView_ != controller->view()) {
    layout->removeWidget(contentView_);
    contentView_->hide();
    contentView_ = controller->view();
    layout->addWidget(contentView_, 1);
    contentView_->show();
  }
  contentViewController_ = controller;
}

// A segment outside the four modes is ignored. Asking for the mode already active returns from its
// case, after the control has been set and resignFirstResponder has been called on the text
// editor.
void VQScreenplayEditorViewController::switchEditMode(int segment) {
  if (segment < TextMode || segment > OutlineMode) return;
  // The control shows the mode however it was chosen (menu, key, caller).
  editModeControl_->setSelectedSegment(segment);
  textEditor_->resignFirstResponder();
  VQScreenplayTextView *textView = textEditor_->textView();
  switch (segment) {
  case TextMode:
    if (contentViewController_ == textEditor_) return;
    showContent(textEditor_);
    contentViewController_ = textEditor_;
    shotEditor_->setActive(false);
    // Undoes what the shots mode did to the shared text view. The title page and outline modes do
    // not touch these settings, so this holds even when one of them came in between.
    textView->setReadOnly(false);
    textView->setTextInteractionFlags(Qt::TextEditorInteraction);
    reloadOutline();
    break;
  case ShotsMode: {
    if (contentViewController_ == shotEditor_) return;
    shotEditor_->breakdownView()->reloadSegmentViews();
    showContent(textEditor_);
    // showContent has just recorded the text editor as the controller. The shot editor has to take
    // its place before reloadOutline runs, since the model's showsShots callback compares against
    // it.
    contentViewController_ = shotEditor_;
    shotEditor_->setTextView(textView);
    shotEditor_->setActive(true);
    shotEditor_->reloadData();
    // setReadOnly sets interaction flags of its own that still allow selecting with the mouse, so
    // the line that turns interaction off has to come second.
    textView->setReadOnly(true);
    textView->setTextInteractionFlags(Qt::NoTextInteraction);
    QTextCursor cursor = textView->textCursor();
    // Moving the cursor to the start of the selection drops the selection, which the user could no
    // longer clear once interaction is off.
    cursor.setPosition(cursor.selectionStart());
    textView->setTextCursor(cursor);
    reloadOutline();
    expandShotChildrenOfNode(root_);
    break;
  }
  case TitlePageMode:
  case OutlineMode: {
    VQScreenplayModeViewController *mode = segment == TitlePageMode ? infoEditor_ : outlineEditor_;
    if (contentViewController_ == mode) return;
    const bool showedShots = contentViewController_ == shotEditor_;
    shotEditor_->setActive(false);
    showContent(mode);
    // Scenes list their shots only in the shots mode.
    if (showedShots) reloadOutline();
    break;
  }
  default: break;
  }
}

// The row under the context menu goes before the selection, and of several selected nodes the
// first one counts. The result is null when there is neither.
VQScreenplayNodePtr VQScreenplayEditorViewController::commandItem() const {
  if (clickedItem) return clickedItem;
  return selectedObjects_.isEmpty() ? nullptr : selectedObjects_.first();
}

// Most answers depend on commandItem, but renaming, deleting and building a sequence look at the
// selection. An action not named below needs only a root.
bool VQScreenplayEditorViewController::validateMenuItem(const QString &action,
                                                        const VQScreenplayNodePtr &representedNode) const {
  const VQScreenplayNodePtr item = commandItem();
  const bool itemIsRoot = item && item == root_;
  if (action == QLatin1String("renameOutlineViewItem:")) return !selectedObjects_.isEmpty();
  if (action == QLatin1String("removeLevel:") && !itemIsRoot) return !selectedObjects_.isEmpty();
  if (action == QLatin1String("newSequenceFromSelection:")) {
    // Nothing, the root or shots give no sequence to build.
    if (itemIsRoot || selectedObjects_.isEmpty()) return false;
    for (const VQScreenplayNodePtr &node : selectedObjects_)
      if (node == root_ || node->isShot()) return false;
    // The selected nodes must share one parent: two scenes of the same sequence pass, while scenes
    // from two sequences are refused.
    const VQScreenplayNodePtr parent = selectedObjects_.isEmpty() ? nullptr : selectedObjects_.first()->parentNode();
    for (const VQScreenplayNodePtr &node : selectedObjects_)
      if (node->parentNode() != parent) return false;
    return true;
  }
  if (action == QLatin1String("addScreenplay:")) return item && item->isShow();
  // The kind of item decides: on a scene, addStoryGroup is refused but addScene is allowed.
  // addShot also needs the shots mode, the one in which scenes list their shots.
  if (action == QLatin1String("addStoryGroup:")) return item && (item->isShow() || item->isSequence());
  if (action == QLatin1String("addScene:")) return item && (item->isShow() || item->isSequence() || item->isScene());
  if (action == QLatin1String("addShot:"))
    return item && contentViewController_ == shotEditor_ && (item->isShot() || item->isScene());
  // The commands that need a container: none above the root, none without a target.
  if (action == QLatin1String("addParent:")) return root_ && item && !itemIsRoot;
  if (action == QLatin1String("addSibling:")) return root_ && !itemIsRoot;
  if (action == QLatin1String("addChild:")) return root_ && item;
  if (action == kSetRootAction && representedNode) return true;
  if (action == QLatin1String("exportScreenplay:")) return document_ != nullptr;
  return root_ != nullptr;
}

// A stored element may be a handle, an asset or a plain string. The queries are tried in that
// order, each only if no handle has been found yet, and any other kind is passed over. Duplicates
// are removed at the end, so a handle of version 2 and a string "2" give one entry.
QStringList VQScreenplayEditorViewController::versionsOf(const VQScreenplayNode &node) const {
  QStringList versions;
  const vq_sptr<zi_array> stored = lib_ && node.handle() ? lib_->_versions(node.handle()) : nullptr;
  for (uint64_t i = 0; stored && i < stored->_count(); ++i) {
    const vq_sptr<zi_object> element = stored->_element(i);
    vq_sptr<zi_handle> handle = vq_query<zi_handle>(element);
    if (const auto asset = handle ? nullptr : vq_query<zi_asset>(element)) handle = asset->_handle();
    if (const auto version = handle ? nullptr : vq_query<zi_string>(element)) versions << VQQString(version);
    if (handle) versions << VQQString(handle->_version());
  }
  versions.removeDuplicates();
  return versions;
}

// Rebuilds the entries that depend on the library and the clicked row. Those marked with vqAction
// are removed and made anew, while the fixed commands lack that mark and stay.
void VQScreenplayEditorViewController::menuNeedsUpdate(QMenu *menu) {
  for (QAction *action : menu->actions())
    if (const QString name = action->property("vqAction").toString(); name == kSetRootAction || name == kVersionsAction) {
      menu->removeAction(action);
      action->deleteLater();
    }
  // The clicked row's versions: choosing one shows that version's node in its place.
  if (const VQScreenplayNodePtr node = clickedItem; node && node != root_) {
    const QStringList versions = versionsOf(*node);
    // A single version leaves nothing to choose, so the submenu appears from two on.
    if (versions.size() > 1) {
      auto *submenu = new QMenu(tr("Version"), menu);
      const QString current = VQQString(node->handle()->_version());
      for (const QString &version : versions) {
        QAction *item = submenu->addAction(version);
        item->setCheckable(true);
        item->setChecked(version == current);
        const std::shared_ptr<VQObject> handle = node->handleObj();
        connect(item, &QAction::triggered, this, [this, handle, version] { switchNodeVersion(handle, version); });
      }
      // Goes in front of the first entry. For an empty menu value(0) is null, and insertMenu then
      // appends.
      QAction *entry = menu->insertMenu(menu->actions().value(0), submenu);
      entry->setProperty("vqAction", kVersionsAction);
    }
  }
  // The nodes made here serve only for the title and as the argument of setRootFromNode; they do
  // not enter the asset table. Each is kept alive by the connection that captures it.
  for (const vq_sptr<zi_storynode> &show : libraryShows()) {
    const VQScreenplayNodePtr node = VQScreenplayNode::newWithNode(show, lib_);
    QAction *action = menu->addAction(node->title());
    action->setProperty("vqAction", kSetRootAction);
    connect(action, &QAction::triggered, this, [this, node] { setRootFromNode(node); });
  }
}

// Choosing the show already displayed does nothing, which spares the outline a rebuild and keeps
// its selection. The comparison goes by handle, as representedObject returns one, while the new
// root is set from the story node that setRepresentedObject expects.
void VQScreenplayEditorViewController::setRootFromNode(const VQScreenplayNodePtr &node) {
  if (!node) return;
  const std::shared_ptr<VQObject> current = representedObject();
  if (current && current->isEqual(node->handleObj())) return;
  setRepresentedObject(VQVariantFromObject(node->nodeObj()));
}

// Prefers the clicked row, and falls back to the first selected node when nothing was clicked or
// the clicked node has no row in the outline.
void VQScreenplayEditorViewController::renameOutlineViewItem() {
  QModelIndex index = clickedItem ? outlineModel_->indexForNode(clickedItem.get()) : QModelIndex();
  if (!index.isValid() && !selectedObjects_.isEmpty()) index = outlineModel_->indexForNode(selectedObjects_.first().get());
  if (index.isValid()) outlineView_->edit(index);
}
